// The trace of a run on Chromium: page errors with their place, a run that ends at the step
// whose page error caused it (--fail-on-page-error, or the scenario's "failOnPageError"), and
// the report's pictures of the panel after each step and where the run failed, as a browser
// shows them.
#include "PageAuthorFixture.h"

#include <cstdlib>

namespace pageauthor {
namespace {

// The click handler of "Release" is broken: it throws before it posts.
const char* kBrokenPage = R"(<!DOCTYPE html>
<html><head><title>Broken</title></head><body>
<h1>Release</h1>
<button type="button" id="release">Release</button>
<script>
const state = {};
document.getElementById('release').addEventListener('click', () => {
  state.checked.add('x');
  zelHost.postMessage('onLogLineToTRAMOXOUTPUT=released');
});
zelHost.postMessage('pageLoaded');
</script>
</body></html>
)";

// Steps 3 and 4: the click that raises the error, then an expectation that it would fail.
std::string BrokenScenario(const char* setting) {
  return std::string(R"({
  "world": ")") + kWorld + R"(",
  "webroot": "site",
  )" + setting + "\n" + kMaturityStart + R"(,
    { "expect": "page.message", "text": "pageLoaded" },
    { "do": "click", "locator": {"role": "button", "name": "Release"} },
    { "expect": "page.message", "text": "onLogLineToTRAMOXOUTPUT=released" }
  ]
}
)";
}

struct StopCase {
  const char* name;
  const char* setting;  // the scenario's member, or ""
  const char* option;   // the command line's option, or ""
  const char* stopped;  // the failure's first words
};

const StopCase kStops[] = {
    {"option", "", "--fail-on-page-error",
     "step 3: the page raised an error: TypeError: Cannot read properties of undefined (reading 'add') "
     "(OMDBaseLifeCycleWintop.html:8:17"},
    {"setting", R"("failOnPageError": true,)", "", "step 3: the page raised an error: TypeError"},
    {"neither", "", "", "step 4: expectation not met"},
};

class PageErrorStops : public AuthorTest, public ::testing::WithParamInterface<StopCase> {};

// With the option or the setting, the run ends at the click that raised the error; without,
// at the expectation after it, which names the error among its causes. The account shows the
// error with its place either way.
TEST_P(PageErrorStops, AtTheStepThatRaisedIt) {
  NeedEngine("chromium");
  if (IsSkipped()) return;
  const StopCase& c = GetParam();
  WriteFile(Path("site/") + kPanelPage, kBrokenPage);
  WriteFile(Path("broken.json"), BrokenScenario(c.setting));
  std::vector<std::string> args{"run", Path("broken.json"), "--engine", "chromium"};
  if (*c.option) args.push_back(c.option);
  const Answer answer = Zelhost(args);
  EXPECT_EQ(answer.status, 1) << answer.out << answer.err;
  EXPECT_NE(answer.err.find(c.stopped), std::string::npos) << answer.err;
  EXPECT_NE(answer.out.find("page error        TypeError: Cannot read properties of undefined (reading 'add')  "
                            "(at OMDBaseLifeCycleWintop.html:8:17)"),
            std::string::npos)
      << answer.out;
  if (std::string(c.name) == "neither") {
    EXPECT_NE(answer.err.find("which may be the cause:"), std::string::npos) << answer.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, PageErrorStops, ::testing::ValuesIn(kStops),
                         [](const auto& row) { return std::string(row.param.name); });

// The browser zelhost's Chromium engine uses.
std::string Chromium() {
  const char* given = std::getenv("ZEL_CHROMIUM");
  return given && *given ? given : "/usr/lib/chromium/chromium";
}

// The report of the failing run, opened in headless Chromium: a picture of the panel after
// each step and one, marked, where the run failed, each one shown (decoded by the browser);
// the page error whole, with its place.
TEST_F(AuthorTest, TheReportOfAFailingRunShowsThePictureOfTheFailingStep) {
  NeedEngine("chromium");
  if (IsSkipped()) return;
  WriteFile(Path("site/") + kPanelPage, kBrokenPage);
  WriteFile(Path("broken.json"), BrokenScenario(""));
  const std::string report = Path("report.html");
  const Answer answer = Zelhost({"run", Path("broken.json"), "--engine", "chromium", "--quiet", "--report", report});
  ASSERT_EQ(answer.status, 1) << answer.out << answer.err;
  const std::string html = ReadFile(report);
  EXPECT_NE(html.find(R"(<figure class="picture" data-kind="picture" data-step="3"><img alt="ChangeMaturityCmd after step 3" src="data:image/png;base64,iVBOR)"),
            std::string::npos);
  EXPECT_NE(html.find(R"(<figure class="picture failed" data-kind="picture" data-step="4"><img alt="ChangeMaturityCmd where step 4 failed")"),
            std::string::npos);
  EXPECT_NE(html.find("<div class=\"whole\">page error        TypeError: Cannot read properties of undefined (reading &#39;add&#39;)  "
                      "(at OMDBaseLifeCycleWintop.html:8:17)</div>"),
            std::string::npos)
      << html.substr(0, 2000);

  std::string command = "'" + Chromium() + "' --headless --disable-gpu --no-first-run --user-data-dir='" + Path("profile") +
                        "' " + (::geteuid() == 0 ? "--no-sandbox " : "") + "--dump-dom 'file://" + report + "' 2>/dev/null";
  std::string dom;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    dom = Contents(pipe);
    ::pclose(pipe);
  }
  const auto body = dom.find("<body");
  ASSERT_NE(body, std::string::npos) << "Chromium showed nothing: " << dom.substr(0, 400);
  const std::string tag = dom.substr(body, dom.find('>', body) - body);
  EXPECT_EQ(tag.find("data-error"), std::string::npos) << tag;
  // Steps 1 and 3 (the actions) and the failure of step 4: three pictures, each decoded.
  EXPECT_NE(tag.find("data-pictures=\"3\""), std::string::npos) << tag;
}

}  // namespace
}  // namespace pageauthor
