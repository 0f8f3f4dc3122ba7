// What a scenario can observe and set beyond the common transcript: each row is a small
// scenario against the module and the parts world that holds as written, and fails with its
// message once the effect it observes is changed (`from` replaced by `to`, once): the
// transcript's details ("observe"), the host's settings and the deliveries a scenario plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZelHostControls.h"
#include "ZelHostMain.h"
#include "ZelHostRunner.h"
#include "ZelHostScenario.h"
#include "ZelHostTranscript.h"

namespace {

const std::string kDir = std::string(ZEL_TEST_DATA) + "/scenarios";

// A change-maturity widget (CM), a new-evolution web-in-win (NE) with its follow-ups, and a
// recording header (A).
const char* kHeaders = R"("headers": [
  {"id": "CM", "class": "widget", "widget": "ENOLCMG_AP", "operation": 1, "name": "ZelPLMChangeMaturityWidgetCmd",
   "panel": "ChangeMaturity", "lifecycle": 1},
  {"id": "NE", "class": "webInWin", "widget": "ENOEVO_AP", "operation": 10, "name": "ZelPLMNewEvolutionCmd",
   "panel": "NewEvolution", "operationName": "NewEvolution", "success": "Done", "failure": "Failed"},
  {"id": "Done", "class": "recording"}, {"id": "Failed", "class": "recording"}, {"id": "A", "class": "recording"}])";

struct EffectCase {
  const char* name;
  const char* top;    // members of the scenario besides world, headers and steps ("" for none)
  const char* steps;  // the "steps" array
  const char* from;
  const char* to;
  std::vector<const char*> failure;  // in the failure's message
};

#define BOLT "B0170000000000000000000000000001"
#define NUT "B0170000000000000000000000000002"
#define START_CM_BOLT R"({"do": "start", "header": "CM", "arguments": {"SelectedObject1": ")" BOLT R"("}})"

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
    {"ObjectWithoutTheBrowserInterface", "",
     "[" START_CM_BOLT R"(, {"do": "page", "call": "userOpenContextMenu", "args": [")" BOLT R"("]},
       {"expect": "page.script", "script": {"contains": "SetCtxMenu({\"status\":\"success\",\"actions\":[{\"id\":\"\""}}])",
     R"("browserObject": false)", R"("browserObject": true)", {"step 3: expectation not met"}},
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
    ZelSetHostInstallation(ZelHostDefaultInstallation());
    ZelSetTraceEcho(false);
  }
  void TearDown() override { ZelSetTraceEcho(true); }
};

std::string EffectScenario(const EffectCase& c) {
  // The browser interface row states its world inline: Bolt without the interface, or with it.
  const std::string world = std::string(c.name) == "ObjectWithoutTheBrowserInterface"
                                ? R"({"objects": [{"name": "Bolt", "id": ")" BOLT R"(", "kind": "reference", "operations": [1, 10],
                                      "browserObject": false, "menu": [{"starter": "Properties", "header": "A"}]}],
                                      "connections": [{"parameters": {"ENV_SERVERPROTOCOL": "https", "ENV_SERVERNAME": "plm",
                                      "ENV_SERVERPORT": "443", "ENV_URI": "e"}}]})"
                                : R"("worlds/parts.json")";
  return std::string("{") + c.top + R"( "world": )" + world + ", " + kHeaders + R"(, "steps": )" + c.steps + "}";
}

ZelHostRunResult PlayText(const std::string& text) {
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  if (!ZelHostReadScenario(text, "effect.json", kDir, scenario, error)) return {ZelHostExitBad, error.Text(), 0};
  ZelHostTranscript transcript;
  return ZelHostRunScenario(scenario, transcript);
}

TEST_P(ScenarioEffect, HoldsAndFailsWhenTheEffectChanges) {
  const EffectCase& c = GetParam();
  const std::string text = EffectScenario(c);
  const ZelHostRunResult held = PlayText(text);
  EXPECT_EQ(held.status, ZelHostExitOk) << held.message;

  std::string changed = text;
  const auto at = changed.find(c.from);
  ASSERT_NE(at, std::string::npos) << c.from;
  changed.replace(at, std::string(c.from).size(), c.to);
  const ZelHostRunResult failed = PlayText(changed);
  EXPECT_EQ(failed.status, ZelHostExitFailed) << failed.message;
  for (const char* piece : c.failure) EXPECT_NE(failed.message.find(piece), std::string::npos) << failed.message;
}

INSTANTIATE_TEST_SUITE_P(Effects, ScenarioEffect, ::testing::ValuesIn(kEffectCases),
                         [](const ::testing::TestParamInfo<EffectCase>& row) { return std::string(row.param.name); });

}  // namespace
