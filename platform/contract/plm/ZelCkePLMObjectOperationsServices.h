// Which PLM operations an object supports. An operation is a 32-bit code; each object of
// the world lists the codes it supports.
#pragma once

#include <cstdint>

#include "ZelICkeObject.h"
#include "ZelPlatformApi.h"

class ZEL_PLATFORM_API ZelCkePLMObjectOperationsServices {
 public:
  enum PLMOperation : std::int32_t {};

  // `supported` is 1 when the object supports the operation, 0 otherwise. E_INVALIDARG
  // (and 0) for a null object, E_FAIL (and 0) for an object unknown to the session.
  static HRESULT SupportsOperation(const ZelICkeObject_var& object, PLMOperation operation,
                                   int& supported);
  static HRESULT SupportsOperation(const ZelICkeObject_var& object, int operation, int& supported) {
    return SupportsOperation(object, static_cast<PLMOperation>(operation), supported);
  }
};
