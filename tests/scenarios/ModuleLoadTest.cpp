// Modules the host refuses (zelhost run --module): each is loaded first in a child process, so
// a library that crashes or throws while loading, one built against another contract, and one
// that declares a class declared already end the run with status 2 and a message naming the
// library and what happened, while this process, the host's, never loads the library.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ZelContractStamp.h"
#include "ZelHostMain.h"
#include "ZelTestFiles.h"
#include "ZelHostModules.h"
#include "ZelHostRunner.h"
#include "ZelTrace.h"

namespace {

struct RefusedModule {
  const char* name;
  std::vector<const char*> modules;  // --module, in order; the last is the refused one
  std::vector<std::string> texts;    // each in the error output
};

const RefusedModule kRefused[] = {
    {"CrashesInAStaticInitialiser",
     {"libZelTestCrashModule.so"},
     {"libZelTestCrashModule.so: the library crashed while loading (signal 11, SIGSEGV: Segmentation fault); "
      "the host did not load it"}},
    {"ThrowsInAStaticInitialiser",
     {"libZelTestThrowModule.so"},
     {"libZelTestThrowModule.so: the library threw an exception while loading: the module's settings file is "
      "missing; the host did not load it"}},
    {"BuiltAgainstAnotherContract",
     {"libZelTestStampModule.so"},
     {"libZelTestStampModule.so: the library was built against the contract zelcontract-0000000000000000; "
      "this host's contract is " ZEL_CONTRACT_STAMP}},
    {"DeclaresAClassOfAnotherLibrary",
     {"libZelTestTwinModule.so", "libZelTestTwinAgainModule.so"},
     {"libZelTestTwinAgainModule.so: the command class \"ZelTestTwinCmd\" is registered twice: ",
      "libZelTestTwinModule.so (ZelTestTwinModule.cpp:14) and ", "libZelTestTwinAgainModule.so (ZelTestTwinModule.cpp:14)"}},
    {"DeclaresAClassTwice",
     {"libZelTestTwiceModule.so"},
     {"libZelTestTwiceModule.so: the command class \"ZelTestTwiceCmd\" is registered twice: ",
      "libZelTestTwiceModule.so (ZelTestTwinModule.cpp:11) and ", "libZelTestTwiceModule.so (ZelTestTwinModule.cpp:12)"}},
};


bool InThisProcess(const std::string& name) {
  void* handle = dlopen(ZelHostModuleFile(name, ".").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

class ModuleLoad : public ::testing::TestWithParam<RefusedModule> {};

TEST_P(ModuleLoad, IsRefusedWithoutRunningInTheHost) {
  const RefusedModule& c = GetParam();
  std::vector<const char*> argv{"zelhost", "run", "a.json"};
  for (const char* module : c.modules) {
    argv.push_back("--module");
    argv.push_back(module);
  }
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  ZelSetTraceEcho(false);
  const int status = ZelHostMain(static_cast<int>(argv.size()), argv.data(), out, err);
  ZelSetTraceEcho(true);
  const std::string problems = ZelTestContents(err);
  std::fclose(out);
  std::fclose(err);
  EXPECT_EQ(status, ZelHostExitBad);
  for (const std::string& text : c.texts) EXPECT_NE(problems.find(text), std::string::npos) << problems;
  EXPECT_FALSE(InThisProcess(c.modules.back()));
  // The libraries before the refused one passed and are loaded.
  for (std::size_t i = 0; i + 1 < c.modules.size(); ++i) EXPECT_TRUE(InThisProcess(c.modules[i])) << c.modules[i];
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleLoad, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedModule>& row) { return std::string(row.param.name); });

// A module's symbols are its own unless it asks otherwise.
TEST(ModuleScope, IsLocalUnlessTheModuleAsksForGlobal) {
  std::string problem;
  ASSERT_TRUE(ZelHostLoadModule(ZelHostModuleFile("libZelTestLocalModule.so", "."), problem)) << problem;
  ASSERT_TRUE(ZelHostLoadModule(ZelHostModuleFile("libZelTestGlobalModule.so", "."), problem)) << problem;
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "ZelTestLocalAnswer"), nullptr);
  EXPECT_NE(dlsym(RTLD_DEFAULT, "ZelTestGlobalAnswer"), nullptr);
}

}  // namespace
