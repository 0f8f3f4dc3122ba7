// The module's reset hook, for the programs that run several host sessions in one process (the
// module's test programs, the host simulator): each ZelResetPlatform then also puts the module's
// process-wide memory back to what a fresh load of the module has, the open panels first.
// A library of its own beside the module: the module's shipped library calls no host control.
#include "ZelPLMBaseLifeCycleCmdWidgetModule.h"
#include "ZelPlatformReset.h"

namespace {
const bool g_ModuleResetRegistered = [] {
  ZelRegisterReset([] { ZelPLMBaseLifeCycleCmdWidgetForgetProcessMemory(); });
  return true;
}();
}  // namespace
