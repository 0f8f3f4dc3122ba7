// ZelPLMBaseLifeCycleCmdActionNotif: the notification that asks the controller to run a web-to-win action (ZelPLMBaseLifeCycleCmdActionNotif.h); its meta class is
// ZelPLMBaseClassMeta's.
#include "ZelPLMBaseLifeCycleCmdActionNotif.h"

ZelPLMBaseLifeCycleCmdActionNotif::ZelPLMBaseLifeCycleCmdActionNotif() : ZelPLMBaseClassMeta(-1) {}

ZelPLMBaseLifeCycleCmdActionNotif::~ZelPLMBaseLifeCycleCmdActionNotif() = default;
