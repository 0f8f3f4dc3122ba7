/*
 * Checks the environment variables, process arguments, runtime flag and recorder that tests can
 * set in place of the real ones. The tests set a value through the host controls, read it back
 * through the platform functions, then call ZelResetPlatform and check that the setting is gone.
 * The settings outlive the call that makes them, so the reset is what keeps them out of later
 * reads.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ZelEnvironment.h"
#include "ZelHostControls.h"
#include "ZelHostTestFixture.h"
#include "ZelPlatformReset.h"

namespace {

class Environment : public ZelHostTest {};

TEST_F(Environment, DefinedEmptyIsDistinctFromUndefined) {
  ZelSetEnv("ZEL_TEST_EMPTY", "");
  ZelSetEnv("ZEL_TEST_VALUE", "a b%s");
  ZelUnsetEnv("PATH");  // hides a real variable without touching the process
  struct Case {
    const char* name;
    bool defined;
    const char* value;
  } cases[] = {{"ZEL_TEST_EMPTY", true, ""},
               {"ZEL_TEST_VALUE", true, "a b%s"},
               {"PATH", false, ""},
               {"ZEL_TEST_NEVER_DEFINED_ANYWHERE", false, ""},
               {"", false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* raw = ZelGetEnv(c.name);
    EXPECT_EQ(raw != nullptr, c.defined);
    ZelString value("stale");
    EXPECT_EQ(SUCCEEDED(ZelGetEnv(c.name, value)), c.defined);
    EXPECT_EQ(value, c.value);
  }
  // The process's own PATH is untouched, so the reset can bring it back.
  EXPECT_NE(std::getenv("PATH"), nullptr);
  ZelResetPlatform();
  EXPECT_NE(ZelGetEnv("PATH"), nullptr);
  EXPECT_EQ(ZelGetEnv("ZEL_TEST_EMPTY"), nullptr);
}

TEST_F(Environment, RememberedValuesStayValidAcrossChangesAndResets) {
  ZelSetEnv("ZEL_TEST_TENANT", "tenant-one");
  const char* remembered = ZelGetEnv("ZEL_TEST_TENANT");
  // If the earlier pointer referred to the live value, this longer text would overwrite or move
  // what it points to.
  ZelSetEnv("ZEL_TEST_TENANT", "a much longer tenant name that needs its own allocation");
  ZelResetPlatform();
  ASSERT_NE(remembered, nullptr);
  EXPECT_STREQ(remembered, "tenant-one");
  EXPECT_EQ(ZelGetEnv("ZEL_TEST_TENANT"), nullptr);
}

TEST_F(Environment, ProcessArgumentsByName) {
  // Index 0 is the program. Searching Url from 0 finds it at 1 with its value at 2, so the next
  // position is 3; from 3 it is found at 7 and the next is 9. -Urlx does not count as Url, and the
  // occurrences are those of the whole line, 2 in both cases.
  ZelSetProcessArguments({"simulator", "-Url", "https://srv:443/x?a=1", "-Flag", "-Mode=fast",
                          "-Urlx", "no", "-Url", "second", "-Last"});
  struct Case {
    const char* name;
    int start;
    HRESULT status;
    const char* value;
    int next;
    int occurrences;
  } cases[] = {
      {"Url", 0, S_OK, "https://srv:443/x?a=1", 3, 2},
      {"Url", 3, S_OK, "second", 9, 2},
      {"Mode", 0, S_OK, "fast", 5, 1},
      {"Flag", 0, S_OK, "-Mode=fast", 5, 1},  // the next argument is the value
      {"Last", 0, S_OK, "", 10, 1},
      {"url", 0, E_FAIL, "", 0, 0},
      {"Missing", 0, E_FAIL, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int position = c.start, occurrences = -1;
    ZelSysTSUnicodeString value("stale");
    EXPECT_EQ(NRVSysTSGetArg(c.name, position, occurrences, value), c.status);
    EXPECT_EQ(value, c.value);
    // After a failure the position is not checked.
    if (c.status == S_OK) {
      EXPECT_EQ(position, c.next);
    }
    EXPECT_EQ(occurrences, c.occurrences);
  }
  ZelResetPlatform();
  int a = 0, b = 0;
  ZelSysTSUnicodeString value;
  EXPECT_EQ(NRVSysTSGetArg("Url", a, b, value), E_FAIL);
}

TEST_F(Environment, RuntimeAndRecorderAreSettableAndReset) {
  EXPECT_EQ(isA2X(), 0);
  ASSERT_NE(ZelRecord::GetMain(), nullptr);
  EXPECT_FALSE(ZelRecord::GetMain()->IsCapture());
  ZelSetA2X(1);
  ZelSetRecorderReplay(true);
  EXPECT_EQ(isA2X(), 1);
  EXPECT_TRUE(ZelRecord::GetMain()->IsReplay());
  ZelSetRecorderPresent(false);
  EXPECT_EQ(ZelRecord::GetMain(), nullptr);
  ZelResetPlatform();
  EXPECT_EQ(isA2X(), 0);
  ASSERT_NE(ZelRecord::GetMain(), nullptr);
  EXPECT_FALSE(ZelRecord::GetMain()->IsReplay());
}

}  // namespace
