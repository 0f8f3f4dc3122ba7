// The stand-in's environment (ZelEnvironment.h): variables with the host controls' overrides
// over the real ones, the process arguments, the runtime switch and the recorder.
#include "ZelEnvironment.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "ZelHostControls.h"
#include "ZelHostControlsAccess.h"
#include "ZelPlatformReset.h"

namespace {

struct Environment {
  std::mutex lock;
  // name -> value, or null for a variable made undefined. The values point into `texts`,
  // which never lets a text go: a caller that keeps the pointer ZelGetEnv answered (a module
  // remembering a variable for the life of the process) keeps a valid text across resets.
  std::map<std::string, const char*, std::less<>> overrides;
  // A set never moves its elements, so the c_str() pointers held in `overrides` survive later
  // insertions.
  std::set<std::string, std::less<>> texts;
  std::vector<std::string> arguments;
  int a2x = 0;
  bool recorderPresent = true;
  ZelRecord recorder;
};

Environment& TheEnvironment() {
  static Environment* environment = new Environment;  // lives for the whole process
  return *environment;
}

// Leaves `texts` out, since clearing it would leave dangling the pointers already handed out. The
// recorder is assigned in place, so its address stays the same too.
void ResetEnvironment() {
  Environment& e = TheEnvironment();
  std::lock_guard lock(e.lock);
  e.overrides.clear();
  e.arguments.clear();
  e.a2x = 0;
  e.recorderPresent = true;
  e.recorder = ZelRecord();
}

const bool g_ResetRegistered = [] {
  ZelRegisterReset(ResetEnvironment);
  return true;
}();

// "-Name" or "-Name=value" naming `name`; sets `inlineValue` for the second form.
bool Names(const std::string& argument, std::string_view name,
           std::optional<std::string_view>& inlineValue) {
  // An argument must hold at least the dash and the whole name before the prefix is compared.
  if (argument.size() < name.size() + 1 || argument[0] != '-') return false;
  std::string_view rest = std::string_view(argument).substr(1);
  if (rest.substr(0, name.size()) != name) return false;
  rest.remove_prefix(name.size());
  if (rest.empty()) {
    inlineValue.reset();
    return true;
  }
  // Refuses longer names that merely start the same: for the name "Nam", the argument "-Name"
  // leaves "e" here and is no match.
  if (rest[0] != '=') return false;
  // "-Name=" yields an inline value that is present but empty, unlike "-Name", which yields none.
  inlineValue = rest.substr(1);
  return true;
}

}  // namespace

const char* ZelGetEnv(const char* name) {
  (void)g_ResetRegistered;
  if (!name || !*name) return nullptr;
  Environment& e = TheEnvironment();
  {
    std::lock_guard lock(e.lock);
    auto found = e.overrides.find(std::string_view(name));
    // A null entry is returned as it is, so a variable made undefined hides the real one instead
    // of falling through to getenv.
    if (found != e.overrides.end()) return found->second;
  }
  return std::getenv(name);
}

// Tells an empty variable from an undefined one by the result alone: `value` is "" in both cases,
// with S_OK for the first and E_FAIL for the second.
HRESULT ZelGetEnv(const char* name, ZelString& value) {
  const char* text = ZelGetEnv(name);
  value = ZelString(text ? text : "");
  return text ? S_OK : E_FAIL;
}

bool ZelIsEnvDefined(const char* name) { return ZelGetEnv(name) != nullptr; }

void ZelSetEnv(const char* name, const char* value) {
  if (!name || !*name) return;
  Environment& e = TheEnvironment();
  std::lock_guard lock(e.lock);
  // A null value defines the variable as empty; only ZelUnsetEnv makes it undefined. Setting a
  // text seen before reuses the stored one, so repeated changes between the same values do not
  // grow `texts`.
  e.overrides[name] = e.texts.emplace(value ? value : "").first->c_str();
}

void ZelUnsetEnv(const char* name) {
  if (!name || !*name) return;
  Environment& e = TheEnvironment();
  std::lock_guard lock(e.lock);
  e.overrides[name] = nullptr;
}

// Unlike ZelUnsetEnv, this lets the real variables show through again.
void ZelClearEnvOverrides() {
  Environment& e = TheEnvironment();
  std::lock_guard lock(e.lock);
  e.overrides.clear();
}

// `position` is where the search starts and, on success, becomes the index after the match and its
// value, so a caller can loop. With "-a", "1", "-b", "-a=2" and the name "a", position 0 gives "1"
// and position 2; the next call gives "2" and position 4; a third fails. `occurrences` is 2 each
// time, as it counts matches over the whole list, before the start as well.
HRESULT NRVSysTSGetArg(const char* name, int& position, int& occurrences,
                       ZelSysTSUnicodeString& value) {
  value = ZelSysTSUnicodeString();
  occurrences = 0;
  if (!name || !*name) return E_FAIL;
  Environment& e = TheEnvironment();
  std::lock_guard lock(e.lock);
  const std::vector<std::string>& args = e.arguments;
  const int count = static_cast<int>(args.size());
  const int start = position < 0 ? 0 : position;
  int foundAt = -1;
  // These views point into the stored arguments, so they are turned into `value` while the lock is
  // still held.
  std::optional<std::string_view> foundValue;
  for (int i = 0; i < count; ++i) {
    std::optional<std::string_view> inlineValue;
    if (!Names(args[static_cast<std::size_t>(i)], name, inlineValue)) continue;
    ++occurrences;
    if (foundAt >= 0 || i < start) continue;
    foundAt = i;
    if (inlineValue) {
      foundValue = inlineValue;
      position = i + 1;
    } else if (i + 1 < count) {
      // The next argument is the value whatever it looks like, even when it starts with a dash;
      // the loop still examines it as a possible match of its own.
      foundValue = args[static_cast<std::size_t>(i + 1)];
      position = i + 2;
    } else {
      // A name in last place without a value still counts as found, with an empty value.
      foundValue = std::string_view();
      position = i + 1;
    }
  }
  if (foundAt < 0) return E_FAIL;
  value = ZelSysTSUnicodeString(*foundValue);
  return S_OK;
}

void ZelSetProcessArguments(std::vector<std::string> arguments) {
  Environment& e = TheEnvironment();
  std::lock_guard lock(e.lock);
  e.arguments = std::move(arguments);
}

void ZelSetProcessArguments(int argc, const char* const* argv) {
  // Null entries are skipped, so later arguments move down in index. A null argv gives an empty
  // list.
  std::vector<std::string> arguments;
  for (int i = 0; argv && i < argc; ++i)
    if (argv[i]) arguments.emplace_back(argv[i]);
  ZelSetProcessArguments(std::move(arguments));
}

const std::vector<std::string>& ZelGetProcessArguments() { return TheEnvironment().arguments; }

int isA2X() { return TheEnvironment().a2x; }

void ZelSetA2X(int value) { TheEnvironment().a2x = value; }

// Absence only hides the recorder: its modes are kept and are there again once it is present.
// While it is absent, the capture and replay setters below do nothing.
ZelRecord* ZelRecord::GetMain() {
  Environment& e = TheEnvironment();
  return e.recorderPresent ? &e.recorder : nullptr;
}

void ZelSetRecorderPresent(bool present) { TheEnvironment().recorderPresent = present; }

void ZelSetRecorderCapture(bool capture) {
  if (ZelRecord* recorder = ZelRecord::GetMain()) ZelHostControlsAccess::SetCapture(*recorder, capture);
}

void ZelSetRecorderReplay(bool replay) {
  if (ZelRecord* recorder = ZelRecord::GetMain()) ZelHostControlsAccess::SetReplay(*recorder, replay);
}
