// What the host shows for a selected path element.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelPlatformApi.h"

class ZEL_PLATFORM_API ZelPLMFrameServices {
 public:
  // For a path element (ZelPathElement): writes counted references on the object to
  // display (the path's leaf) and on its context (the path's root; null for a path of one
  // object). Any other object is displayed as itself. E_INVALIDARG for a null element,
  // E_FAIL for an empty path. Fill both through ZelVar::Put(); `context` may be null.
  static HRESULT GetObjectToDisplay(ZelBaseUnknown* element, ZelBaseUnknown** object,
                                    ZelBaseUnknown** context);
};
