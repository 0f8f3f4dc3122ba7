// The stamp every library built against the host contract carries, and the way a module asks
// how it is loaded. Both come with the contract's headers: a module's author writes nothing
// for the stamp.
//
// ZEL_CONTRACT_STAMP (ZelContractStamp.h, which the package makes from its contract headers:
// another layout of the contract is another stamp) is defined in every library that includes
// the contract as its exported symbol ZelContractStamp. The host reads a module's own stamp
// before it runs the module, and refuses a module built against another contract, naming both
// stamps; each command class registration carries it as well (ZelCommandClassRegistration.h).
//
// A module is loaded with its symbols kept to itself (RTLD_LOCAL). A module whose symbols the
// libraries loaded after it must bind to writes, once, in one of its sources:
//
//   ZEL_MODULE_LOADS_GLOBAL;
#pragma once

#include "ZelContractStamp.h"

// Weak: each source of a library that includes the contract defines it, the linker keeps one.
extern "C" __attribute__((weak, visibility("default"))) const char ZelContractStamp[] = ZEL_CONTRACT_STAMP;

#define ZEL_MODULE_LOADS_GLOBAL \
  extern "C" __attribute__((visibility("default"))) const int ZelModuleLoadsGlobal = 1
