// Resolution spaces of the session: in which space (3D, ...) the session resolves objects.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelPlatformApi.h"
#include "ZelString.h"

class ZEL_PLATFORM_API ZelIPLMResolutionSpace : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIPLMResolutionSpace)
 public:
  virtual ZelString GetName() = 0;
  virtual int GetType() = 0;
};
ZEL_DECLARE_VAR(ZelIPLMResolutionSpace)

class ZEL_PLATFORM_API ZelPLMSpaceServices {
 public:
  // The name of the 3D space.
  static constexpr const char* Space3D = "3D";

  // Writes a counted reference on the space of this type and name (fill through
  // ZelVar::Put()). E_INVALIDARG for an empty name.
  static HRESULT GetResolutionSpace(int type, const ZelString& name, ZelIPLMResolutionSpace** space);
};
