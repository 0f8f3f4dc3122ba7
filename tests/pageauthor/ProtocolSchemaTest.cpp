// The page protocol's schemas (docs/protocol/*.schema.json) against the reference page: its
// user does everything the page offers (reference-page.json), and every message it posts, every
// host call's arguments and every operation result it answers match their schemas. The
// arguments are seen by a spy script added after the page's own, which logs each call.
#include <nlohmann/json.hpp>

#include <map>
#include <set>

#include "PageAuthorFixture.h"
#include "ZelHostProtocol.h"

namespace pageauthor {
namespace {

// The inner function gives each pass its own `name` and `original`; with `var` alone, all wrappers
// would share the last values of the loop. A wrapper passes on `this` and the arguments and
// returns the original's result, so the host still gets the page's own answer. Where `window` is
// not defined, `this` serves as the global object.
const char* kSpy = R"((function () {
  var names = ['InitMap', 'addItem', 'addItems', 'SetCtxMenu', 'dispatchWebAction', 'executeWebActionSync'];
  var g = typeof window !== 'undefined' ? window : this;
  for (var i = 0; i < names.length; i++) {
    (function (name) {
      var original = g[name];
      g[name] = function () {
        console.log('zel-spy ' + JSON.stringify([name, Array.prototype.slice.call(arguments)]));
        return original.apply(this, arguments);
      };
    })(names[i]);
  }
})();
)";

// Joins a finding's four fields into one line for failure messages. SchemaRefuses also searches
// this line, so its expected piece may stand in any of the fields, not just in the problem.
std::string Text(const ZelHostProtocolFinding& f) { return f.what + " " + f.message + " " + f.path + ": " + f.problem; }

class ReferencePage : public AuthorTest, public ::testing::WithParamInterface<const char*> {};

// Serves a copy of the page with the spy added, runs the scenario on it and sorts the transcript's
// events by kind: posted texts go to CheckText, spied calls to CheckArguments, operation results
// to CheckOperationResult. The two sets collect the names seen, for the coverage check at the end.
TEST_P(ReferencePage, MessagesArgumentsAndAnswersMatchTheSchemas) {
  NeedEngine(GetParam());
  if (IsSkipped()) return;
  std::string problem;
  const ZelHostProtocol* protocol = ZelHostProtocol::Get(problem);
  ASSERT_NE(protocol, nullptr) << problem;

  // The reference page, with the spy after its own scripts.
  const std::string source = kTests + "/../webapps/OMDBaseLifeCycleWintop/";
  const std::string root = Path("site");
  std::string html = ReadFile(source + "OMDBaseLifeCycleWintop.html");
  const std::string last = "<script src=\"OMDBaseLifeCycleWintop.js\"></script>";
  // The spy is hooked in behind exactly this tag, so a changed tag in the page stops the test
  // here; `replace` at npos would throw instead.
  ASSERT_NE(html.find(last), std::string::npos);
  // The order matters: the spy reads each original from the global object as it loads, so the
  // page's script must have defined them by then.
  html.replace(html.find(last), last.size(), last + "\n<script src=\"spy.js\"></script>");
  WriteFile(root + "/" + kPanelPage, html);
  for (const char* file : {"omdHostBridge.js", "OMDBaseLifeCycleWintop.js"})
    WriteFile(root + "/OMDBaseLifeCycleWintop/" + file, ReadFile(source + file));
  WriteFile(root + "/OMDBaseLifeCycleWintop/spy.js", kSpy);

  const std::string transcript = Path("run.jsonl");
  const Answer answer = Zelhost({"run", std::string(ZEL_TEST_DATA) + "/pageauthor/reference-page.json", "--quiet",
                                 "--engine", GetParam(), "--webroot", root, "--transcript", transcript});
  ASSERT_EQ(answer.status, 0) << answer.err;

  std::set<std::string> messages, functions;
  std::istringstream lines(ReadFile(transcript));
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json event = nlohmann::json::parse(line);
    const std::string kind = event["kind"];
    if (kind == "page.message") {
      const std::string text = event["text"];
      // ADD_FAILURE lets the loop go on, so one run reports each finding in the transcript.
      for (const auto& f : protocol->CheckText(text)) ADD_FAILURE() << text << "\n  " << Text(f);
      // Without a "=" `find` gives npos and the whole text is the name, as with a bare
      // "pageLoaded".
      std::string name = text.substr(0, text.find('='));
      // A message marked `byPayload` is known by what follows the first "=", whatever stands
      // before it. If pageLoaded is so marked, "x=pageLoaded" first gives the name "x" and then
      // counts as pageLoaded. The size test makes sure that there is a "=" at all.
      for (const auto& m : ZelHostProtocol::Messages())
        if (m.byPayload && text.size() > name.size() && text.substr(text.find('=') + 1) == m.name) name = m.name;
      messages.insert(name);
    } else if (kind == "page.console") {
      const std::string text = event["text"];
      // The page's own console lines are not calls and would not parse as the spy's JSON.
      if (text.rfind("zel-spy ", 0) != 0) continue;
      // The prefix "zel-spy " has 8 characters, so the JSON starts at index 8: call[0] is the
      // function's name, call[1] the array of its arguments.
      const nlohmann::json call = nlohmann::json::parse(text.substr(8));
      const std::string function = call[0];
      functions.insert(function);
      for (const auto& f : protocol->CheckArguments(function, call[1].dump())) ADD_FAILURE() << text << "\n  " << Text(f);
    } else if (kind == "page.script" && event.contains("result") &&
               std::string(event["script"]).rfind("executeWebActionSync(", 0) == 0) {
      // Only scripts that start with this call carry an operation's answer; the results of other
      // scripts are not held against the result schema.
      const std::string result = event["result"];
      for (const auto& f : protocol->CheckOperationResult(result)) ADD_FAILURE() << result << "\n  " << Text(f);
    } else if (kind == "page.protocol") {
      ADD_FAILURE() << line;
    }
  }
  // Every message and every function of the protocol was seen, so every schema was used.
  for (const auto& m : ZelHostProtocol::Messages()) EXPECT_TRUE(messages.count(m.name)) << m.name << " was not posted";
  // A function added to the protocol fails here until it is among the spy's names and the scenario
  // makes the host call it.
  for (const auto& f : ZelHostProtocol::Functions()) EXPECT_TRUE(functions.count(f)) << f << " was not called";
}

INSTANTIATE_TEST_SUITE_P(Engines, ReferencePage, ::testing::Values("embedded", "chromium"));

// Each schema refuses what the module could not act on (one case per schema), so that the
// schemas are not merely permissive.
struct RefusedCase {
  const char* text;
  const char* path;
  const char* problem;  // a piece of the finding's text
};

class SchemaRefuses : public ::testing::TestWithParam<RefusedCase> {};

// Only the first finding is compared, so a row's path must be that of the first departure reported
// for its text.
TEST_P(SchemaRefuses, TheMessageWithWhatWasExpected) {
  std::string problem;
  const ZelHostProtocol* protocol = ZelHostProtocol::Get(problem);
  ASSERT_NE(protocol, nullptr) << problem;
  const auto findings = protocol->CheckText(GetParam().text);
  ASSERT_FALSE(findings.empty()) << GetParam().text;
  EXPECT_EQ(findings[0].what, "payload");
  EXPECT_EQ(findings[0].path, GetParam().path) << Text(findings[0]);
  EXPECT_NE(Text(findings[0]).find(GetParam().problem), std::string::npos) << Text(findings[0]);
}

// The path names the place that was refused: a missing member is reported at the object that lacks
// it ("$.data" for newTitle), a wrong type at the member itself ("$.message"). The last row is
// percent-encoded, and its path "$.objectId" can only come from the decoded payload.
INSTANTIATE_TEST_SUITE_P(
    Payloads, SchemaRefuses,
    ::testing::Values(
        RefusedCase{R"(invalidSelection={"message":"gone"})", "$", "severity"},
        RefusedCase{R"(onDisplayErrorMessage={"severity":"error","message":3})", "$.message", "string"},
        RefusedCase{R"(setNewDialogTitle={"data":{}})", "$.data", "newTitle"},
        RefusedCase{R"(onMaturityModification={"objectId":[{"attributes":[{"name":"current","value":"X"}]}]})",
                    "$.objectId[0].attributes", "an entry with \"name\": \"physicalid\""},
        RefusedCase{R"(refreshsession={"objectId":{}})", "$", "array"},
        RefusedCase{R"(onDisplayMessageQTV={"ID":"B01","message":""})", "$.ID", "array"},
        RefusedCase{R"(onAddToCSO={"objects_name":[{"session_object":true}]})", "$.objects_name[0]", "id"},
        RefusedCase{R"(onCtxMenuClick={"action":"Hdr","Args":[{"Name":"a"}]})", "$.Args[0]", "Value"},
        RefusedCase{R"(dispatchWinAction={"action":null})", "$.action", "string"},
        RefusedCase{R"(dispatchWinAction={"action":"WebToWinAction_OnOKButton","data":{"ExecuteSync":"Op"}})", "$.data", "timeout"},
        RefusedCase{R"(dispatchWinAction={"action":"WebToWinAction_PostTreatment","data":{"errors":[]}})", "$.data", "created"},
        RefusedCase{"onMaturityModification=%7B%22objectId%22%3A3%7D", "$.objectId", "array"}));

}  // namespace
}  // namespace pageauthor
