// A PLM reference (the definition of a part or a product), as navigation sees it. The
// reference itself is a PLM component (ask it for ZelIPLMComponent).
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelPlatformApi.h"

class ZEL_PLATFORM_API ZelIPLMNavReference : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIPLMNavReference)
 public:
  // How many instances of this reference the session knows.
  virtual int GetInstanceCount() = 0;
};
ZEL_DECLARE_VAR(ZelIPLMNavReference)
