// A library of the scenario suite built against another contract (otherstamp/): the host
// refuses it, naming both stamps.
#include "ZelCommandClassRegistration.h"

namespace {

const ZelCommandClassRegistration g_Stamped("ZelTestStampModule", "ZelTestStampedCmd", {},
                                            [](const ZelCommandArguments&) -> ZelCommand_var {
                                              return ZelNew<ZelCommand>(ZelString("ZelTestStampedCmd"));
                                            });

}  // namespace
