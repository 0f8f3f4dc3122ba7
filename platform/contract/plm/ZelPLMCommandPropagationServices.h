// Where a command on a selected component acts: its reference component.
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelIPLMComponent.h"
#include "ZelPlatformApi.h"

class ZEL_PLATFORM_API ZelPLMCommandPropagationServices {
 public:
  // Writes a counted reference on the reference component of `component` (fill through
  // ZelVar::Put()): a reference stands for itself, an instance gives its reference, an
  // occurrence the reference of the object it shows. S_OK and null when there is none
  // (any other object); E_INVALIDARG for a null component.
  static HRESULT GetReference(ZelBaseUnknown* component, ZelIPLMComponent** reference);
};
