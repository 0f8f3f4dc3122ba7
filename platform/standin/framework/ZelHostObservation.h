// What the host knows of who is doing what, for the notices it journals (private to the
// platform): the command whose code it is running now (its start, a step of its state graph),
// and the panel whose page message it is delivering now.
#pragma once

#include <string>

class ZelCAfrComponentImpl;

// While it lives, `name` is the name of the command the host runs (innermost first).
class ZelRunningCommandScope {
 public:
  explicit ZelRunningCommandScope(std::string name);
  ~ZelRunningCommandScope();
  ZelRunningCommandScope(const ZelRunningCommandScope&) = delete;
  ZelRunningCommandScope& operator=(const ZelRunningCommandScope&) = delete;
};
// The innermost command the host is running, "" when none.
std::string ZelRunningCommandName();

// While it lives, the host is delivering a page message to `component`'s controller.
class ZelDeliveryScope {
 public:
  explicit ZelDeliveryScope(ZelCAfrComponentImpl* component);
  ~ZelDeliveryScope();
  ZelDeliveryScope(const ZelDeliveryScope&) = delete;
  ZelDeliveryScope& operator=(const ZelDeliveryScope&) = delete;

 private:
  ZelCAfrComponentImpl* _Previous;
};
// The component whose controller is handling a page message now, null when none.
ZelCAfrComponentImpl* ZelDeliveringComponent();
