/*
 * Makes checks of several kinds fail on purpose and reads the results twice, from the list of
 * reports and from the recorded journal events. The two must have the same order and expressions,
 * the code must run on after each failure, and a platform reset must empty the list.
 */
#include <gtest/gtest.h>

#include "ZelCheck.h"
#include "ZelHostControls.h"
#include "ZelHostJournal.h"
#include "ZelPlatformReset.h"

namespace {

TEST(Check, FailedChecksAreReportedAndProcessingGoesOn) {
  ZelResetPlatform();
  ZelJournalRecorder journal;
  int evaluated = 0;
  const int* pEditor = nullptr;
  EXPECT_TRUE(ZEL_CHECK_TRUE(++evaluated == 1));
  EXPECT_FALSE(ZEL_CHECK_TRUE_IN(evaluated == 2, "ZelPLMBaseLifeCycleCmdWidgetCmd"));
  EXPECT_FALSE(ZEL_CHECK_POINTER(pEditor));
  EXPECT_FALSE(ZEL_ASSERT(evaluated < 0));
  __OmyAssertionFailed("ZelPLMBaseWebInWinLifecyclePostTreatments", 12);
  // Still 1, since the first check evaluated its expression, with the increment in it, exactly
  // once.
  EXPECT_EQ(evaluated, 1);

  struct Expected {
    const char* kind;
    const char* expression;
    // The name passed in by the caller, or this source file where none was given.
    const char* file;
  } expected[] = {{"check", "evaluated == 2", "ZelPLMBaseLifeCycleCmdWidgetCmd"},
                  {"pointer", "pEditor", __FILE__},
                  {"assertion", "evaluated < 0", __FILE__},
                  {"assertion", "", "ZelPLMBaseWebInWinLifecyclePostTreatments"}};
  const std::vector<ZelCheckReport> reports = ZelCheckReports();
  ASSERT_EQ(reports.size(), std::size(expected));
  const auto events = journal.OfKind("check");
  ASSERT_EQ(events.size(), std::size(expected));
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].kind, expected[i].kind);
    EXPECT_EQ(reports[i].expression, expected[i].expression);
    EXPECT_EQ(reports[i].file, expected[i].file);
    EXPECT_EQ(events[i].Text("expression"), expected[i].expression);
  }
  EXPECT_EQ(reports[3].line, 12);
  ZelResetPlatform();
  EXPECT_TRUE(ZelCheckReports().empty());
}

}  // namespace
