/*
 * Builds each notification class through a table row's factory and checks its run-time type data:
 * class name, ancestry, mode and the meta object behind them. A live-object count taken around
 * each instance shows that nothing stays allocated. A separate test asks for both meta objects
 * from eight threads and compares the pointers with a lookup by name, so it depends on that lookup
 * answering the registered object itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ZelPLMBaseLifeCycleCmdActionNotif.h"
#include "ZelPLMBaseLifeCycleCmdNotif.h"

namespace {

struct NotificationCase {
  const char* className;
  ZelNotification_var (*make)();
};

const NotificationCase kNotificationCases[] = {
    {"ZelPLMBaseLifeCycleCmdNotif",
     [] { return ZelNotification_var(ZelNew<ZelPLMBaseLifeCycleCmdNotif>()); }},
    {"ZelPLMBaseLifeCycleCmdActionNotif",
     [] { return ZelNotification_var(ZelNew<ZelPLMBaseLifeCycleCmdActionNotif>()); }},
};

class NotificationClass : public testing::TestWithParam<NotificationCase> {};

// A notification answers its own class, knows ZelNotification as its base, and is not the
// other notification class.
TEST_P(NotificationClass, AnswersItsOwnClass) {
  // Counted before the inner block, whose end releases the notification; the comparison after the
  // block would otherwise still see that object.
  const long before = ZelBaseUnknown::LiveObjects();
  {
    const NotificationCase& c = GetParam();
    ZelNotification_var notification = c.make();
    EXPECT_STREQ(notification->IsA(), c.className);
    EXPECT_TRUE(notification->IsAKindOf(c.className));
    EXPECT_TRUE(notification->IsAKindOf("ZelNotification"));
    const std::string other = std::string(c.className) == "ZelPLMBaseLifeCycleCmdNotif"
                                  ? "ZelPLMBaseLifeCycleCmdActionNotif"
                                  : "ZelPLMBaseLifeCycleCmdNotif";
    EXPECT_FALSE(notification->IsAKindOf(other.c_str()));
    EXPECT_EQ(notification->GetMode(), -1);

    const ZelMetaClass* meta = notification->GetMetaObject();
    // Stops here on null, because the checks below dereference meta.
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta, ZelFindMetaObject(c.className));
    EXPECT_EQ(meta->GetKind(), 1);
    EXPECT_EQ(meta->GetBase(), ZelNotification::ClassMetaObject());
    EXPECT_STREQ(meta->GetLateType(), "ZelNull");
    EXPECT_STREQ(meta->GetFramework(), "ZelImmQDMBaseUI");
  }
  EXPECT_EQ(ZelBaseUnknown::LiveObjects(), before);
}

// Threads asking at once for the meta classes all get the one of each class.
TEST(NotificationMetaClass, SameForEveryThread) {
  constexpr int kThreads = 8;
  // Sized up front so that thread i writes only to element i of each vector: no element is shared
  // and nothing is reallocated, so no lock is needed.
  std::vector<const ZelMetaClass*> command(kThreads), action(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      command[i] = ZelPLMBaseLifeCycleCmdNotif::ClassMetaObject();
      action[i] = ZelPLMBaseLifeCycleCmdActionNotif::ClassMetaObject();
    });
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(command[i], ZelFindMetaObject("ZelPLMBaseLifeCycleCmdNotif"));
    EXPECT_EQ(action[i], ZelFindMetaObject("ZelPLMBaseLifeCycleCmdActionNotif"));
  }
  // Element 0 is enough, since the loop has compared every element with its class's lookup.
  EXPECT_NE(command[0], action[0]);
}

INSTANTIATE_TEST_SUITE_P(Module, NotificationClass, testing::ValuesIn(kNotificationCases),
                         [](const auto& row) { return std::string(row.param.className); });

}  // namespace
