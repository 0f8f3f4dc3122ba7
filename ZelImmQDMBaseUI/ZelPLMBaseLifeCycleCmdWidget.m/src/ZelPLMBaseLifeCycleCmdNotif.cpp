// ZelPLMBaseLifeCycleCmdNotif: the notification that asks the controller to run a host command (ZelPLMBaseLifeCycleCmdNotif.h); its meta class is
// ZelPLMBaseClassMeta's.
#include "ZelPLMBaseLifeCycleCmdNotif.h"

ZelPLMBaseLifeCycleCmdNotif::ZelPLMBaseLifeCycleCmdNotif() : ZelPLMBaseClassMeta(-1) {}

ZelPLMBaseLifeCycleCmdNotif::~ZelPLMBaseLifeCycleCmdNotif() = default;
