// A scratch module for the layout tests: it takes from the host only what the contract declares.
#include "ZelEnvironment.h"

extern "C" __attribute__((visibility("default"))) bool ZelScratchModuleRun() {
  return ZelIsEnvDefined("ZEL_SCRATCH");
}
