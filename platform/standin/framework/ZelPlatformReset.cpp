// The platform's reset (ZelPlatformReset.h): the functions every piece of process-wide state
// registered, run latest first.
#include "ZelPlatformReset.h"

#include <vector>

#include "ZelEventLoop.h"

namespace {
std::vector<std::function<void()>>& Resets() {
  static std::vector<std::function<void()>> resets;
  return resets;
}
}  // namespace

void ZelRegisterReset(std::function<void()> reset) {
  if (reset) Resets().push_back(std::move(reset));
}

void ZelResetPlatform() {
  ZelEventLoop::Get().Reset();
  auto& resets = Resets();
  for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
  ZelEventLoop::Get().Reset();
}
