// zelhost run --coverage DIR: which lines of the page's scripts the run ran, as an lcov
// tracefile (and HTML where genhtml is installed); Chromium only.
#include "PageAuthorFixture.h"

#include <cstdlib>

namespace pageauthor {
namespace {

// Line 2 runs once; line 5, in a function nobody calls, never; line 8 runs at each click.
const char* kScript = R"(function used() {
  return 'used';
}
function unused() {
  return 'unused';
}
document.getElementById('go').addEventListener('click', () => {
  zelHost.postMessage('onLogLineToTRAMOXOUTPUT=clicked');
});
zelHost.postMessage('onLogLineToTRAMOXOUTPUT=' + used());
zelHost.postMessage('pageLoaded');
)";

// Both tests share this page and scenario. The script sits in a file of its own, cover.js, so the
// line numbers in the expected DA entries count from the first line of kScript; adding or removing
// a line there shifts them.
class PageCoverage : public AuthorTest {
 protected:
  // The base SetUp has to come first: it fills _Dir, and until then Path() would give paths at the
  // filesystem root.
  void SetUp() override {
    AuthorTest::SetUp();
    WriteFile(Path("site/") + kPanelPage, R"(<!DOCTYPE html>
<html><head><title>Measured</title></head><body>
<button type="button" id="go">Go</button>
<script src="cover.js"></script>
</body></html>
)");
    WriteFile(Path("site/OMDBaseLifeCycleWintop/cover.js"), kScript);
    // The two clicks run the listener twice, which gives both the "times": 2 below and the count
    // in DA:8,2.
    WriteFile(Path("measured.json"), std::string(R"({
  "world": ")") + kWorld + R"(",
  "webroot": "site",
)" + kMaturityStart + R"(,
    { "expect": "page.message", "text": "pageLoaded" },
    { "do": "click", "locator": {"role": "button", "name": "Go"} },
    { "do": "click", "locator": {"role": "button", "name": "Go"} },
    { "expect": "page.message", "text": "onLogLineToTRAMOXOUTPUT=clicked", "times": 2 }
  ]
}
)");
  }
};

TEST_F(PageCoverage, NamesTheLinesTheRunRanAndThoseItDidNot) {
  NeedEngine("chromium");
  // GTEST_SKIP inside NeedEngine returns only from that helper, so the test has to leave by
  // itself.
  if (IsSkipped()) return;
  const Answer answer = Zelhost({"run", Path("measured.json"), "--engine", "chromium", "--coverage", Path("coverage")});
  ASSERT_EQ(answer.status, 0) << answer.out << answer.err;
  EXPECT_NE(answer.out.find("zelhost: page coverage: "), std::string::npos) << answer.out;
  const std::string lcov = ReadFile(Path("coverage/page.lcov"));
  const std::string record = "SF:" + Path("site/OMDBaseLifeCycleWintop/cover.js") + "\n";
  const auto start = lcov.find(record);
  ASSERT_NE(start, std::string::npos) << lcov;
  // Only this script's record is searched, up to its end_of_record, so a DA line of another file
  // cannot satisfy the checks.
  const std::string script = lcov.substr(start, lcov.find("end_of_record", start) - start);
  // The newline ends the count: without it, DA:2,1 would also match DA:2,10.
  EXPECT_NE(script.find("DA:2,1\n"), std::string::npos) << script;
  EXPECT_NE(script.find("DA:5,0\n"), std::string::npos) << script;
  EXPECT_NE(script.find("DA:8,2\n"), std::string::npos) << script;
  if (std::system("command -v genhtml >/dev/null 2>&1") == 0) {
    EXPECT_TRUE(std::filesystem::exists(Path("coverage/html/index.html"))) << answer.out;
  }
}

TEST_F(PageCoverage, IsRefusedOnTheEmbeddedEngine) {
  const Answer answer = Zelhost({"run", Path("measured.json"), "--engine", "embedded", "--coverage", Path("coverage")});
  // Status 2 sets this refusal apart from a run that fails at a step, which the other tests see as
  // 1.
  EXPECT_EQ(answer.status, 2) << answer.err;
  EXPECT_NE(answer.err.find("--coverage measures the page scripts in the browser"), std::string::npos) << answer.err;
  EXPECT_NE(answer.err.find("--engine chromium"), std::string::npos) << answer.err;
}

}  // namespace
}  // namespace pageauthor
