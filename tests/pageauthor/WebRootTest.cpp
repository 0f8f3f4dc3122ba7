// An author's web root: `zelhost run --webroot DIR` (or the scenario's "webroot") serves DIR in
// place of the project's webapps/, on both engines; the panel URL stays the module's, so the
// page must stand at DIR/OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html. A web root that
// is not there, or holds no page at that path, is a bad run naming the path looked for.
#include "PageAuthorFixture.h"

namespace pageauthor {
namespace {

// An ES5 page of the author's own, for both engines: it keeps what the host sends and reports
// it in a log line, so the scenario sees that this page (not the reference page) was served.
const char* kAuthorPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Author</title></head>
<body>
<script src="author.js"></script>
</body></html>
)";

const char* kAuthorScript = R"(var shown = [];
function InitMap(serverUrl) { shown = []; }
function addItem(physicalId, name) { shown = [name]; }
function addItems(entries) {
  shown = [];
  for (var i = 0; i < entries.length; i++) { shown.push(entries[i].name); }
}
function authorReport() { zelHost.postMessage('onLogLineToTRAMOXOUTPUT=shown: ' + shown.join(',')); }
function authorClose() { zelHost.postMessage('ClosePanel='); }
window.addEventListener('load', function () { zelHost.postMessage('pageLoaded'); });
)";

std::string Scenario(const std::string& webroot) {
  return R"({
  "description": "An author's page served from the author's web root",
  "world": ")" + kWorld + R"(",
  "arguments": { "Url": "https://plm.example.com:443/plm" },)" +
         (webroot.empty() ? std::string() : "\n  \"webroot\": \"" + webroot + "\",") + R"(
)" + kMaturityStart + R"(,
    { "expect": "page.loaded", "url": { "contains": "/webapps/OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html?widget=LCM_MATURITY" } },
    { "expect": "page.message", "text": "pageLoaded" },
    { "expect": "page.script", "script": { "contains": "addItems([" }, "result": "undefined" },
    { "do": "page", "call": "authorReport" },
    { "expect": "trace", "text": "shown: Bolt,Nut\n" },
    { "do": "page", "call": "authorClose" },
    { "expect": "panel.delete", "panel": "ChangeMaturityCmd" }
  ]
}
)";
}

struct RootCase {
  const char* name;
  const char* engine;
  bool asMember;  // the scenario's "webroot" instead of --webroot
};

class WebRoot : public AuthorTest, public ::testing::WithParamInterface<RootCase> {};

TEST_P(WebRoot, ServesTheAuthorsPageInPlaceOfTheProjects) {
  const RootCase& c = GetParam();
  NeedEngine(c.engine);
  if (IsSkipped()) return;
  const std::string root = Path("site");
  WriteFile(root + "/" + kPanelPage, kAuthorPage);
  WriteFile(root + "/OMDBaseLifeCycleWintop/author.js", kAuthorScript);
  const std::string scenario = Path("author.json");
  WriteFile(scenario, Scenario(c.asMember ? "site" : ""));
  std::vector<std::string> args{"run", scenario, "--quiet", "--engine", c.engine};
  if (!c.asMember) args.insert(args.end(), {"--webroot", root});
  const Answer answer = Zelhost(args);
  EXPECT_EQ(answer.status, 0) << answer.err << answer.out;
}

INSTANTIATE_TEST_SUITE_P(Engines, WebRoot,
                         ::testing::Values(RootCase{"EmbeddedOption", "embedded", false},
                                           RootCase{"EmbeddedMember", "embedded", true},
                                           RootCase{"ChromiumOption", "chromium", false},
                                           RootCase{"ChromiumMember", "chromium", true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A web root that cannot serve the panel: status 2 before anything runs, with the path.
struct BadRootCase {
  const char* name;
  bool makeFolder;   // the folder exists
  bool otherPage;    // it holds a page, but not at the panel's path
  bool asMember;
  const char* lookedFor;  // below the test's folder
};

class BadWebRoot : public AuthorTest, public ::testing::WithParamInterface<BadRootCase> {};

TEST_P(BadWebRoot, IsABadRunNamingThePathLookedFor) {
  const BadRootCase& c = GetParam();
  const std::string root = Path("site");
  if (c.makeFolder) std::filesystem::create_directories(root);
  if (c.otherPage) WriteFile(root + "/MyWidget/index.html", kAuthorPage);
  const std::string scenario = Path("author.json");
  WriteFile(scenario, Scenario(c.asMember ? "site" : ""));
  std::vector<std::string> args{"run", scenario, "--quiet"};
  if (!c.asMember) args.insert(args.end(), {"--webroot", root});
  const Answer answer = Zelhost(args);
  EXPECT_EQ(answer.status, 2);
  EXPECT_NE(answer.err.find(Path(c.lookedFor)), std::string::npos) << answer.err;
  EXPECT_EQ(answer.err.find("step 1"), std::string::npos) << "nothing may run: " << answer.err;
}

INSTANTIATE_TEST_SUITE_P(
    Refused, BadWebRoot,
    ::testing::Values(BadRootCase{"NoFolder", false, false, false, "site"},
                      BadRootCase{"NoFolderMember", false, false, true, "site"},
                      BadRootCase{"EmptyFolder", true, false, false, "site/OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html"},
                      BadRootCase{"PageElsewhere", true, true, true, "site/OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace pageauthor
