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

}  // namespace
}  // namespace pageauthor
