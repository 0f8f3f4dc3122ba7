// The built-in demo of zelhost: a change-maturity command on two parts, then a new evolution
// (web-in-win) confirmed with the page's OK button. The world is inline, so the demo needs
// nothing but the build.
#include "ZelHostMain.h"

// The text returned here is a complete scenario in which world, headers and steps refer to each
// other by id, so an id changed in one place must be changed in the others. Its steps run in order
// and pair each user or page action with the events expected from it: first a maturity change on
// Bolt and Nut, then a new evolution. The "created" map of the second part leads from Bolt, ending
// in 01, to Bolt.B, ending in 11, which the world declares as not loaded. The string is a literal
// with static lifetime, so callers must not free it.
const char* ZelHostDemoScenario() {
  return R"json({
  "description": "zelhost demo: change the maturity of two parts, then make a new evolution of them.",
  "world": {
    "objects": [
      {"name": "Bolt", "id": "B0170000000000000000000000000001", "alias": "Bolt", "kind": "reference",
       "attributes": {"current": "IN_WORK", "cestamp": "CE.B1"}, "operations": [1, 2, 5, 10]},
      {"name": "Nut", "id": "B0170000000000000000000000000002", "alias": "Nut", "kind": "reference",
       "attributes": {"current": "IN_WORK", "cestamp": "CE.N1"}, "operations": [1, 2, 5, 10]},
      {"name": "Bolt.B", "id": "B0170000000000000000000000000011", "alias": "Bolt.B", "kind": "reference", "loaded": false},
      {"name": "Nut.B", "id": "B0170000000000000000000000000012", "alias": "Nut.B", "kind": "reference", "loaded": false},
      {"name": "CA1", "id": "CA000000000000000000000000000001", "alias": "Change Action 1"}
    ],
    "changeActions": {"multiChange": false, "current": "CA1"},
    "securityContext": "Designer.Company.Standard",
    "connections": [
      {"repository": "", "state": 0,
       "parameters": {"ENV_SERVERPROTOCOL": "https", "ENV_SERVERNAME": "plm.example.com", "ENV_SERVERPORT": "443",
                      "ENV_URI": "enovia"}}
    ],
    "results": {"message": "2 objects created"}
  },
  "arguments": { "Url": "https://plm.example.com:443/enovia" },
  "catalog": [ { "catalog": "ZelPLMEvolution", "key": "NewEvolutionResults", "text": "New evolutions" } ],
  "headers": [
    { "id": "ZelPLMChangeMaturityWidgetCmdHdr", "class": "widget", "widget": "ENOLCMG_AP", "operation": 1,
      "name": "ZelPLMChangeMaturityWidgetCmd", "panel": "ChangeMaturity", "lifecycle": 1 },
    { "id": "NewEvolutionHdr", "class": "webInWin", "widget": "ENOEVO_AP", "operation": 10,
      "name": "ZelPLMNewEvolutionCmd", "panel": "NewEvolution", "operationName": "NewEvolution",
      "success": "ZelPLMEvolutionDoneHdr", "failure": "ZelPLMEvolutionFailedHdr" },
    { "id": "ZelPLMEvolutionDoneHdr", "class": "recording" },
    { "id": "ZelPLMEvolutionFailedHdr", "class": "recording" }
  ],
  "steps": [
    { "do": "note", "text": "Change maturity: the user starts the command on Bolt and Nut" },
    { "do": "start", "header": "ZelPLMChangeMaturityWidgetCmdHdr",
      "arguments": { "SelectedObject1": "B0170000000000000000000000000001",
                     "SelectedObject2": "B0170000000000000000000000000002" } },
    { "expect": "panel.url" },
    { "expect": "page.script", "script": { "contains": "addItems(" } },
    { "do": "page", "call": "userChangeMaturity", "args": [null, "RELEASED"] },
    { "expect": "session.update", "call": { "contains": "Apply" } },
    { "do": "page", "call": "userClose" },
    { "expect": "panel.delete" },
    { "do": "note", "text": "New evolution: the user selects Bolt and Nut and starts the web-in-win command" },
    { "do": "cso", "objects": ["Bolt", "Nut"] },
    { "do": "start", "header": "NewEvolutionHdr" },
    { "expect": "page.script", "script": { "contains": "addItems(" } },
    { "do": "page", "call": "omdDefineOperation", "args": ["NewEvolution", {
        "created": { "B0170000000000000000000000000001": "B0170000000000000000000000000011",
                     "B0170000000000000000000000000002": "B0170000000000000000000000000012" },
        "messageToDisplay": "2 new evolutions", "andClose": true }] },
    { "do": "page", "call": "userConfirmOperation", "args": ["NewEvolution", 5000] },
    { "expect": "results.window" },
    { "expect": "command.start", "header": "ZelPLMEvolutionDoneHdr" },
    { "expect": "panel.delete" }
  ]
})json";
}
