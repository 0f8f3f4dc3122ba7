// The adaptor identificator of a PLM component: the handle by which the data layer knows a
// loaded object. ZelPLMID::GetPLMIDFromAdpIdentificator turns it into the object's PLMID;
// the component query (ZelAdpComponentQuery) takes lists of them.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"
#include "ZelPLMID.h"

class ZEL_PLATFORM_API ZelIAdpPLMIdentificator : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIAdpPLMIdentificator)
 public:
  // The PLMID this identificator stands for; E_FAIL when it stands for nothing.
  virtual HRESULT GetIdentity(ZelPLMID& plmid) const = 0;
};
ZEL_DECLARE_VAR(ZelIAdpPLMIdentificator)
using ZelListPtrZelIAdpPLMIdentificator = ZelListPtr<ZelIAdpPLMIdentificator>;
