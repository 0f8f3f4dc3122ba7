// A PLM object as the knowledge layer sees it: what operation support is asked of
// (ZelCkePLMObjectOperationsServices::SupportsOperation).
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelPlatformApi.h"
#include "ZelString.h"

class ZEL_PLATFORM_API ZelICkeObject : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelICkeObject)
 public:
  // The object's type name as the knowledge layer knows it ("Reference", "Instance", ...).
  virtual ZelString GetTypeName() = 0;
};
ZEL_DECLARE_VAR(ZelICkeObject)
