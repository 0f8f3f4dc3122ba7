// The process environment as the host offers it to modules: environment variables, the
// process arguments the host was started with, the user-interface runtime (isA2X) and the
// session recorder (ZelRecord).
//
// Environment variables. ZelGetEnv answers the value, or null when the variable is not
// defined; a variable defined with the empty value answers "" (defined). Tests and the
// simulator set or hide variables with ZelSetEnv / ZelUnsetEnv: these overrides are the
// platform's own and never touch the real process environment; a name without override
// is read from the real environment. ZelResetPlatform drops every override.
// The pointer answered for an override stays valid for the life of the process.
//
// Process arguments. ZelSetProcessArguments gives the arguments (the simulator passes its
// command line); NRVSysTSGetArg finds a named one: "-Name value" or "-Name=value" (exact,
// case-sensitive name). ZelResetPlatform empties the list.
//
// isA2X answers 0 by default; ZelSetA2X changes it. ZelRecord::GetMain answers the main
// recorder (present, neither capturing nor replaying by default); tests may switch capture
// and replay, or remove the recorder. All of this returns to its default at ZelResetPlatform.
#pragma once

#include <string>
#include <vector>

#include "ZelStatus.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

const char* ZelGetEnv(const char* name);
// The value as 8-bit text; answers S_OK when defined, E_FAIL (and "") when not.
HRESULT ZelGetEnv(const char* name, ZelString& value);
bool ZelIsEnvDefined(const char* name);

// Overrides (tests, simulator): define a variable, or make it undefined.
void ZelSetEnv(const char* name, const char* value);
void ZelUnsetEnv(const char* name);
// Drops every override: the real environment shows through again.
void ZelClearEnvOverrides();

// Text type of the host's thread-safe system services.
class ZelSysTSUnicodeString : public ZelUnicodeString {
 public:
  using ZelUnicodeString::ZelUnicodeString;
  ZelSysTSUnicodeString() = default;
  ZelUnicodeString ConvertToUnicodeString() const { return *this; }
};

// Finds argument `name`. `position` is where the search starts among the arguments (0: from
// the first) and, when found, becomes the position after the value; `occurrences` receives
// how many times the name is given in the whole list. Answers S_OK and the value, or E_FAIL
// and an empty value. An argument "-Name" with nothing after it has the empty value.
HRESULT NRVSysTSGetArg(const char* name, int& position, int& occurrences,
                       ZelSysTSUnicodeString& value);

void ZelSetProcessArguments(std::vector<std::string> arguments);
void ZelSetProcessArguments(int argc, const char* const* argv);
const std::vector<std::string>& ZelGetProcessArguments();

// Non-zero when the host runs under its A2X user-interface runtime.
int isA2X();
void ZelSetA2X(int value);

// The host's session recorder: capture (recording the user's session) and replay.
class ZelRecord {
 public:
  // The main recorder, or null when the host has none.
  static ZelRecord* GetMain();
  // Tests: whether the host has a main recorder.
  static void SetMainPresent(bool present);

  bool IsCapture() const { return _Capture; }
  bool IsReplay() const { return _Replay; }
  void SetCapture(bool capture) { _Capture = capture; }
  void SetReplay(bool replay) { _Replay = replay; }

 private:
  bool _Capture = false;
  bool _Replay = false;
};
