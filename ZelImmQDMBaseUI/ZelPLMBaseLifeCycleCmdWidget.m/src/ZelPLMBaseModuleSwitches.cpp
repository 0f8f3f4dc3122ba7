// The module's switches and process-wide memory (ZelPLMBaseModuleSwitches.h), read once from
// the environment.
#include "ZelPLMBaseModuleSwitches.h"

#include <charconv>
#include <string_view>

#include "ZelEnvironment.h"
#include "ZelPLMBaseLifeCycleCmdWidgetModule.h"

namespace {

// Reads the module's environment settings once and answers later calls from memory. A static
// object triggers the first read at load, and the getters go through the same read function, which
// does nothing more once the read flag is set. The tenant is remembered apart and read only when
// first asked for. Forgetting clears both.
struct Switches {
  bool _Read = false;
  bool _DisplaymessagesFromWeb = false;
  bool _DisplaymessagesInWin = false;
  std::size_t _PLMIDCacheMostEntries = ZelPLMBaseModuleSwitches::DefaultPLMIDCacheMostEntries;
};

// The whole text must be a positive number that fits: "4096" gives 4096, while "4096k", "-5", "0",
// an empty text or an overflowing one gives the fallback.
std::size_t ReadCount(const char* name, std::size_t otherwise) {
  ZelString value;
  if (FAILED(ZelGetEnv(name, value))) return otherwise;
  const std::string_view text(value.Str());
  std::size_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count > 0 ? count : otherwise;
}

// A local static is built on first call, so it is ready even for callers running during static
// construction.
Switches& CurrentSwitches() {
  static Switches switches;
  return switches;
}

const Switches& ReadSwitches() {
  Switches& switches = CurrentSwitches();
  if (!switches._Read) {
    switches._DisplaymessagesFromWeb = ZelIsEnvDefined("DisplaymessagesFromWeb");
    switches._DisplaymessagesInWin = ZelIsEnvDefined("DisplaymessagesInWin");
    switches._PLMIDCacheMostEntries =
        ReadCount("PLMIDCacheMostEntries", ZelPLMBaseModuleSwitches::DefaultPLMIDCacheMostEntries);
    switches._Read = true;
  }
  return switches;
}

// The tenant: unread, or read (defined or not).
std::optional<std::optional<ZelString>>& RememberedTenant() {
  static std::optional<std::optional<ZelString>> tenant;
  return tenant;
}

// DisplaymessagesFromWeb and DisplaymessagesInWin are read when the module is loaded; later
// changes of the variables have no effect.
struct ModuleLoad {
  ModuleLoad() { (void)ReadSwitches(); }
};
const ModuleLoad g_ModuleLoad;

}  // namespace

// Nothing is read here: the fresh struct has its flag unset, so the next getter reads.
void ZelPLMBaseLifeCycleCmdWidgetForgetSwitches() {
  CurrentSwitches() = Switches();
  RememberedTenant().reset();
}

bool ZelPLMBaseModuleSwitches::DisplayMessagesFromWeb() { return ReadSwitches()._DisplaymessagesFromWeb; }

bool ZelPLMBaseModuleSwitches::DisplayMessagesInWin() { return ReadSwitches()._DisplaymessagesInWin; }

// The identifier cache's constructor clamps this value to its own bounds.
std::size_t ZelPLMBaseModuleSwitches::PLMIDCacheMostEntries() { return ReadSwitches()._PLMIDCacheMostEntries; }

const std::optional<ZelString>& ZelPLMBaseModuleSwitches::Tenant() {
  auto& remembered = RememberedTenant();
  // An undefined variable is remembered too, as a set outer optional with an empty inner one, so
  // it is not looked up again.
  if (!remembered) {
    ZelString value;
    if (SUCCEEDED(ZelGetEnv("RQX_ONLINE_INSTANCE", value)))
      remembered.emplace(value);
    else
      remembered.emplace(std::nullopt);
  }
  // The reference points into the remembered value and must not be used after a reset.
  return *remembered;
}
