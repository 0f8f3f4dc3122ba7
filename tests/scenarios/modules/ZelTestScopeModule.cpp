// A library of the scenario suite built twice: libZelTestGlobalModule.so asks to be loaded
// with its symbols global (ZEL_MODULE_LOADS_GLOBAL), libZelTestLocalModule.so does not. Each
// exports one function of its own name and declares one class.
#include "ZelCommandClassRegistration.h"

#ifdef ZEL_TEST_GLOBAL
ZEL_MODULE_LOADS_GLOBAL;
#define ZEL_TEST_ANSWER ZelTestGlobalAnswer
#define ZEL_TEST_CLASS "ZelTestGlobalCmd"
#else
#define ZEL_TEST_ANSWER ZelTestLocalAnswer
#define ZEL_TEST_CLASS "ZelTestLocalCmd"
#endif

extern "C" __attribute__((visibility("default"))) int ZEL_TEST_ANSWER() { return 42; }

namespace {

const ZelCommandClassRegistration g_Scoped("ZelTestScopeModule", ZEL_TEST_CLASS, {},
                                           [](const ZelCommandArguments&) -> ZelCommand_var {
                                             return ZelNew<ZelCommand>(ZelString(ZEL_TEST_CLASS));
                                           });

}  // namespace
