// A library of the scenario suite that declares the command class "ZelTestTwinCmd", built as
// two libraries (libZelTestTwinModule.so, libZelTestTwinAgainModule.so): the second loaded is
// refused, both places named. With ZEL_TEST_TWICE the one library declares a class twice.
#include "ZelCommandClassRegistration.h"

namespace {

ZelCommand_var MakeTwin(const ZelCommandArguments&) { return ZelNew<ZelCommand>(ZelString("ZelTestTwinCmd")); }

#ifdef ZEL_TEST_TWICE
const ZelCommandClassRegistration g_Once("ZelTestTwiceModule", "ZelTestTwiceCmd", {}, MakeTwin);
const ZelCommandClassRegistration g_Twice("ZelTestTwiceModule", "ZelTestTwiceCmd", {}, MakeTwin);
#else
const ZelCommandClassRegistration g_Twin("ZelTestTwinModule", "ZelTestTwinCmd", {}, MakeTwin);
#endif

}  // namespace
