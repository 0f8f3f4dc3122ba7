// A PLM object as a component of the session: what selection agents, the current selection
// and the navigation interfaces hand out. Its first operation gives the object's adaptor
// identificator, from which its PLMID is built (ZelPLMID::GetPLMIDFromAdpIdentificator).
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelIAdpPLMIdentificator.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"

class ZEL_PLATFORM_API ZelIPLMComponent : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIPLMComponent)
 public:
  // Writes a counted reference on the object's identificator (fill through ZelVar::Put()).
  virtual HRESULT GetAdpID(ZelIAdpPLMIdentificator** identificator) = 0;
};
ZEL_DECLARE_VAR(ZelIPLMComponent)
using ZelListPtrZelIPLMComponent = ZelListPtr<ZelIPLMComponent>;
using ZelListValZelIPLMComponent_var = ZelListVal<ZelIPLMComponent_var>;
