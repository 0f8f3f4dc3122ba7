/*
 * Remembers environment lookups in function-local statics, so each store is filled once and then
 * reused until a reset. Loading fills the two message switches, while the tenant waits for its
 * first request. Forgetting empties both stores, and the next getter call reads afresh.
 */
#include "ZelPLMBaseModuleSwitches.h"

#include "ZelEnvironment.h"
#include "ZelPLMBaseLifeCycleCmdWidgetModule.h"

namespace {

struct Switches {
  bool _Read = false;
  bool _DisplaymessagesFromWeb = false;
  bool _DisplaymessagesInWin = false;
};

Switches& CurrentSwitches() {
  static Switches switches;
  return switches;
}

const Switches& ReadSwitches() {
  Switches& switches = CurrentSwitches();
  if (!switches._Read) {
    switches._DisplaymessagesFromWeb = ZelIsEnvDefined("DisplaymessagesFromWeb");
    switches._DisplaymessagesInWin = ZelIsEnvDefined("DisplaymessagesInWin");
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
// The static it fills is function-local, so it is constructed on demand during this
// initialization.
const ModuleLoad g_ModuleLoad;

}  // namespace

void ZelPLMBaseLifeCycleCmdWidgetForgetSwitches() {
  CurrentSwitches() = Switches();
  // Destroys the inner optional, so references obtained earlier from Tenant() must not be used
  // afterwards.
  RememberedTenant().reset();
}

bool ZelPLMBaseModuleSwitches::DisplayMessagesFromWeb() { return ReadSwitches()._DisplaymessagesFromWeb; }

bool ZelPLMBaseModuleSwitches::DisplayMessagesInWin() { return ReadSwitches()._DisplaymessagesInWin; }

const std::optional<ZelString>& ZelPLMBaseModuleSwitches::Tenant() {
  auto& remembered = RememberedTenant();
  // Tests only the outer optional: a failed lookup is stored as an engaged nullopt and not
  // retried.
  if (!remembered) {
    ZelString value;
    if (SUCCEEDED(ZelGetEnv("RQX_ONLINE_INSTANCE", value)))
      remembered.emplace(value);
    else
      remembered.emplace(std::nullopt);
  }
  return *remembered;
}
