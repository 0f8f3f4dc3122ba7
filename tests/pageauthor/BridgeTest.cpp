// The bridge as an author's library: a page of its own that includes omdHostBridge.js, serves
// the host's calls with omdBridge.serve, announces itself and posts with omdBridge.post,
// runs a whole web-in-win operation on both engines and follows the protocol.
#include "PageAuthorFixture.h"

namespace pageauthor {
namespace {

// The handlers are registered while the page is parsed and announce() waits for the load event, so
// they are in place before the page announces itself. The operation handler returns a bare object
// with a then method rather than a result, so the bridge has to wait 200 ms for the value, well
// inside the 5000 ms that authorConfirm asks for. With ExecuteSync 'Evolve' the name comes in as
// "Evolve" and the message becomes "Evolve 50% done".
const char* kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Bridge</title></head>
<body>
<script src="omdHostBridge.js"></script>
<script>
var shown = [];
omdBridge.serve({
  items: function (list) {
    shown = [];
    for (var i = 0; i < list.length; i++) { shown.push(list[i].name + '=' + list[i].physicalId); }
    omdBridge.post('onLogLineToTRAMOXOUTPUT', 'items: ' + shown.join(' '));
  },
  serverUrl: function (url) { omdBridge.post('onLogLineToTRAMOXOUTPUT', 'server: ' + url); },
  actionDone: function (name) { omdBridge.post('onLogLineToTRAMOXOUTPUT', 'done: ' + name); },
  operation: function (name) {
    var result = { created: [{ physicalid: 'B0170000000000000000000000000011', sourceObjectId: 'B0170000000000000000000000000001' }],
                   messageToDisplay: name + ' 50% done', andClose: true };
    // Answered later, as a page that asks its server first would.
    return { then: function (resolve) { setTimeout(function () { resolve(result); }, 200); } };
  }
});
function authorConfirm() {
  omdBridge.post('dispatchWinAction', { action: 'WebToWinAction_OnOKButton', data: { ExecuteSync: 'Evolve', timeout: 5000 }, onDone: 'afterEvolve' });
}
window.addEventListener('load', function () { omdBridge.announce(); });
</script>
</body></html>
)";

// Its expectations repeat literals of kPage: the log prefixes, the created id and the message
// text, so a change to one needs the same change here. The selected Bolt and Nut must come back as
// name=physicalId pairs joined by one space. kWorld is spliced between two raw strings straight
// into a JSON string, unescaped.
std::string Scenario() {
  return R"({
  "world": ")" + kWorld + R"(",
  "arguments": { "Url": "https://plm.example.com:443/plm" },
  "webroot": "site",
  "protocolCheck": true,
  "headers": [
    { "id": "NewEvolutionHdr", "class": "webInWin", "widget": "LCM_EVOLUTION", "operation": 10,
      "name": "ZelPLMNewEvolutionCmd", "panel": "NewEvolution", "operationName": "NewEvolution",
      "success": "DoneHdr", "failure": "FailedHdr" },
    { "id": "DoneHdr", "class": "recording" },
    { "id": "FailedHdr", "class": "recording" }
  ],
  "steps": [
    { "do": "cso", "objects": ["Bolt", "Nut"] },
    { "do": "start", "header": "NewEvolutionHdr" },
    { "expect": "trace", "text": "server: https://plm.example.com:443/plm\n" },
    { "expect": "trace", "text": "items: Bolt=B0170000000000000000000000000001 Nut=B0170000000000000000000000000002\n" },
    { "do": "page", "call": "authorConfirm" },
    { "expect": "page.script", "script": "executeWebActionSync(\"Evolve\");",
      "result": "{\"created\":[{\"physicalid\":\"B0170000000000000000000000000011\",\"sourceObjectId\":\"B0170000000000000000000000000001\"}],\"messageToDisplay\":\"Evolve 50% done\",\"andClose\":true}" },
    { "expect": "results.window", "created": ["B0170000000000000000000000000011"] },
    { "expect": "box", "text": { "contains": "Evolve 50% done" } },
    { "expect": "panel.delete", "panel": "NewEvolutionCmd" },
    { "expectNo": "page.protocol", "after": "start" }
  ]
}
)";
}

class Bridge : public AuthorTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Bridge, ServesAnAuthorsPageThroughAWholeOperation) {
  NeedEngine(GetParam());
  // A skip raised inside NeedEngine leaves only that helper, so the test body has to return by
  // itself.
  if (IsSkipped()) return;
  WriteFile(Path("site/") + kPanelPage, kPage);
  // The page loads the script by a relative src, which resolves against the page's own folder
  // under site.
  WriteFile(Path("site/OMDBaseLifeCycleWintop/omdHostBridge.js"),
            ReadFile(kTests + "/../webapps/OMDBaseLifeCycleWintop/omdHostBridge.js"));
  WriteFile(Path("bridge.json"), Scenario());
  // The scenario's expectations are judged by the run itself; the test sees them only through the
  // exit status.
  const Answer answer = Zelhost({"run", Path("bridge.json"), "--engine", GetParam()});
  EXPECT_EQ(answer.status, 0) << answer.err << answer.out;
}

// Without a name generator the rows are numbered: /0 is embedded, /1 is chromium.
INSTANTIATE_TEST_SUITE_P(Engines, Bridge, ::testing::Values("embedded", "chromium"));

}  // namespace
}  // namespace pageauthor
