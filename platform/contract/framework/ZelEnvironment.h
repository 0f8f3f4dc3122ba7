// The process environment as the host offers it to modules: environment variables, the
// process arguments the host was started with, the user-interface runtime (isA2X) and the
// session recorder (ZelRecord).
//
// Environment variables. ZelGetEnv answers the value, or null when the variable is not
// defined; a variable defined with the empty value answers "" (defined). The host controls
// set or hide variables: these overrides are the platform's own and never touch the real
// process environment; a name without override is read from the real environment.
// The pointer answered for an override stays valid for the life of the process.
//
// Process arguments. NRVSysTSGetArg finds a named one among the arguments the host was
// started with: "-Name value" or "-Name=value" (exact, case-sensitive name).
//
// isA2X answers 0 by default. ZelRecord::GetMain answers the main recorder (present, neither
// capturing nor replaying by default). The host controls change all of this; it returns to
// its default at ZelResetPlatform.
#pragma once

#include <string>
#include <vector>

#include "ZelPlatformApi.h"
#include "ZelStatus.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

ZEL_PLATFORM_API const char* ZelGetEnv(const char* name);
// The value as 8-bit text; answers S_OK when defined, E_FAIL (and "") when not.
ZEL_PLATFORM_API HRESULT ZelGetEnv(const char* name, ZelString& value);
ZEL_PLATFORM_API bool ZelIsEnvDefined(const char* name);

// Text type of the host's thread-safe system services.
class ZEL_PLATFORM_API ZelSysTSUnicodeString : public ZelUnicodeString {
 public:
  using ZelUnicodeString::ZelUnicodeString;
  ZelSysTSUnicodeString() = default;
  ZelUnicodeString ConvertToUnicodeString() const { return *this; }
};

// Finds argument `name`. `position` is where the search starts among the arguments (0: from
// the first) and, when found, becomes the position after the value; `occurrences` receives
// how many times the name is given in the whole list. Answers S_OK and the value, or E_FAIL
// and an empty value. An argument "-Name" with nothing after it has the empty value.
ZEL_PLATFORM_API HRESULT NRVSysTSGetArg(const char* name, int& position, int& occurrences,
                       ZelSysTSUnicodeString& value);

ZEL_PLATFORM_API const std::vector<std::string>& ZelGetProcessArguments();

// Non-zero when the host runs under its A2X user-interface runtime.
ZEL_PLATFORM_API int isA2X();

// The host's session recorder: capture (recording the user's session) and replay.
class ZEL_PLATFORM_API ZelRecord {
 public:
  // The main recorder, or null when the host has none.
  static ZelRecord* GetMain();

  bool IsCapture() const { return _Capture; }
  bool IsReplay() const { return _Replay; }

 private:
  friend struct ZelHostControlsAccess;
  bool _Capture = false;
  bool _Replay = false;
};
