// What the host knows of who is doing what (ZelHostObservation.h): the command running now and
// the panel whose message is being delivered, for the notices the journal carries.
#include "ZelHostObservation.h"

#include <vector>

namespace {
// The user-interface thread's: everything of the host runs on it.
thread_local std::vector<std::string> t_Running;
thread_local ZelCAfrComponentImpl* t_Delivering = nullptr;
}  // namespace

ZelRunningCommandScope::ZelRunningCommandScope(std::string name) { t_Running.push_back(std::move(name)); }
ZelRunningCommandScope::~ZelRunningCommandScope() { t_Running.pop_back(); }
std::string ZelRunningCommandName() { return t_Running.empty() ? std::string() : t_Running.back(); }

ZelDeliveryScope::ZelDeliveryScope(ZelCAfrComponentImpl* component) : _Previous(t_Delivering) {
  t_Delivering = component;
}
ZelDeliveryScope::~ZelDeliveryScope() { t_Delivering = _Previous; }
ZelCAfrComponentImpl* ZelDeliveringComponent() { return t_Delivering; }
