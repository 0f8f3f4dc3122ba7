// Every piece of process-wide state of the platform (registries, the current selection, the
// PLM world, the environment set by tests) registers how to put itself back to its start.
// ZelResetPlatform() runs those functions, the latest registered first, so that each test
// and each simulator scenario starts from a clean host.
#pragma once

#include <functional>

#include "ZelPlatformApi.h"

ZEL_PLATFORM_API void ZelRegisterReset(std::function<void()> reset);
ZEL_PLATFORM_API void ZelResetPlatform();
