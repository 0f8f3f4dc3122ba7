// What a scenario can observe and set beyond the common transcript: each row is a small
// scenario against the module and the parts world that holds as written, and fails with its
// message once the effect it observes is changed (`from` replaced by `to`, once): the
// transcript's details ("observe"), the host's settings and the deliveries a scenario plays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ZelHostControls.h"
#include "ZelHostJson.h"
#include "ZelHostMain.h"
#include "ZelHostRunner.h"
#include "ZelHostScenario.h"
#include "ZelHostTranscript.h"

namespace {

// Builds small JSON scenarios as text and plays them in two ways. The table's rows are assembled,
// read and run through PlayText, once as written and once with one replacement, and both results
// are checked against the row. The command tests write a scenario to a folder of their own, call
// ZelHostMain on it and examine its streams and its report, the latter also in a real browser when
// one is found. Both ways share the headers, the parts world under this folder and the trace echo
// setting, which tests that switch it off switch on again.
const std::string kDir = std::string(ZEL_TEST_DATA) + "/scenarios";

// A change-maturity widget (CM), a new-evolution web-in-win (NE) with its follow-ups, and a
// recording header (A).
const char* kHeaders = R"("headers": [
  {"id": "CM", "class": "widget", "widget": "LCM_MATURITY", "operation": 1, "name": "ZelPLMChangeMaturityWidgetCmd",
   "panel": "ChangeMaturity", "lifecycle": 1},
  {"id": "NE", "class": "webInWin", "widget": "LCM_EVOLUTION", "operation": 10, "name": "ZelPLMNewEvolutionCmd",
   "panel": "NewEvolution", "operationName": "NewEvolution", "success": "Done", "failure": "Failed"},
  {"id": "Done", "class": "recording"}, {"id": "Failed", "class": "recording"}, {"id": "A", "class": "recording"}])";

struct EffectCase {
  const char* name;
  // When not empty it must end with a comma, because the next member is pasted straight after it.
  const char* top;    // members of the scenario besides world, headers and steps ("" for none)
  const char* steps;  // the "steps" array
  // Looked for in the whole assembled text, in the order top, world, headers, steps, and the first
  // match is replaced. It must therefore be long enough not to match earlier than intended, for
  // instance in the headers.
  const char* from;
  // An empty text removes what was matched, as the rows for the workbench and for the panel that
  // is gone do.
  const char* to;
  // The pieces are looked for separately, so their order and the text between them do not matter.
  std::vector<const char*> failure;  // in the failure's message
};

// The ids are macros, not constants, so that the compiler joins them with the raw literals around
// them into one literal. They are the ids under which the rows expect Bolt and Nut.
#define BOLT "B0170000000000000000000000000001"
#define NUT "B0170000000000000000000000000002"
// A connection for the rows that bring their own world and so do without the one in the parts
// world.
#define SERVER R"({"parameters": {"ENV_SERVERPROTOCOL": "https", "ENV_SERVERNAME": "plm", "ENV_SERVERPORT": "443", "ENV_URI": "e"}})"
// One complete step without a trailing comma; a row that begins with it counts it as step 1.
#define START_CM_BOLT R"({"do": "start", "header": "CM", "arguments": {"SelectedObject1": ")" BOLT R"("}})"

// Step numbers in the failure texts count the changed scenario. The ResultsWindow row has six
// steps; its replacement inserts a failure step after the start, so the last expectation fails as
// step 7. In TextsBeforeTheDelayedDestruction one delivery is split into two: together, the title
// still arrives before the panel is destroyed; apart, it comes too late, and the title
// expectation, now step 4, fails. Replacements must leave valid JSON, since a scenario that cannot
// be read ends with another status than a failed one.
const EffectCase kEffectCases[] = {
    // --- the transcript's details -------------------------------------------------------------
    {"DumpFile", R"("observe": ["files"], "environment": {"DisplaymessagesFromWeb": ""},)",
     "[" START_CM_BOLT R"(,
       {"expect": "file", "name": "_DumpMessages.txt", "change": "created", "text": "Dump messages from web :\n"},
       {"do": "page", "call": "userReportObjects", "args": [[")" BOLT R"("], "50% done"]},
       {"expect": "file", "name": "_DumpMessages.txt", "change": "grown", "text": "50% done\n"}])",
     R"("50% done"])", R"("all done"])",
     {"step 4: expectation not met", "text: expected \"50% done\\n\", the event has \"all done\\n\""}},
    {"AttachedToViewer", R"("observe": ["panels"],)",
     "[" START_CM_BOLT R"(, {"expect": "panel.attach", "panel": "ChangeMaturityCmd", "viewer": "Window1ViewerViz", "status": 0}])",
     R"([{"do": "start")", R"([{"do": "window", "operation": "create", "window": "Other"}, {"do": "start")",
     {"viewer: expected \"Window1ViewerViz\", the event has \"OtherViewerViz\""}},
    {"RemovedByName", R"("observe": ["panels"],)",
     "[" START_CM_BOLT R"(, {"do": "page", "call": "userClose"},
       {"expect": "panel.remove", "panel": "ChangeMaturityCmd", "found": true, "times": 1}])",
     R"("call": "userClose")", R"("call": "userRefresh")", {"exactly once after the previous expectation, it came 0 times"}},
    {"ResultsWindow", R"("observe": ["results"],)",
     R"([{"do": "cso", "objects": ["Bolt"]}, {"do": "start", "header": "NE"},
       {"do": "page", "call": "omdDefineOperation", "args": ["NewEvolution", {"created": {")" BOLT R"(": "B0170000000000000000000000000011"}}]},
       {"do": "page", "call": "userConfirmOperation", "args": ["NewEvolution", 3000]},
       {"expect": "results.window", "objects": ["Bolt"], "windowStatus": 0, "fromBrowser": false, "context": ["Bolt"]},
       {"expectNo": "results.window", "status": "0x80004005", "after": "start"}])",
     R"({"do": "start", "header": "NE"})",
     R"({"do": "start", "header": "NE"}, {"do": "failure", "operation": "ShowResultsInWindow", "status": "E_FAIL"})",
     {"step 7: expectation not met: expected no results.window status=\"0x80004005\"", "but 1 came"}},
    {"BoxParentAndVisibility", R"("observe": ["boxes"], "recorder": "capture", "environment": {"DisplaymessagesInWin": ""},)",
     "[" START_CM_BOLT R"(,
       {"expect": "box", "text": " Page loaded successfuly", "parent": "ApplicationDocument", "visibility": 1},
       {"expect": "box.visibility", "visibility": 2}])",
     R"("recorder": "capture")", R"("recorder": "none")", {"step 2: expectation not met: expected box text=\" Page loaded successfuly\", parent=\"ApplicationDocument\""}},
    {"SelectionObjects", R"("observe": ["selection"],)",
     R"([{"do": "cso", "objects": ["Bolt", "Nut"]}, {"expect": "cso", "operation": "add", "size": 2, "objects": ["Nut"]}])",
     R"("Bolt", "Nut")", R"("Bolt", "Washer")", {"objects: expected [\"Nut\"], the event has \"Washer\""}},
    {"ArgumentTypes", R"("observe": ["arguments"],)",
     R"([{"do": "start", "header": "A", "arguments": {"Count": 3, "Name": "", "Mode": "fast"}},
       {"expect": "command.start", "header": "A", "types": ["Count=integer", "Name=empty text", "Mode=text"]}])",
     R"("Count": 3)", R"("Count": "3")", {"types: expected [\"Count=integer\",\"Name=empty text\",\"Mode=text\"], the event has \"Count=text,"}},
    {"WhatThePageReceived", R"("observe": ["calls"],)",
     "[" START_CM_BOLT R"(, {"expect": "page.call", "function": "addItem", "arguments": "[\")" BOLT R"(\",\"Bolt\"]"}])",
     R"("SelectedObject1": ")" BOLT, R"("SelectedObject1": ")" NUT,
     {"arguments: expected", "the event has \"[\\\"" NUT "\\\",\\\"Nut\\\"]\""}},
    {"ScriptThatNeverAnswers", R"("observe": ["scripts"],)",
     R"([{"do": "cso", "objects": ["Bolt"]}, {"do": "start", "header": "NE"},
       {"do": "page", "call": "omdDefineOperation", "args": ["NewEvolution", {"neverAnswer": true}]},
       {"do": "page", "call": "userConfirmOperation", "args": ["NewEvolution", 1000]},
       {"expect": "page.run", "script": "executeWebActionSync(\"NewEvolution\");"},
       {"expectNo": "page.script", "script": {"contains": "executeWebActionSync"}}])",
     R"({"neverAnswer": true})", R"({"result": {}})", {"step 6: expectation not met: expected no page.script", "but 1 came"}},

    // --- the host's settings --------------------------------------------------------------------
    {"Workbench", R"("workbench": "DesignWorkbench",)",
     "[" START_CM_BOLT R"(, {"expect": "panel.url", "url": {"contains": "widgetoption_client_app_name=DesignWorkbench"}}])",
     R"("workbench": "DesignWorkbench",)", "", {"step 2: expectation not met", "widgetoption_client_app_name=PLMWorkbench"}},
    {"FailureForOneObject", "",
     R"([{"do": "failure", "operation": "GetPLMIDFromPhysicalID", "object": "Nut", "status": "E_FAIL"},
       )" START_CM_BOLT R"(, {"expectNo": "server.request", "service": "GetPLMIDFromPhysicalID", "status": "0x80004005"},
       {"expect": "page.script", "script": {"contains": "addItem("}}])",
     R"("object": "Nut")", R"("object": "Bolt")", {"step 3: expectation not met: expected no server.request"}},
    {"ObjectWithoutTheBrowserInterface",
     R"("world": {"objects": [{"name": "Bolt", "id": ")" BOLT R"(", "kind": "reference", "operations": [1, 10],
        "browserObject": false, "menu": [{"starter": "Properties", "header": "A"}]}], "connections": [)" SERVER R"(]},)",
     "[" START_CM_BOLT R"(, {"do": "page", "call": "userOpenContextMenu", "args": [")" BOLT R"("]},
       {"expect": "page.script", "script": {"contains": "SetCtxMenu({\"status\":\"success\",\"actions\":[{\"id\":\"\""}}])",
     R"("browserObject": false)", R"("browserObject": true)", {"step 3: expectation not met"}},
    {"TextOfHasBeenModified",
     R"("world": {"objects": [{"name": "Washer", "id": "B0170000000000000000000000000005", "kind": "reference",
        "modified": true, "operations": [1, 10]}], "connections": [)" SERVER R"(], "modifiedText": "Washer: 2 changes"},)",
     R"([{"do": "cso", "objects": ["Washer"]}, {"do": "start", "header": "NE"},
       {"expect": "trace", "text": "HasBeenModified => Washer: 2 changes\n"}])",
     R"("modifiedText": "Washer: 2 changes")", R"("modifiedText": null)",
     {"step 3: expectation not met", "the event has \"HasBeenModified => \\n\""}},
    {"PageThatDoesNotAnnounceItself", R"("pageAnnounces": false,)",
     "[" START_CM_BOLT R"(, {"expect": "page.loaded"}, {"expectNo": "page.message", "text": "pageLoaded"},
       {"expectNo": "page.script", "script": {"contains": "addItem("}}])",
     R"("pageAnnounces": false)", R"("pageAnnounces": true)", {"step 3: expectation not met: expected no page.message"}},
    {"UserChoiceBesideTheCurrentSelection", R"("agentTakesSelection": false,)",
     R"([{"do": "cso", "objects": ["Bolt"]}, {"do": "start", "header": "CM"}, {"expectNo": "panel.create"},
       {"do": "select", "objects": ["Nut"]}, {"expect": "panel.create"}])",
     R"("agentTakesSelection": false)", R"("agentTakesSelection": true)",
     {"step 3: expectation not met: expected no panel.create"}},
    {"EmptyAcquiredSelection", "",
     R"([{"do": "start", "header": "CM"}, {"do": "select", "objects": []}, {"expect": "panel.create", "after": {"step": 2}}])",
     R"({"do": "select", "objects": []})", R"({"do": "note", "text": "no choice"})",
     {"step 3: expectation not met: expected panel.create after step 2"}},
    {"SelectionNobodyWaitsFor", "",
     R"([{"do": "select", "objects": ["Bolt"]}, {"expect": "selection.ignored", "objects": ["Bolt"]}])",
     R"([{"do": "select")", R"([{"do": "start", "header": "CM"}, {"do": "select")",
     {"step 3: expectation not met: expected selection.ignored objects=[\"Bolt\"]"}},

    // --- deliveries -------------------------------------------------------------------------
    {"TextInTheOtherEventKind", "",
     "[" START_CM_BOLT R"(, {"do": "deliver", "event": "JSMessage", "texts": ["setNewDialogTitle={\"data\":{\"newTitle\":\"Other\"}}"]},
       {"expect": "panel.event", "event": "JSMessage"}, {"expectNo": "panel.title", "title": "Other"}])",
     R"("event": "JSMessage", "texts")", R"("event": "JavaScriptNotification", "texts")",
     {"step 3: expectation not met: expected panel.event event=\"JSMessage\""}},
    {"OtherItemShapes", "",
     "[" START_CM_BOLT R"(, {"do": "deliver", "event": "JavaScriptNotification", "items": [null, 5]},
       {"expect": "panel.event", "items": ["null", "integer:5"]}, {"expectNo": "check", "after": "start"}])",
     "[null, 5]", "[null, 6]", {"items: expected [\"null\",\"integer:5\"], the event has \"null,integer:6\""}},
    {"NavigationEvent", "",
     "[" START_CM_BOLT R"(, {"do": "deliver", "event": "NavigationCompleteNotification", "items": ["https://elsewhere.example.com/"]},
       {"expect": "panel.event", "event": "NavigationCompleteNotification", "items": ["text:https://elsewhere.example.com/"]}])",
     "elsewhere.example.com/\"]}", "other.example.com/\"]}", {"step 3: expectation not met"}},
    {"TextsBeforeTheDelayedDestruction", "",
     "[" START_CM_BOLT R"(, {"do": "deliver", "event": "JavaScriptNotification",
        "texts": ["ClosePanel=", "setNewDialogTitle={\"data\":{\"newTitle\":\"Late\"}}"]},
       {"expect": "panel.title", "title": "Late"}, {"expect": "panel.delete"}])",
     R"("texts": ["ClosePanel=", )", R"("texts": ["ClosePanel="]}, {"do": "deliver", "event": "JavaScriptNotification", "texts": [)",
     {"step 4: expectation not met: expected panel.title title=\"Late\""}},
    {"TextToAPanelGone", "",
     "[" START_CM_BOLT R"(, {"do": "page", "call": "userClose"}, {"do": "page", "post": "pageLoaded"},
       {"expect": "page.dropped", "panel": "ChangeMaturityCmd", "text": "pageLoaded"}])",
     R"({"do": "page", "call": "userClose"}, )", "", {"step 3: expectation not met: expected page.dropped"}},
};

class ScenarioEffect : public ::testing::TestWithParam<EffectCase> {
 protected:
  void SetUp() override {
    // Set before each row, because the scenarios run in this process and use the installation set
    // here.
    ZelSetHostInstallation(ZelHostDefaultInstallation());
    ZelSetTraceEcho(false);
  }
  void TearDown() override { ZelSetTraceEcho(true); }
};

// The parts world, unless the row gives a world of its own.
std::string EffectScenario(const EffectCase& c) {
  const std::string top = c.top;
  // The key is searched with its quotes, so a row's own world member is found and the parts world
  // is not added beside it as a second one.
  const std::string world = top.find("\"world\"") == std::string::npos ? R"("world": "worlds/parts.json", )" : "";
  // For the Workbench row this gives the workbench member, the parts world, the headers and then
  // the steps. Starting from a std::string makes the additions that follow join texts rather than
  // pointers.
  return "{" + top + " " + world + kHeaders + R"(, "steps": )" + c.steps + "}";
}

ZelHostRunResult PlayText(const std::string& text) {
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  // A scenario that cannot be read comes back as ZelHostExitBad with the reader's message,
  // distinct from the ZelHostExitFailed of an expectation that is not met. The file name serves as
  // a label here, since the text is passed directly; the folder is where the relative
  // worlds/parts.json is found.
  if (!ZelHostReadScenario(text, "effect.json", kDir, scenario, error)) return {ZelHostExitBad, error.Text(), 0};
  ZelHostTranscript transcript;
  return ZelHostRunScenario(scenario, transcript);
}

// The second run shows that the expectation really depends on the effect: one that held whatever
// happened would pass the first run and be caught by the second.
TEST_P(ScenarioEffect, HoldsAndFailsWhenTheEffectChanges) {
  const EffectCase& c = GetParam();
  const std::string text = EffectScenario(c);
  const ZelHostRunResult held = PlayText(text);
  EXPECT_EQ(held.status, ZelHostExitOk) << held.message;

  std::string changed = text;
  const auto at = changed.find(c.from);
  // Stops a row whose text was edited without its replacement; the replace below needs a valid
  // position.
  ASSERT_NE(at, std::string::npos) << c.from;
  changed.replace(at, std::string(c.from).size(), c.to);
  const ZelHostRunResult failed = PlayText(changed);
  // The status must be exactly failed. A replacement that merely broke the scenario would give the
  // bad status and not count as the effect being noticed.
  EXPECT_EQ(failed.status, ZelHostExitFailed) << failed.message;
  for (const char* piece : c.failure) EXPECT_NE(failed.message.find(piece), std::string::npos) << failed.message;
}

// The names follow GoogleTest's rule for parameter names: unique, and without spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Effects, ScenarioEffect, ::testing::ValuesIn(kEffectCases),
                         [](const ::testing::TestParamInfo<EffectCase>& row) { return std::string(row.param.name); });

}  // namespace

namespace {

// Reads from the current position to the end, so a caller that has just written must rewind first.
// It serves temporary files and pipes alike and leaves closing to the caller.
std::string ReadAll(std::FILE* file) {
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

// zelhost's command line on a scenario written to a folder of the test's own; answers the
// status, with standard output and standard error apart.
struct Ran {
  int status = 0;
  std::string out, err;
};

// Gives a test its own folder, named after the test and the process so that tests running in
// parallel stay apart, and runs the command in this process with its two streams captured.
class ZelhostCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    _Dir = ::testing::TempDir() + "/zelhost-effects-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "-" + std::to_string(::getpid());
    // A process id can come round again, so a folder left by an earlier run is emptied before use.
    std::filesystem::remove_all(_Dir);
    std::filesystem::create_directories(_Dir);
  }
  void TearDown() override { std::filesystem::remove_all(_Dir); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = _Dir + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before its path is handed out.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }
  // Puts the program name and the run command in front of the arguments, so callers pass just the
  // scenario and its options.
  Ran Run(std::vector<std::string> args) {
    std::vector<const char*> argv{"zelhost", "run"};
    // The pointers refer to the strings in args, which is this method's own copy and lives until
    // the call has returned.
    for (const auto& a : args) argv.push_back(a.c_str());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Ran ran;
    ran.status = ZelHostMain(static_cast<int>(argv.size()), argv.data(), out, err);
    // A stream that was written must be flushed or repositioned before it is read, and the reading
    // has to begin at its start.
    std::fflush(out);
    std::fflush(err);
    std::rewind(out);
    std::rewind(err);
    ran.out = ReadAll(out);
    ran.err = ReadAll(err);
    std::fclose(out);
    std::fclose(err);
    return ran;
  }

  std::string _Dir;
};

// A scenario whose second page action the page refuses: the run fails there, with a page
// script that failed.
std::string FailingScenario() {
  // The world is named through kDir because the scenario file itself is written to the test's
  // folder. The menu entry is picked without a context menu having been opened, which is what
  // makes the page refuse step 3.
  return std::string(R"({"description": "the page refuses", "world": ")") + kDir + R"(/worlds/parts.json", )" + kHeaders +
         R"(, "steps": [)" START_CM_BOLT R"(, {"expect": "page.script", "script": {"contains": "addItem("}},
           {"do": "page", "call": "userPickMenuEntry", "args": ["Properties"]}]})";
}

// The account shows the traces indented where they were written; with the transcript on
// standard output, standard output carries its JSON Lines and nothing else.
TEST_F(ZelhostCommand, TracesInTheAccountAndTranscriptAloneOnStandardOutput) {
  // The logged text holds a percent sign and %s on purpose: it has to come out unchanged, which it
  // would not if it were used as a format string.
  const std::string scenario = Write("traces.json", std::string(R"({"world": ")") + kDir + R"(/worlds/parts.json", )" +
                                                        kHeaders + R"(, "steps": [)" START_CM_BOLT R"(,
      {"do": "page", "call": "userLog", "args": ["50% done, %s", true]}, {"do": "page", "call": "userClose"}]})");
  const Ran account = Run({scenario});
  ASSERT_EQ(account.status, ZelHostExitOk) << account.err;
  // The message line is followed by the trace it caused, set in by eight spaces and a bar.
  EXPECT_NE(account.out.find("   page -> host      onLogLineToTRAMOXOUTPUT=50% done, %s\n        | 50% done, %s\n"),
            std::string::npos)
      << account.out;
  EXPECT_NE(account.out.find("        |  destroy controller "), std::string::npos) << account.out;

  // A dash as the transcript's name sends it to standard output, and the account then moves to
  // standard error.
  const Ran lines = Run({scenario, "--transcript", "-"});
  ASSERT_EQ(lines.status, ZelHostExitOk) << lines.err;
  ASSERT_FALSE(lines.out.empty());
  std::istringstream in(lines.out);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    ZelHostJson event;
    ZelHostJsonError error;
    // The field is looked up only after the line has parsed. A stray line of the account would
    // fail to parse here and be shown.
    EXPECT_TRUE(ZelHostParseJson(line, event, error) && event.Find("kind")) << "not a transcript line: " << line;
  }
  // Keeps the loop above from passing on a transcript with hardly a line in it.
  EXPECT_GT(count, 10u);
  // In the raw literal \n is a backslash and an n, the way JSON writes the line break inside a
  // string.
  EXPECT_NE(lines.out.find(R"({"kind":"trace","text":"50% done, %s\n"})"), std::string::npos);
  EXPECT_NE(lines.err.find("== 2. in the page"), std::string::npos) << "the account goes to standard error";
}

// A detail that the scenario does not observe cannot be expected: refused when it is read.
TEST(ObservedDetails, ExpectationsOfDetailsNotObservedAreRefusedWithTheirPlace) {
  struct Case {
    const char* text;
    // Part of the error's text, including the place it points to, such as "step 1.parent".
    const char* message;
  };
  // The rows cover an event kind and a single field that need a detail, a misspelt detail answered
  // with a suggestion, an environment variable that clashes with a detail, and two malformed
  // deliveries.
  const Case cases[] = {
      {R"({"steps": [{"expect": "panel.attach"}]})",
       "step 1.expect: \"panel.attach\" events are in the transcript only with \"observe\": [\"panels\"]"},
      {R"({"steps": [{"expect": "box", "parent": "MainWindow"}]})",
       "step 1.parent: \"box\" events carry \"parent\" only with \"observe\": [\"boxes\"]"},
      {R"({"observe": ["file"], "steps": []})", "observe: no detail \"file\" (did you mean \"files\"?)"},
      {R"({"observe": ["files"], "environment": {"KSR_QTV_OUT": "/tmp/"}, "steps": []})",
       "environment.KSR_QTV_OUT: with \"observe\": [\"files\"] the simulator sets it"},
      {R"({"steps": [{"do": "deliver", "event": "JSMessage"}]})", "step 1: a deliver step has either \"texts\""},
      {R"({"steps": [{"do": "deliver", "event": "JSMessage", "items": [{"bytes": "x"}]}]})",
       "step 1.items: an item is a text, {\"binary\": text}, an integer or null"},
  };
  for (const Case& c : cases) {
    // A fresh scenario and error for each row, so that nothing from the row before can satisfy the
    // check.
    ZelHostScenario scenario;
    ZelHostScenarioError error;
    EXPECT_FALSE(ZelHostReadScenario(c.text, "observe.json", ".", scenario, error)) << c.text;
    EXPECT_NE(error.Text().find(c.message), std::string::npos) << error.Text();
  }
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  // The counterpart of the first row: the same expectation is accepted once "all" is observed, so
  // the refusal came from the missing detail and not from the event's name.
  EXPECT_TRUE(ZelHostReadScenario(R"({"observe": ["all"], "steps": [{"expect": "panel.attach"}]})", "all.json", ".", scenario, error))
      << error.Text();
}

// The browser zelhost's Chromium engine uses, or none.
std::string Chromium() {
  const char* given = std::getenv("ZEL_CHROMIUM");
  // A variable that is set but empty counts as not set. One that names an unusable file does not
  // fall back to the default path: the answer is then empty and the browser part is skipped.
  const std::string path = given && *given ? given : "/usr/lib/chromium/chromium";
  return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// Runs headless Chromium on the page with these options; answers its standard output.
std::string Browse(const std::string& chromium, const std::string& profile, const std::string& options,
                   const std::string& page) {
  // The quotes keep paths with spaces in one piece. As root, Chromium refuses to start with its
  // sandbox, hence the extra option for user id 0. Its messages on standard error are dropped, so
  // the output is what the options ask for.
  std::string command = "'" + chromium + "' --headless --disable-gpu --no-first-run --hide-scrollbars --user-data-dir='" +
                        profile + "' " + (::geteuid() == 0 ? "--no-sandbox " : "") + options + " 'file://" + page +
                        "' 2>/dev/null";
  std::string output;
  // If the shell cannot be started the output stays empty, which the caller sees as a page without
  // a body.
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    // Read to the end before closing: pclose waits for the browser, which could block on a full
    // pipe that nobody empties.
    output = ReadAll(pipe);
    ::pclose(pipe);
  }
  return output;
}

// The folder of this test program (the build folder): where the report's screenshot is kept.
std::string BuildFolder() {
  // The link leads to the running program on Linux. If it cannot be read, the error code form
  // avoids an exception and the temporary folder is used instead.
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? ::testing::TempDir() : self.parent_path().string();
}

// The report of a failing run, as a browser shows it: the five lanes, a row per event, the
// failure where it happened and the page's failed script marked, and no error of the page's
// own script. Its screenshot is kept beside the test program (zelhost-report.png).
TEST_F(ZelhostCommand, ReportOfAFailingRunShowsTheFailureInABrowser) {
  const std::string scenario = Write("refused.json", FailingScenario());
  const std::string report = _Dir + "/report.html";
  ZelSetTraceEcho(false);
  // The run is expected to fail, and the report must be written all the same.
  const Ran ran = Run({scenario, "--report", report, "--quiet"});
  ZelSetTraceEcho(true);
  ASSERT_EQ(ran.status, ZelHostExitFailed) << ran.err;
  std::ifstream in(report, std::ios::binary);
  std::ostringstream html;
  html << in.rdbuf();
  ASSERT_NE(html.str().find("<!DOCTYPE html>"), std::string::npos);
  // Self-contained: nothing is fetched from elsewhere.
  EXPECT_EQ(html.str().find(" src="), std::string::npos);
  // Together with the src check this covers scripts, images and style sheets taken from elsewhere.
  EXPECT_EQ(html.str().find("<link"), std::string::npos);

  const std::string chromium = Chromium();
  // The skip comes after the checks that need no browser, so those hold on machines without one
  // too.
  if (chromium.empty()) GTEST_SKIP() << "no Chromium (the Debian package chromium, or ZEL_CHROMIUM)";
  // Chromium prints the document as it stands after its scripts have run, so the marks set by the
  // report's own script are in this text.
  const std::string dom = Browse(chromium, _Dir + "/profile", "--dump-dom", report);
  ASSERT_NE(dom.find("<body"), std::string::npos) << "Chromium showed nothing: " << dom.substr(0, 400);
  // Cuts out the opening body tag, from "<body" up to its closing bracket, so that data-error is
  // looked for among its attributes and not in the texts of the report.
  const std::string body = dom.substr(dom.find("<body"), dom.find('>', dom.find("<body")) - dom.find("<body"));
  EXPECT_EQ(body.find("data-error"), std::string::npos) << "the page's script failed: " << body;
  const auto ready = dom.find("<body data-ready=\"");
  ASSERT_NE(ready, std::string::npos) << "the page's script did not run to its end";
  // 18 is the length of the text searched for, <body data-ready=" with its quote, so the number
  // begins right there. For <body data-ready="42"> stoi reads 42 and stops at the closing quote.
  EXPECT_GT(std::stoi(dom.substr(ready + 18)), 10);
  for (const char* lane : {">User<", ">Host<", ">Module<", ">Page<", ">PLM server<"})
    EXPECT_NE(dom.find(lane), std::string::npos) << lane;
  EXPECT_NE(dom.find("class=\"run failed\""), std::string::npos);
  EXPECT_NE(dom.find("class=\"expectation failed\">" ), std::string::npos);
  // The page's own error must reach the report, with the number of the step that failed.
  EXPECT_NE(dom.find("step 3: the page could not do it: Error: no context menu is open"), std::string::npos);
  EXPECT_NE(dom.find("class=\"event k-page_script trouble\""), std::string::npos) << "the refused script is marked";
  // A mark of its own, apart from the one on the script: the script is where the page went wrong,
  // the step is where the run ended.
  EXPECT_NE(dom.find("class=\"event k-step failing\""), std::string::npos) << "the failing step is marked";
  EXPECT_NE(dom.find("== 2. expected page.script"), std::string::npos) << "the expectation where it was met";
  EXPECT_NE(dom.find("data-kind=\"page.message\""), std::string::npos);
  EXPECT_NE(dom.find("<th>script</th>"), std::string::npos) << "each event with its fields";

  const std::string screenshot = BuildFolder() + "/zelhost-report.png";
  // A picture from an earlier run would otherwise satisfy the size check even if no new one was
  // written.
  std::filesystem::remove(screenshot);
  // The output is of no interest here: the result is the file, kept outside the test's folder
  // because TearDown deletes that folder.
  Browse(chromium, _Dir + "/profile", "--window-size=1400,1600 --screenshot='" + screenshot + "'", report);
  // The size is asked for only if the file exists, since file_size throws for a missing one; a
  // missing picture counts as 0 bytes and fails.
  EXPECT_GT(std::filesystem::exists(screenshot) ? std::filesystem::file_size(screenshot) : 0u, 10000u) << screenshot;
}

}  // namespace
