// The example widget (examples/widget) passes its scenarios on Chromium with the protocol
// strictly checked, against their expected transcripts, as CI runs them.
#include "PageAuthorFixture.h"

namespace pageauthor {
namespace {

TEST(ExampleWidget, PassesItsScenariosOnChromiumFollowingTheProtocol) {
  std::string problem;
  if (FAILED(ZelWebCheckChromium(problem))) GTEST_SKIP() << problem;
  const std::string example = kTests + "/../examples/widget";
  const Answer answer = Zelhost({"run", example + "/scenarios/*.json", "--engine", "chromium", "--webroot",
                                 example + "/site", "--strict-protocol"});
  EXPECT_EQ(answer.status, 0) << answer.out << answer.err;
  EXPECT_NE(answer.out.find("3 scenarios: 3 passed"), std::string::npos) << answer.out;
}

// The example's scenario of a change the host is never told of (the server changes the part
// but answers an error, so the widget posts nothing): the run fails, the session found stale
// at its end.
TEST(ExampleWidget, ALostChangeLeavesTheSessionStaleAndFailsTheRun) {
  std::string problem;
  if (FAILED(ZelWebCheckChromium(problem))) GTEST_SKIP() << problem;
  const std::string example = kTests + "/../examples/widget";
  const std::string transcript = ::testing::TempDir() + "/lost-change.jsonl";
  const Answer answer = Zelhost({"run", example + "/failing/lost-change.json", "--engine", "chromium", "--strict-protocol",
                                 "--transcript", transcript});
  EXPECT_EQ(answer.status, 1) << answer.out << answer.err;
  EXPECT_NE(answer.err.find("expected no session.stale since the start, but 1 came"), std::string::npos) << answer.err;
  EXPECT_NE(ReadFile(transcript).find(R"({"kind":"session.stale","object":"Hinge","attribute":"current","server":"RELEASED",)"
                                      R"("session":"IN_WORK","at":"end"})"),
            std::string::npos);
  std::remove(transcript.c_str());
}

}  // namespace
}  // namespace pageauthor
