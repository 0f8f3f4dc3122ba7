// A page whose code is an ES module, on the embedded engine (which runs ES5 scripts only):
// the module is not run, and the account says so where the page loads, and the failure that
// follows (the page never reports itself loaded) names it as the likely cause.
#include "PageAuthorFixture.h"

namespace pageauthor {
namespace {

TEST_F(AuthorTest, ModuleScriptOnTheEmbeddedEngineIsSaid) {
  WriteFile(Path("site/") + kPanelPage, R"(<!DOCTYPE html>
<html><head><title>Modules</title></head><body>
<script type="module">import { start } from './start.js'; start();</script>
<script>var classic = 1;</script>
</body></html>
)");
  WriteFile(Path("page.json"), R"({
  "world": ")" + kWorld + R"(",
  "webroot": "site",
)" + kMaturityStart + R"(,
    { "expect": "page.message", "text": "pageLoaded" }
  ]
}
)");
  const Answer answer = Zelhost({"run", Path("page.json"), "--engine", "embedded"});
  EXPECT_EQ(answer.status, 1) << answer.err;
  const std::string said = "1 <script type=\"module\"> was not run: the embedded engine runs ES5 scripts only";
  EXPECT_NE(answer.out.find(said), std::string::npos) << answer.out;
  const std::size_t causes = answer.err.find("seen since then, which may be the cause:");
  ASSERT_NE(causes, std::string::npos) << answer.err;
  EXPECT_NE(answer.err.find(said, causes), std::string::npos) << answer.err;
}

}  // namespace
}  // namespace pageauthor
