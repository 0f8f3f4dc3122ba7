// The module record of ZelPLMBaseLifeCycleCmdWidget and its registration functions.
//
// The record is built when the module's library is loaded; building it runs the functions of
// its table, in order: the panel controller's tie binding to ZelICAfrComponentController,
// then the bindings of the two web-to-win actions to ZelIImmWebToWinAction. Each function
// registers its binding and answers the record.
#pragma once

#include "ZelObjectModeler.h"
#include "ZelPLMBaseLifeCycleCmdWidgetExport.h"

// The module's record (the address every registration function answers).
ZelOMModule* ZelPLMBaseLifeCycleCmdWidgetModule();

// Registration functions, defined beside the classes they register.
ZelOMModule* ZelPLMBaseLifeCycleCmdControllerRegisterTie();
ZelOMModule* ZelPLMBaseWebInWinLifecycleExecuteOnOkRegisterBOA();
ZelOMModule* ZelPLMBaseWebInWinLifecyclePostTreatmentsRegisterBOA();

// The module's process-wide memory put back to what a fresh load of the module has, for the
// programs that run several host sessions in one process (tests, the simulator): the switches
// and the tenant are read again at their next use; the open panels are dropped.
void ZelPLMBaseLifeCycleCmdWidgetForgetSwitches();
void ZelPLMBaseLifeCycleCmdWidgetForgetPanels();
// Both, the open panels first: what a host that runs several sessions in one process calls
// between them (exported, as the module's library offers it to such a host).
extern "C" ZEL_LIFECYCLE_WIDGET_API void ZelPLMBaseLifeCycleCmdWidgetForgetProcessMemory();
