// The interactive run: `zelhost run --hold` keeps serving the panel after the last step, the
// page's clock following the wall clock, and shows what the page posts as it comes;
// `--record FILE` writes the scenario with what the person did in the page and what the page
// posted as its last steps, and that recording replays through the page's own code, as a
// regression test of its own. A person scripted through the browser's input (or the page's own
// timer) stands for the person; the headed rows run a visible browser under Xvfb.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "PageAuthorFixture.h"
#include "ZelWebDocument.h"

namespace pageauthor {
namespace {

const char* kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Clicks</title></head>
<body>
<button id="go">Go</button>
<script>
function InitMap(serverUrl) {}
function addItem(physicalId, name) {}
function addItems(entries) {}
document.getElementById('go').addEventListener('click', function () {
  zelHost.postMessage('onLogLineToTRAMOXOUTPUT=clicked');
  zelHost.postMessage('ClosePanel=');
});
// The person, scripted: a click on the button some time after the scenario's last step.
function clickSoon(ms) { setTimeout(function () { document.getElementById('go').click(); }, ms); }
window.addEventListener('load', function () { zelHost.postMessage('pageLoaded'); });
</script>
</body></html>
)";

std::string Scenario() {
  return R"({
  "description": "A person clicks in the page",
  "world": ")" + kWorld + R"(",
  "webroot": "site",
  "server": "routes.json",
  "protocolCheck": true,
)" + kMaturityStart + R"(,
    { "expect": "page.script", "script": { "contains": "addItems([" } },
    { "do": "page", "call": "clickSoon", "args": [300] }
  ]
}
)";
}

std::vector<std::string> Messages(const std::string& transcript) {
  std::vector<std::string> texts;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json event = nlohmann::json::parse(line);
    if (event["kind"] == "page.message") texts.push_back(event["text"]);
  }
  return texts;
}

// An X server of the test's own, for a visible browser.
class Xvfb {
 public:
  bool Start(std::string& problem) {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) {
      problem = "no Xvfb (Debian's package xvfb)";
      return false;
    }
    for (int display = 90 + ::getpid() % 50; display < 200; ++display) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
      if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(display) + "-lock")) continue;
      _Pid = ::fork();
      if (_Pid == 0) {
        const std::string name = ":" + std::to_string(display);
        ::execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
        ::_exit(127);
      }
      for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!std::filesystem::exists(socket)) break;
      _Display = ":" + std::to_string(display);
      return true;
    }
    problem = "Xvfb did not start";
    return false;
  }
  ~Xvfb() {
    if (_Pid > 0) {
      ::kill(_Pid, SIGTERM);
      ::waitpid(_Pid, nullptr, 0);
    }
  }
  const std::string& Display() const { return _Display; }

 private:
  pid_t _Pid = -1;
  std::string _Display;
};

struct InteractiveCase {
  const char* name;
  bool headed;
};

class InteractiveRun : public AuthorTest, public ::testing::WithParamInterface<InteractiveCase> {};

TEST_P(InteractiveRun, ShowsTheClickLiveAndItsRecordingReplaysToTheSameMessages) {
  NeedEngine("chromium");
  if (IsSkipped()) return;
  Xvfb xvfb;
  std::string problem;
  const char* display = std::getenv("DISPLAY");
  const std::string savedDisplay = display ? display : "";
  std::vector<std::string> headed;
  if (GetParam().headed) {
    if (!xvfb.Start(problem)) GTEST_SKIP() << problem;
    ::setenv("DISPLAY", xvfb.Display().c_str(), 1);
    headed.push_back("--headed");
  }
  // The browser of this process starts again, headed or not as the row asks.
  ZelWebShutdownEngines();
  WriteFile(Path("site/") + kPanelPage, kPage);
  WriteFile(Path("clicks.json"), Scenario());
  WriteFile(Path("routes.json"), R"({"routes": []})");
  std::filesystem::create_directories(Path("recorded"));  // the recording names its paths from there
  std::vector<std::string> args{"run", Path("clicks.json"), "--engine", "chromium", "--hold",
                                "--record", Path("recorded/clicks.json"), "--transcript", Path("live.jsonl")};
  args.insert(args.end(), headed.begin(), headed.end());
  const Answer live = Zelhost(args);
  ZelWebShutdownEngines();
  ZelWebSetHeaded(false);
  if (display) {
    ::setenv("DISPLAY", savedDisplay.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
  ASSERT_EQ(live.status, 0) << live.err << live.out;
  // Live: the click's messages came after the scenario's steps, and the account showed them.
  EXPECT_NE(live.err.find("the panel stays open"), std::string::npos) << live.err;
  EXPECT_NE(live.out.find("page -> host      onLogLineToTRAMOXOUTPUT=clicked"), std::string::npos) << live.out;
  const std::string liveTranscript = ReadFile(Path("live.jsonl"));
  EXPECT_NE(liveTranscript.find("\"kind\":\"panel.delete\""), std::string::npos);
  EXPECT_EQ(liveTranscript.find("page.protocol"), std::string::npos) << liveTranscript;

  // The recording: the scenario's steps, a note, then the page's own timer given its time and
  // what the page posted expected: nobody acted, the page's code posts them again.
  const nlohmann::json recorded = nlohmann::json::parse(ReadFile(Path("recorded/clicks.json")));
  const auto& steps = recorded["steps"];
  ASSERT_EQ(steps.size(), 7u) << recorded.dump(2);
  EXPECT_EQ(steps[4], (nlohmann::json{{"do", "clock"}, {"ms", 300}}));
  EXPECT_EQ(steps[5], (nlohmann::json{{"expect", "page.message"}, {"text", "onLogLineToTRAMOXOUTPUT=clicked"}}));
  EXPECT_EQ(steps[6], (nlohmann::json{{"expect", "page.message"}, {"text", "ClosePanel="}}));
  EXPECT_EQ(recorded["server"], "../routes.json") << "the route file, named from the recording's folder";

  // It replays to the same messages, and it is a regression test: its expected transcript,
  // once written, holds on the next run.
  const std::string replay = Path("recorded/clicks.json");
  const Answer first = Zelhost({"run", replay, "--quiet", "--engine", "chromium", "--update", "--transcript", Path("replay.jsonl")});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(Messages(ReadFile(Path("replay.jsonl"))), Messages(liveTranscript));
  const Answer again = Zelhost({"run", replay, "--quiet", "--engine", "chromium"});
  EXPECT_EQ(again.status, 0) << again.err;
}

INSTANTIATE_TEST_SUITE_P(Browsers, InteractiveRun,
                         ::testing::Values(InteractiveCase{"Headless", false}, InteractiveCase{"HeadedUnderXvfb", true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A page a person fills in: a field, a checkbox, a select and two buttons, whose handlers
// post what they see. `saveHandler` is the Save button's code.
std::string FormPage(const std::string& saveHandler) {
  return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Form</title></head>
<body>
<label for="comment">Comment</label> <input id="comment" type="text">
<label><input type="checkbox" data-testid="urgent"> Urgent</label>
<label for="state">State</label>
<select id="state"><option value="draft">Draft</option><option value="released">Released</option></select>
<button id="save"><span>Save</span></button>
<button data-testid="close">Close</button>
<script>
function InitMap(serverUrl) {}
function addItem(physicalId, name) {}
function addItems(entries) {}
var field = document.getElementById('comment'), urgent = document.querySelector('[data-testid=urgent]');
var state = document.getElementById('state');
urgent.addEventListener('change', function () { zelHost.postMessage('onLogLineToTRAMOXOUTPUT=urgent ' + urgent.checked); });
document.getElementById('save').addEventListener('click', function () { )" + saveHandler + R"( });
document.querySelector('[data-testid=close]').addEventListener('click', function () { zelHost.postMessage('ClosePanel='); });
window.addEventListener('load', function () { zelHost.postMessage('pageLoaded'); });
</script>
</body></html>
)";
}

const char* kSaves = "zelHost.postMessage('onLogLineToTRAMOXOUTPUT=saved ' + field.value + ', urgent ' + urgent.checked + ', ' + state.value);";
const char* kSaveBroken = "zelHost.postMessage('onLogLineToTRAMOXOUTPUT=saved ' + field.value.trimmed() + ', ' + state.value);";

ZelWebLocator TestId(const std::string& id) { return {ZelWebLocatorKind::TestId, id, "", false}; }
ZelWebLocator Role(const std::string& role, const std::string& name) { return {ZelWebLocatorKind::Role, role, name, false}; }

// What the person does, through the browser's input: types a comment, checks "Urgent", picks
// the next state with the arrow key, saves and closes.
std::vector<ZelWebDocumentAction> PersonFillsTheForm() {
  using K = ZelWebDocumentActionKind;
  return {
      {K::Click, true, Role("textbox", "Comment"), "", {}},
      {K::Type, true, Role("textbox", "Comment"), "Checked by QA", {}},
      {K::Click, true, TestId("urgent"), "", {}},
      {K::Press, true, {ZelWebLocatorKind::Css, "#state", "", false}, "ArrowDown", {}},
      {K::Click, true, {ZelWebLocatorKind::Text, "Save", "", false}, "", {}},
      {K::Click, true, TestId("close"), "", {}},
  };
}

class PersonRecording : public AuthorTest, public ::testing::WithParamInterface<InteractiveCase> {};

TEST_P(PersonRecording, WritesTheActionsByLocatorAndTheReplayRunsThePagesOwnCode) {
  NeedEngine("chromium");
  if (IsSkipped()) return;
  Xvfb xvfb;
  std::string problem;
  const char* display = std::getenv("DISPLAY");
  const std::string savedDisplay = display ? display : "";
  std::vector<std::string> args{"run", Path("form.json"), "--engine", "chromium", "--hold",
                                "--record", Path("recorded/form.json"), "--transcript", Path("live.jsonl")};
  if (GetParam().headed) {
    if (!xvfb.Start(problem)) GTEST_SKIP() << problem;
    ::setenv("DISPLAY", xvfb.Display().c_str(), 1);
    args.push_back("--headed");
  }
  ZelWebShutdownEngines();
  WriteFile(Path("site/") + kPanelPage, FormPage(kSaves));
  WriteFile(Path("form.json"), R"({
  "description": "A person fills in the form",
  "world": ")" + kWorld + R"(",
  "webroot": "site",
)" + kMaturityStart + R"(,
    { "expect": "page.script", "script": { "contains": "addItems([" } },
    { "do": "type", "locator": { "css": "#comment" }, "text": "draft" }
  ]
}
)");
  std::filesystem::create_directories(Path("recorded"));
  ZelWebSetScriptedPerson(PersonFillsTheForm());
  const Answer live = Zelhost(args);
  ZelWebSetScriptedPerson({});
  ZelWebShutdownEngines();
  ZelWebSetHeaded(false);
  if (display) {
    ::setenv("DISPLAY", savedDisplay.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
  ASSERT_EQ(live.status, 0) << live.err << live.out;
  EXPECT_NE(live.out.find("person -> page    click testId=close"), std::string::npos) << live.out;
  const std::string liveTranscript = ReadFile(Path("live.jsonl"));
  // The person's six actions were captured; the scenario's own typing was not.
  std::vector<std::string> captured;
  std::istringstream lines(liveTranscript);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json event = nlohmann::json::parse(line);
    if (event["kind"] == "page.user") captured.push_back(event["action"].get<std::string>() + " " + event["locator"].get<std::string>());
  }
  EXPECT_EQ(captured, (std::vector<std::string>{"click role=textbox name=\"Comment\"", "type role=textbox name=\"Comment\"",
                                                "check testId=urgent", "select role=combobox name=\"State\"",
                                                "click role=button name=\"Save\"", "click testId=close"}));

  // The recording: after the scenario's steps and the note, the person's actions by the
  // steadiest locator of each element (the click into the field folded into the typing, the
  // arrow key into the select's change), each followed by what the page posted. The clock steps
  // between them are the person's pauses.
  const nlohmann::json recorded = nlohmann::json::parse(ReadFile(Path("recorded/form.json")));
  std::vector<nlohmann::json> held;
  for (std::size_t i = 3; i < recorded["steps"].size(); ++i)
    if (recorded["steps"][i].value("do", "") != "clock") held.push_back(recorded["steps"][i]);
  const std::vector<nlohmann::json> expected = {
      {{"do", "note"}, {"text", "the recorded session: what the person did, and what the page posted"}},
      {{"do", "type"}, {"locator", {{"role", "textbox"}, {"name", "Comment"}}}, {"text", "Checked by QA"}},
      {{"do", "check"}, {"locator", {{"testId", "urgent"}}}, {"checked", true}},
      {{"expect", "page.message"}, {"text", "onLogLineToTRAMOXOUTPUT=urgent true"}},
      {{"do", "select"}, {"locator", {{"role", "combobox"}, {"name", "State"}}}, {"option", "released"}},
      {{"do", "click"}, {"locator", {{"role", "button"}, {"name", "Save"}}}},
      {{"expect", "page.message"}, {"text", "onLogLineToTRAMOXOUTPUT=saved Checked by QA, urgent true, released"}},
      {{"do", "click"}, {"locator", {{"testId", "close"}}}},
      {{"expect", "page.message"}, {"text", "ClosePanel="}},
  };
  EXPECT_EQ(held, expected) << recorded.dump(2);

  // The replay clicks, types and checks in the page: its own handlers post the same texts.
  const std::string replay = Path("recorded/form.json");
  const Answer again = Zelhost({"run", replay, "--quiet", "--engine", "chromium", "--transcript", Path("replay.jsonl")});
  ASSERT_EQ(again.status, 0) << again.err << again.out;
  EXPECT_EQ(Messages(ReadFile(Path("replay.jsonl"))), Messages(liveTranscript));

  // Against a copy of the page whose Save handler throws, the replay fails at what it no longer
  // posts.
  WriteFile(Path("site/") + kPanelPage, FormPage(kSaveBroken));
  const Answer broken = Zelhost({"run", replay, "--quiet", "--engine", "chromium"});
  EXPECT_EQ(broken.status, 1) << broken.err << broken.out;
  EXPECT_NE(broken.err.find("onLogLineToTRAMOXOUTPUT=saved"), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("trimmed is not a function"), std::string::npos) << broken.err;
}

INSTANTIATE_TEST_SUITE_P(Browsers, PersonRecording,
                         ::testing::Values(InteractiveCase{"Headless", false}, InteractiveCase{"HeadedUnderXvfb", true}),
                         [](const auto& row) { return std::string(row.param.name); });

// Which locator the recording writes for the element acted on: the steadiest that finds only
// it. One row per element of one page; the person acts on each in turn.
struct LocatorRow {
  const char* what;
  ZelWebDocumentAction action;  // what the person does, found as she finds it
  const char* step;             // the step the recording writes (JSON)
};

TEST_F(AuthorTest, RecordingWritesTheSteadiestLocatorThatFindsOnlyTheElement) {
  NeedEngine("chromium");
  if (IsSkipped()) return;
  using K = ZelWebDocumentActionKind;
  const auto css = [](const char* selector) { return ZelWebLocator{ZelWebLocatorKind::Css, selector, "", false}; };
  const std::vector<LocatorRow> rows = {
      {"a key with the focus on the body", {K::Press, false, {}, "Escape", {}}, R"({"do":"press","key":"Escape"})"},
      {"a test id", {K::Click, true, css("#ok"), "", {}}, R"({"do":"click","locator":{"testId":"ok"}})"},
      {"a test id two elements share: the role and name",
       {K::Click, true, css("#two"), "", {}}, R"({"do":"click","locator":{"role":"button","name":"Two"}})"},
      {"a name another holds: the whole name",
       {K::Click, true, css("#send"), "", {}}, R"({"do":"click","locator":{"role":"button","name":"Send","exact":true}})"},
      {"no role: the text", {K::Click, true, css(".chip"), "", {}}, R"({"do":"click","locator":{"text":"Bracket"}})"},
      {"no role, no text: the id", {K::Click, true, css("#pad"), "", {}}, R"({"do":"click","locator":{"css":"#pad"}})"},
      {"no id: the path from the nearest id",
       {K::Click, true, css("#list i"), "", {}}, R"({"do":"click","locator":{"css":"#list > li:nth-of-type(2) > i"}})"},
      {"inside a link: the link", {K::Click, true, css("#details b"), "", {}},
       R"({"do":"click","locator":{"role":"link","name":"Details"}})"},
      {"a checkbox's label: its checkbox, checked once",
       {K::Click, true, css("#copy"), "", {}}, R"({"do":"check","locator":{"role":"checkbox","name":"Send copy"},"checked":true})"},
      {"Enter in a field", {K::Press, true, css("#search"), "Enter", {}},
       R"({"do":"press","locator":{"role":"textbox","name":"Search"},"key":"Enter"})"},
      {"Enter on a button: the key, not the click it makes", {K::Press, true, css("[data-testid=go]"), "Enter", {}},
       R"({"do":"press","locator":{"testId":"go"},"key":"Enter"})"},
      {"the close button", {K::Click, true, css("[data-testid=close]"), "", {}}, R"({"do":"click","locator":{"testId":"close"}})"},
  };
  WriteFile(Path("site/") + kPanelPage, R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Locators</title>
<style>#pad, #list i { display: inline-block; width: 20px; height: 20px; background: #ccc; }</style></head>
<body>
<button id="ok" data-testid="ok">OK</button>
<button data-testid="dup">One</button> <button id="two" data-testid="dup">Two</button>
<button id="send">Send</button> <button>Send all</button>
<span class="chip">Bracket</span>
<div id="pad"></div>
<ul id="list"><li>first</li><li><i></i></li></ul>
<a id="details" href="#details"><b>Details</b></a>
<label id="copy"><input type="checkbox"> Send copy</label>
<input id="search" aria-label="Search">
<button data-testid="go">Go</button>
<button data-testid="close">Close</button>
<script>
function InitMap(serverUrl) {}
function addItem(physicalId, name) {}
function addItems(entries) {}
document.querySelector('[data-testid=close]').addEventListener('click', function () { zelHost.postMessage('ClosePanel='); });
window.addEventListener('load', function () { zelHost.postMessage('pageLoaded'); });
</script>
</body></html>
)");
  WriteFile(Path("locators.json"), R"({
  "world": ")" + kWorld + R"(",
  "webroot": "site",
)" + kMaturityStart + R"(,
    { "expect": "page.script", "script": { "contains": "addItems([" } }
  ]
}
)");
  std::vector<ZelWebDocumentAction> person;
  for (const LocatorRow& row : rows) person.push_back(row.action);
  ZelWebShutdownEngines();
  ZelWebSetScriptedPerson(person);
  const Answer live = Zelhost({"run", Path("locators.json"), "--engine", "chromium", "--hold", "--record", Path("recorded.json")});
  ZelWebSetScriptedPerson({});
  ASSERT_EQ(live.status, 0) << live.err << live.out;
  const nlohmann::json recorded = nlohmann::json::parse(ReadFile(Path("recorded.json")));
  std::vector<nlohmann::json> steps;
  for (const auto& step : recorded["steps"])
    if (step.contains("do") && step["do"] != "clock" && step["do"] != "note" && step["do"] != "start") steps.push_back(step);
  ASSERT_EQ(steps.size(), rows.size()) << recorded.dump(2);
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(steps[i], nlohmann::json::parse(rows[i].step)) << rows[i].what;
  // Each of them finds its element again.
  const Answer replay = Zelhost({"run", Path("recorded.json"), "--quiet", "--engine", "chromium"});
  EXPECT_EQ(replay.status, 0) << replay.err;
}

// The page's own code can reach the channel the capture tells through: what it tells is taken
// only as a well-formed action, else dropped. One row per text told.
TEST_F(AuthorTest, ActionsToldByThePagesCodeAreTakenOnlyWhenWellFormed) {
  NeedEngine("chromium");
  if (IsSkipped()) return;
  struct Row {
    const char* told;  // the text given to the channel
    bool taken;
  };
  const std::vector<Row> rows = {
      {R"({"t":"user","action":"click","locator":{"kind":"css","value":"#x"}})", true},
      {R"({"t":"user","action":"hover","locator":{"kind":"css","value":"#x"}})", false},
      {R"({"t":"user","action":"press","key":"Bogus","locator":null})", false},
      {R"({"t":"user","action":"click","locator":{"kind":"xpath","value":"//a"}})", false},
      {R"({"t":"user","action":"click","locator":{"kind":"css","value":""}})", false},
      {R"({"t":"user","action":"select","locator":{"kind":"css","value":"#s"},"options":[1]})", false},
      {R"({"t":"user","action":"check","locator":{"kind":"testId","value":"c"}})", false},
      {R"({"t":"user","action":"type","locator":{"kind":"role","value":"textbox"},"text":"x"})", false},
      {R"({"t":"user","action":"click","locator":"#x"})", false},
      {R"({"t":"user","action)", false},
  };
  std::string tells;
  for (const Row& row : rows) tells += "  zelHostCall(" + nlohmann::json(std::string(row.told)).dump() + ");\n";
  tells += "  zelHostCall(JSON.stringify({t: 'user', action: 'click', locator: {kind: 'css', value: 'a'.repeat(5000)}}));\n";
  WriteFile(Path("site/") + kPanelPage, R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Tells</title></head>
<body>
<script>
function InitMap(serverUrl) {}
function addItem(physicalId, name) {}
function addItems(entries) {}
function tellAll() {
)" + tells + R"(}
window.addEventListener('load', function () { zelHost.postMessage('pageLoaded'); });
</script>
</body></html>
)");
  WriteFile(Path("tells.json"), R"({
  "world": ")" + kWorld + R"(",
  "webroot": "site",
)" + kMaturityStart + R"(,
    { "expect": "page.script", "script": { "contains": "addItems([" } },
    { "do": "page", "call": "tellAll", "args": [] }
  ]
}
)");
  const Answer run = Zelhost({"run", Path("tells.json"), "--engine", "chromium", "--record", Path("recorded.json"),
                              "--transcript", Path("tells.jsonl")});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  std::vector<std::string> taken;
  std::istringstream lines(ReadFile(Path("tells.jsonl")));
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json event = nlohmann::json::parse(line);
    if (event["kind"] == "page.user") taken.push_back(event["locator"]);
  }
  EXPECT_EQ(taken, std::vector<std::string>{"css=#x"});
  EXPECT_EQ(ReadFile(Path("tells.jsonl")).find("page.error"), std::string::npos);
}

// Usage: --headed needs the browser; --hold and --record take one scenario. The engine is
// named, so that ZEL_ENGINE=chromium in the environment does not change the case.
TEST(InteractiveUsage, IsRefusedWhereItCannotWork) {
  EXPECT_EQ(Zelhost({"run", "a.json", "--headed", "--engine", "embedded"}).status, 2);
  EXPECT_NE(Zelhost({"run", "a.json", "--headed", "--engine", "embedded"}).err.find("--headed needs --engine chromium"), std::string::npos);
  EXPECT_NE(Zelhost({"run", "a.json", "b.json", "--record", "r.json"}).err.find("--record takes one scenario"), std::string::npos);
  EXPECT_NE(Zelhost({"run", "a.json", "b.json", "--hold"}).err.find("--hold takes one scenario"), std::string::npos);
}

}  // namespace
}  // namespace pageauthor
