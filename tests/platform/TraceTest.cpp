/*
 * Sends texts through the trace calls and checks that the observer and the journal both receive
 * them whole and in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZelHostControls.h"
#include "ZelHostJournal.h"
#include "ZelPlatformReset.h"
#include "ZelTrace.h"

namespace {

TEST(Trace, InsertedTextsAreDataAndObservedInOrder) {
  ZelResetPlatform();
  std::vector<std::string> seen;
  ZelSetTraceObserver([&](const std::string& text) { seen.push_back(text); });
  ZelSetTraceEcho(false);
  ZelJournalRecorder journal;
  // The inserted text holds format marks of its own, which must come out as they are and not be
  // expanded again.
  ZelTrace("WebToWinAction action to call: %s\n", "%s%n%d 100%");
  ZelTrace("rc = %d\n", -2147467259);
  ZelTrace("%s", "");
  ZelTraceText(std::string("a\0b\n", 4));
  ZelTraceFlush();
  // The observer refers to the local seen, so it has to be removed before the test returns.
  ZelSetTraceObserver(nullptr);
  ZelSetTraceEcho(true);
  const std::vector<std::string> expected = {"WebToWinAction action to call: %s%n%d 100%\n",
                                             "rc = -2147467259\n", "", std::string("a\0b\n", 4)};
  EXPECT_EQ(seen, expected);
  const auto traces = journal.OfKind("trace");
  ASSERT_EQ(traces.size(), expected.size());
  for (std::size_t i = 0; i < traces.size(); ++i) EXPECT_EQ(traces[i].Text("text"), expected[i]);
}

}  // namespace
