// A widget author's scenario acts on the page's document as a person does (click, type, check,
// select, press on an element found by a locator) and reads it back with page.dom
// expectations: the page's own handlers run, a broken one is seen, and an element that comes
// later is waited for on the virtual clock. Only the chromium engine has a document: on the
// embedded engine these steps are refused when the scenario is read.
#include "PageAuthorFixture.h"

namespace pageauthor {
namespace {

// A form whose handlers post what the person did (as log lines), a button that a timer adds
// 300 ms after the load, a button that a cover hides after 1 s, a checkbox that refuses to change and a
// button whose handler is broken.
const char* kFormPage = R"(<!DOCTYPE html>
<html><head><title>Form</title>
<style>#cover { position: fixed; left: 0; top: 0; width: 100%; height: 100%; background: white; display: none; }
#covered { position: fixed; left: 10px; top: 10px; }</style></head><body>
<h1>Parts</h1>
<label for="comment">Comment</label> <input id="comment" data-testid="comment">
<label><input type="checkbox" id="urgent"> Urgent</label>
<label><input type="checkbox" id="locked"> Locked</label>
<select id="state" aria-label="State"><option value="IN_WORK">In work</option><option value="RELEASED">Released</option></select>
<button type="button" id="send">Send</button>
<button type="button" id="broken">Broken</button>
<button type="button" id="covered">Covered</button>
<div id="later"></div>
<ul><li>Bolt</li><li>Nut</li></ul>
<div id="cover"></div>
<script>
const $ = (id) => document.getElementById(id);
const post = (t) => zelHost.postMessage('onLogLineToTRAMOXOUTPUT=' + t);
$('send').addEventListener('click', () => post([$('comment').value, $('urgent').checked, $('state').value].join('|')));
$('state').addEventListener('change', (e) => post('state ' + e.target.value));
$('comment').addEventListener('keydown', (e) => { if (e.key === 'Enter') post('enter ' + e.target.value); });
$('locked').addEventListener('click', (e) => e.preventDefault());
$('broken').addEventListener('click', () => { const state = {}; state.checked.add('x'); post('never'); });
$('covered').addEventListener('click', () => post('covered'));
setTimeout(() => {
  const b = document.createElement('button');
  b.textContent = 'Later';
  b.onclick = () => post('later at ' + (Date.now() - 1704067200000));
  $('later').append(b);
}, 300);
setTimeout(() => { $('cover').style.display = 'block'; }, 1000);
zelHost.postMessage('pageLoaded');
</script>
</body></html>
)";

std::string Scenario(const std::string& steps) {
  return std::string(R"({
  "world": ")") + kWorld + R"(",
  "webroot": "site",
)" + kMaturityStart + R"(,
    { "expect": "page.message", "text": "pageLoaded" },
)" + steps + R"(
  ]
}
)";
}

class DocumentActions : public AuthorTest {
 protected:
  void SetUp() override {
    AuthorTest::SetUp();
    WriteFile(Path("site/") + kPanelPage, kFormPage);
  }
  Answer Run(const std::string& steps, const std::string& engine = "chromium") {
    WriteFile(Path("page.json"), Scenario(steps));
    return Zelhost({"run", Path("page.json"), "--quiet", "--engine", engine, "--transcript", Path("run.jsonl")});
  }
};

// Each action through each kind of locator, the page's handlers answering, and the document
// read back; the button the timer adds is clicked once the clock has reached it, and the
// transcript has each action before what it made happen.
TEST_F(DocumentActions, APersonsActionsRunThePagesOwnHandlers) {
  NeedEngine("chromium");
  if (IsSkipped()) return;
  const Answer answer = Run(R"(
    { "do": "type", "locator": {"role": "textbox", "name": "Comment"}, "text": "Needs a check \u2713" },
    { "do": "press", "locator": {"testId": "comment"}, "key": "Enter" },
    { "expect": "page.message", "text": "onLogLineToTRAMOXOUTPUT=enter Needs a check \u2713" },
    { "do": "check", "locator": {"role": "checkbox", "name": "urgent"} },
    { "do": "select", "locator": {"role": "combobox", "name": "State"}, "option": "Released" },
    { "expect": "page.message", "text": "onLogLineToTRAMOXOUTPUT=state RELEASED" },
    { "do": "click", "locator": {"role": "button", "name": "Send", "exact": true} },
    { "expect": "page.message", "text": "onLogLineToTRAMOXOUTPUT=Needs a check \u2713|true|RELEASED" },
    { "do": "click", "locator": {"text": "later"} },
    { "expect": "page.message", "text": "onLogLineToTRAMOXOUTPUT=later at 300" },
    { "expect": "page.dom", "locator": {"role": "listitem"}, "count": 2 },
    { "expect": "page.dom", "locator": {"role": "heading"}, "text": "Parts" },
    { "expect": "page.dom", "locator": {"css": "#urgent"}, "checked": true },
    { "expect": "page.dom", "locator": {"text": "Nut", "exact": true}, "visible": true },
    { "expect": "page.dom", "locator": {"testId": "comment"}, "value": {"contains": "check"} })");
  EXPECT_EQ(answer.status, 0) << answer.out << answer.err;
  const std::string transcript = ReadFile(Path("run.jsonl"));
  const auto action = transcript.find(R"({"kind":"page.action","panel":"ChangeMaturityCmd","action":"click","locator":"role=button name=\"Send\" exact"})");
  const auto posted = transcript.find(R"("text":"onLogLineToTRAMOXOUTPUT=Needs a check ✓|true|RELEASED")");
  ASSERT_NE(action, std::string::npos) << transcript;
  EXPECT_LT(action, posted) << transcript;
  EXPECT_NE(transcript.find(R"({"kind":"page.dom","panel":"ChangeMaturityCmd","locator":"css=#urgent","property":"checked","observed":"true","met":true})"),
            std::string::npos)
      << transcript;
}

struct FailureCase {
  const char* name;
  const char* steps;
  const char* message;  // a part of the failure's message
};

const FailureCase kFailures[] = {
    {"nothing_comes", R"({ "do": "click", "locator": {"role": "button", "name": "Nothing"}, "timeout": 100 })",
     "cannot click role=button name=\"Nothing\" within 100 ms: no element matches"},
    {"two_match", R"({ "do": "click", "locator": {"role": "listitem"}, "timeout": 0 })",
     "2 elements match (<li \"Bolt\">, <li \"Nut\">), one is needed"},
    {"not_a_field", R"({ "do": "type", "locator": {"text": "Bolt"}, "text": "x" })", "<li \"Bolt\"> is not a text field"},
    {"covered", R"({ "do": "clock", "ms": 1000 }, { "do": "click", "locator": {"css": "#covered"}, "timeout": 50 })",
     "<div#cover> would get the click, not <button#covered \"Covered\">"},
    {"refused_check", R"({ "do": "check", "locator": {"css": "#locked"} })", "the click did not check it"},
    {"no_option", R"({ "do": "select", "locator": {"css": "select"}, "option": "Frozen", "timeout": 0 })",
     "it has no option \"Frozen\" (options: \"In work\", \"Released\")"},
    {"broken_handler",
     R"({ "do": "click", "locator": {"role": "button", "name": "Broken"} },
    { "expect": "page.message", "text": "onLogLineToTRAMOXOUTPUT=never" })",
     "TypeError: Cannot read properties of undefined (reading 'add')"},
    // What a locator says is looked for, never run: a text written as code finds nothing.
    {"code_as_text", R"({ "do": "click", "locator": {"text": "\"}); zelHost.postMessage('pageLoaded'); ({\""}, "timeout": 0 })",
     "cannot click text=\"\\\"}); zelHost.postMessage('pageLoaded'); ({\\\"\" within 0 ms: no element matches"},
    {"dom_differs", R"({ "expect": "page.dom", "locator": {"css": "h1"}, "text": "Partz", "timeout": 20 })",
     "the page shows text \"Parts\" of css=h1 after 20 ms, not \"Partz\""},
};

class DocumentActionFailures : public DocumentActions, public ::testing::WithParamInterface<FailureCase> {};

// What cannot be done, or did not come, fails the run at its step and says why.
TEST_P(DocumentActionFailures, FailAtTheirStepSayingWhy) {
  NeedEngine("chromium");
  if (IsSkipped()) return;
  const FailureCase& c = GetParam();
  const Answer answer = Run(c.steps);
  EXPECT_EQ(answer.status, 1) << answer.out << answer.err;
  EXPECT_NE(answer.err.find(c.message), std::string::npos) << answer.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentActionFailures, ::testing::ValuesIn(kFailures),
                         [](const auto& row) { return std::string(row.param.name); });

struct RefusalCase {
  const char* name;
  const char* step;
  const char* message;
};

const RefusalCase kRefusals[] = {
    {"click", R"({ "do": "click", "locator": {"css": "#send"} })", "\"click\" acts on the page's document"},
    {"type", R"({ "do": "type", "locator": {"css": "#comment"}, "text": "x" })", "\"type\" acts on the page's document"},
    {"check", R"({ "do": "check", "locator": {"css": "#urgent"} })", "\"check\" acts on the page's document"},
    {"select", R"({ "do": "select", "locator": {"css": "select"}, "option": "Released" })",
     "\"select\" acts on the page's document"},
    {"press", R"({ "do": "press", "key": "Enter" })", "\"press\" acts on the page's document"},
    {"dom", R"({ "expect": "page.dom", "locator": {"css": "h1"}, "count": 1 })", "\"page.dom\" reads the page's document"},
};

class EmbeddedRefusals : public DocumentActions, public ::testing::WithParamInterface<RefusalCase> {};

// The embedded engine has no document: the scenario is refused before anything runs, at the
// step, naming the engine that has one.
TEST_P(EmbeddedRefusals, AreRefusedWhenTheScenarioIsRead) {
  const RefusalCase& c = GetParam();
  const Answer answer = Run(c.step, "embedded");
  EXPECT_EQ(answer.status, 2) << answer.out << answer.err;
  EXPECT_NE(answer.err.find("step 3: " + std::string(c.message)), std::string::npos) << answer.err;
  EXPECT_NE(answer.err.find("--engine chromium"), std::string::npos) << answer.err;
  EXPECT_FALSE(std::filesystem::exists(Path("run.jsonl")));
}

INSTANTIATE_TEST_SUITE_P(Steps, EmbeddedRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& row) { return std::string(row.param.name); });

// Locators and keys are checked when the scenario is read, with the place of the mistake.
TEST_F(DocumentActions, MistakesOfLocatorsAndKeysAreRefusedWithTheirPlace) {
  NeedEngine("chromium");
  if (IsSkipped()) return;
  const std::pair<const char*, const char*> cases[] = {
      {R"({ "do": "click", "locator": {"rol": "button"} })", "step 3.locator: no locator \"rol\" (did you mean \"role\"?)"},
      {R"({ "do": "click", "locator": {"css": "a", "text": "b"} })", "not both css and text"},
      {R"({ "do": "click", "locator": {"css": "a", "name": "b"} })", "step 3.locator: unknown member \"name\""},
      {R"({ "do": "press", "key": "Entr" })", "step 3.key: no key \"Entr\""},
      {R"({ "do": "select", "locator": {"css": "select"} })", "either \"option\" (one) or \"options\" (several)"},
      {R"({ "expect": "page.dom", "locator": {"css": "h1"}, "txt": "Parts" })", "no \"txt\" (did you mean \"text\"?)"},
      {R"({ "expectNo": "page.dom", "locator": {"css": "h1"} })", "expect \"count\": 0"},
  };
  for (const auto& [step, message] : cases) {
    const Answer answer = Run(step);
    EXPECT_EQ(answer.status, 2) << step << "\n" << answer.err;
    EXPECT_NE(answer.err.find("page.json:"), std::string::npos) << answer.err;
    EXPECT_NE(answer.err.find(message), std::string::npos) << step << "\n" << answer.err;
  }
}

}  // namespace
}  // namespace pageauthor
