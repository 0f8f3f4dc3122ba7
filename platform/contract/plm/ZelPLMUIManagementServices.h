// Window management of PLM objects: whether an object is shown in a window of its own.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelPlatformApi.h"

class ZEL_PLATFORM_API ZelPLMUIManagementServices {
 public:
  // Writes the object's window status (the "windowStatus" of the world's object, 0 by
  // default). E_FAIL and `status` untouched for an object that is not in the session.
  static HRESULT CheckObjectWindow(ZelBaseUnknown* component, int& status);
};
