// An occurrence in the host's tree: it stands for another object (the instance or the
// reference it shows), which GetNavigatedObject hands out.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelPlatformApi.h"

class ZEL_PLATFORM_API ZelIImmOccurrenceNavigate : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIImmOccurrenceNavigate)
 public:
  // Writes a counted reference on the object this occurrence stands for (fill through
  // ZelVar::Put()); S_OK and null when it stands for nothing.
  virtual HRESULT GetNavigatedObject(ZelBaseUnknown** object) = 0;
};
ZEL_DECLARE_VAR(ZelIImmOccurrenceNavigate)
