// While one lives, navigation in the session may go beyond the loaded objects. Holders nest;
// ZelPLMWorld::ExtendedNavigationDepth tells how many are alive.
#pragma once

#include "ZelPlatformApi.h"

class ZEL_PLATFORM_API ZelPLMExtendedNavigationUnlocker {
 public:
  ZelPLMExtendedNavigationUnlocker();
  ~ZelPLMExtendedNavigationUnlocker();
  ZelPLMExtendedNavigationUnlocker(const ZelPLMExtendedNavigationUnlocker&) = delete;
  ZelPLMExtendedNavigationUnlocker& operator=(const ZelPLMExtendedNavigationUnlocker&) = delete;
};
