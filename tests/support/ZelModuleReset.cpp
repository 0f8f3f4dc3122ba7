// Linked by the programs that run several host sessions in one process (the module's test
// programs, the host simulator): each ZelResetPlatform then also puts the module's process-wide
// memory back to what a fresh load of the module has, the open panels first.
#include "ZelPLMBaseLifeCycleCmdWidgetModule.h"
#include "ZelPlatformReset.h"

namespace {
const bool g_ModuleResetRegistered = [] {
  ZelRegisterReset([] {
    ZelPLMBaseLifeCycleCmdWidgetForgetPanels();
    ZelPLMBaseLifeCycleCmdWidgetForgetSwitches();
  });
  return true;
}();
}  // namespace
