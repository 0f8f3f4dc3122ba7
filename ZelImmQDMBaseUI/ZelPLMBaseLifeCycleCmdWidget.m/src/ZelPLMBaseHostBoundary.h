// The one boundary where the host calls into the module.
//
// Every function the host calls (the controller's tie and ComponentAction, the factories of
// the object model's bindings, the web-to-win actions, the notification and host callbacks,
// the state command's conditions and actions) runs its body through ZelPLMBaseHostCall: an
// exception never crosses into the host. It becomes a status, E_OUTOFMEMORY for
// std::bad_alloc and E_FAIL for anything else, and one trace on standard output:
//   "<entry point>: exception caught at the host boundary (<what>), status 0x8007000E\n"
// Entry points that answer something other than a status give the value to answer instead.
#pragma once

#include <type_traits>
#include <utility>

#include "ZelStatus.h"

// The status of the exception being handled, traced with `where`. Only inside a catch block.
[[nodiscard]] HRESULT ZelPLMBaseStatusOfCurrentException(const char* where) noexcept;

// Runs `body` (answering a status) and answers its status, or the exception's.
template <class Body>
[[nodiscard]] HRESULT ZelPLMBaseHostCall(const char* where, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return ZelPLMBaseStatusOfCurrentException(where);
  }
}

// Runs `body` and answers what it answers; `onException` when it throws (the status is then
// only traced). For a body that answers nothing, `onException` is not given.
template <class Result, class Body>
Result ZelPLMBaseHostCallOr(const char* where, Result onException, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    (void)ZelPLMBaseStatusOfCurrentException(where);
    return onException;
  }
}

template <class Body>
void ZelPLMBaseHostCallVoid(const char* where, Body&& body) noexcept {
  static_assert(std::is_void_v<decltype(std::forward<Body>(body)())>);
  try {
    std::forward<Body>(body)();
  } catch (...) {
    (void)ZelPLMBaseStatusOfCurrentException(where);
  }
}
