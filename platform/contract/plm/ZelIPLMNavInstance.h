// A PLM instance (a use of a reference inside another one), as navigation sees it.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelIPLMNavReference.h"
#include "ZelPlatformApi.h"

class ZEL_PLATFORM_API ZelIPLMNavInstance : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIPLMNavInstance)
 public:
  // Writes a counted reference on the reference this is an instance of (fill through
  // ZelVar::Put()). E_INVALIDARG when the instance cannot give its reference (it is then
  // to be taken for itself); another failure when the reference is not reachable.
  virtual HRESULT GetReferenceInstanceOf(ZelIPLMNavReference** reference) = 0;
};
ZEL_DECLARE_VAR(ZelIPLMNavInstance)
