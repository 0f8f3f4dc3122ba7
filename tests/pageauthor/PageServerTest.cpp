// A page that talks to its PLM server, as a widget author tests it: the scenario gives the page
// server its routes (inline, or a route file, or `--routes`) or a HAR file written by hand in
// the format browsers export (the scenario's "har", or `--har`), on both engines. The page gets
// the answers; the transcript, the account and the report show the traffic between the page
// and the PLM server.
#include "PageAuthorFixture.h"

namespace pageauthor {
namespace {

// An ES5 page for both engines: `ask` sends a request below the server's base (the page is
// at /plm/webapps/OMDBaseLifeCycleWintop/) and writes what came back in a log line.
const char* kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Asks</title></head>
<body>
<script>
function InitMap(serverUrl) {}
function addItem(physicalId, name) {}
function addItems(entries) {}
function ask(method, path, body) {
  var request = new XMLHttpRequest();
  request.open(method, '../..' + path);
  request.onload = function () {
    zelHost.postMessage('onLogLineToTRAMOXOUTPUT=' + method + ' ' + path + ' ' + request.status + ' ' + request.responseText);
  };
  request.send(body);
}
window.addEventListener('load', function () { zelHost.postMessage('pageLoaded'); });
</script>
</body></html>
)";

const char* kRoutes = R"({"routes": [
  {"method": "GET", "path": "/resources/parts", "status": 200, "json": {"parts": ["Bolt", "Nut"]}}
]})";

// A HAR 1.2 log as a browser's developer tools export it: the creator, the page, and entries
// with their timings, headers and cookies, most of which the replay does not need.
const char* kHar = R"({
  "log": {
    "version": "1.2",
    "creator": {"name": "A browser", "version": "120.0"},
    "pages": [{"startedDateTime": "2027-01-04T10:00:00.000Z", "id": "page_1", "title": "Asks",
               "pageTimings": {"onContentLoad": 120, "onLoad": 180}}],
    "entries": [
      {
        "pageref": "page_1",
        "startedDateTime": "2027-01-04T10:00:01.000Z",
        "time": 42.5,
        "request": {
          "method": "GET",
          "url": "https://plm.example.com:443/plm/resources/parts",
          "httpVersion": "HTTP/1.1",
          "cookies": [],
          "headers": [{"name": "Accept", "value": "*/*"}],
          "queryString": [],
          "headersSize": -1,
          "bodySize": 0
        },
        "response": {
          "status": 200,
          "statusText": "OK",
          "httpVersion": "HTTP/1.1",
          "cookies": [],
          "headers": [{"name": "Content-Type", "value": "application/json"}],
          "content": {"size": 26, "mimeType": "application/json", "text": "{\"parts\":[\"Screw\",\"Pin\"]}"},
          "redirectURL": "",
          "headersSize": -1,
          "bodySize": 26
        },
        "cache": {},
        "timings": {"blocked": 1, "dns": -1, "connect": -1, "send": 0.5, "wait": 40, "receive": 1, "ssl": -1}
      }
    ]
  }
})";

// Where the scenario's page server comes from.
enum class Source { InlineRoutes, RouteFile, RoutesOption, HarMember, HarOption };

std::string Scenario(Source source) {
  std::string server;
  if (source == Source::InlineRoutes) server = "\n  \"server\": " + std::string(kRoutes) + ",";
  if (source == Source::RouteFile) server = "\n  \"server\": \"routes.json\",";
  if (source == Source::HarMember) server = "\n  \"har\": \"recorded.har\",";
  const bool fromHar = source == Source::HarMember || source == Source::HarOption;
  const std::string parts = fromHar ? R"({\"parts\":[\"Screw\",\"Pin\"]})" : R"({\"parts\":[\"Bolt\",\"Nut\"]})";
  return R"({
  "description": "A page that reads its parts from its PLM server",
  "world": ")" + kWorld + R"(",
  "webroot": "site",
  "arguments": { "Url": "https://plm.example.com:443/plm" },)" +
         server + "\n" + kMaturityStart + R"(,
    { "expect": "page.message", "text": "pageLoaded" },
    { "do": "page", "call": "ask", "args": ["GET", "/resources/parts"] },
    { "expect": "http.request", "method": "GET", "path": "/resources/parts", "query": "", "body": "" },
    { "expect": "http.response", "status": 200, "source": ")" +
         (fromHar ? "har" : "route") + R"(" },
    { "expect": "trace", "text": "GET /resources/parts 200 )" + parts + R"(\n" },
    { "do": "page", "call": "ask", "args": ["POST", "/resources/nothing-here", "{\"a\":1}"] },
    { "expect": "http.request", "method": "POST", "path": "/resources/nothing-here", "body": "{\"a\":1}" },
    { "expect": "http.response", "status": 404, "source": "unmatched" },
    { "expectNo": "session.stale" }
  ]
}
)";
}

struct ServedCase {
  const char* name;
  const char* engine;
  Source source;
};

class Served : public AuthorTest, public ::testing::WithParamInterface<ServedCase> {};

TEST_P(Served, ThePageGetsItsAnswersAndTheAccountShowsTheTraffic) {
  const ServedCase& c = GetParam();
  NeedEngine(c.engine);
  if (IsSkipped()) return;
  WriteFile(Path("site/" + kPanelPage), kPage);
  WriteFile(Path("routes.json"), kRoutes);
  WriteFile(Path("recorded.har"), kHar);
  WriteFile(Path("page.json"), Scenario(c.source));
  std::vector<std::string> args{"run", Path("page.json"), "--engine", c.engine, "--report", Path("report.html")};
  if (c.source == Source::RoutesOption) args.insert(args.end(), {"--routes", Path("routes.json")});
  if (c.source == Source::HarOption) args.insert(args.end(), {"--har", Path("recorded.har")});
  const Answer answer = Zelhost(args);
  ASSERT_EQ(answer.status, 0) << answer.out << answer.err;
  // The account: the page's requests and their answers, as the page and the server see them.
  EXPECT_NE(answer.out.find("page -> server    GET /resources/parts\n"), std::string::npos) << answer.out;
  EXPECT_NE(answer.out.find("server -> page    404  (no route, no HAR entry, no API)"), std::string::npos) << answer.out;
  // The report: the request an arrow from the page's lane to the PLM server's (the fourth
  // and fifth lanes), the answer one back.
  const std::string report = ReadFile(Path("report.html"));
  EXPECT_NE(report.find("<span class=\"bar right\" style=\"grid-column:5 / 7\" title=\"http.request\">page -&gt; server"),
            std::string::npos);
  EXPECT_NE(report.find("<span class=\"bar left\" style=\"grid-column:5 / 7\" title=\"http.response\">server -&gt; page"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, Served,
    ::testing::Values(ServedCase{"EmbeddedInlineRoutes", "embedded", Source::InlineRoutes},
                      ServedCase{"EmbeddedRouteFile", "embedded", Source::RouteFile},
                      ServedCase{"EmbeddedRoutesOption", "embedded", Source::RoutesOption},
                      ServedCase{"EmbeddedHar", "embedded", Source::HarMember},
                      ServedCase{"EmbeddedHarOption", "embedded", Source::HarOption},
                      ServedCase{"ChromiumInlineRoutes", "chromium", Source::InlineRoutes},
                      ServedCase{"ChromiumHar", "chromium", Source::HarMember}),
    [](const auto& row) { return std::string(row.param.name); });

// The session's agreement with the server, on the embedded engine. The page changes Bolt on
// the server (a route's effect); then it tells the host, or it does not.
const char* kTellingPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Changes</title></head>
<body>
<script>
function InitMap(serverUrl) {}
function addItem(physicalId, name) {}
function addItems(entries) {}
function change(tell) {
  var request = new XMLHttpRequest();
  request.open('POST', '../../resources/parts/bolt/release');
  request.onload = function () {
    if (!tell) { return; }
    zelHost.postMessage('onMaturityModification=' + JSON.stringify({objectId: [{attributes: [
      {name: 'physicalid', value: 'B0170000000000000000000000000001'}, {name: 'current', value: 'RELEASED'}]}]}));
  };
  request.send('{}');
}
window.addEventListener('load', function () { zelHost.postMessage('pageLoaded'); });
</script>
</body></html>
)";

struct AgreementCase {
  const char* name;
  bool tells;           // the page tells the host what it changed
  const char* after;    // the steps after the change
  int status;
  const char* message;  // in the error output ("" when it passes)
};

const AgreementCase kAgreementCases[] = {
    {"TheHostIsToldAndTheSessionAgrees", true, R"({ "expect": "page.message" }, { "expectNo": "session.stale" })", 0, ""},
    // Found only at the end of the run (no page message was handled after the change).
    {"AnUntoldChangeFailsTheLastExpectNo", false, R"({ "expectNo": "session.stale" })", 1,
     "step 4: expectation not met: expected no session.stale after the previous expectation, but 1 came:\n"
     "    #20 {\"kind\":\"session.stale\",\"object\":\"Bolt\",\"attribute\":\"current\",\"server\":\"RELEASED\","
     "\"session\":\"IN_WORK\",\"at\":\"end\"}"},
    {"AnExpectNoBeforeLaterStepsLooksToTheEnd", false,
     R"({ "expectNo": "session.stale" }, { "do": "note", "text": "the user waits" })", 1,
     "step 4: expectation not met: expected no session.stale after the previous expectation and up to the end of the run, "
     "but 1 came"},
    {"TheEndsDifferenceCanBeExpected", false,
     R"({ "expect": "session.stale", "object": "Bolt", "attribute": "current", "server": "RELEASED", "session": "IN_WORK" })",
     0, ""},
};

class Agreement : public AuthorTest, public ::testing::WithParamInterface<AgreementCase> {};

TEST_P(Agreement, TheEndOfTheRunComparesTheSessionWithTheServer) {
  const AgreementCase& c = GetParam();
  WriteFile(Path("site/" + kPanelPage), kTellingPage);
  WriteFile(Path("change.json"), R"({
  "world": ")" + kWorld + R"(",
  "webroot": "site",
  "arguments": { "Url": "https://plm.example.com:443/plm" },
  "server": { "routes": [
    { "method": "POST", "path": "/resources/parts/bolt/release", "status": 200, "json": {},
      "effect": { "set": { "Bolt": { "current": "RELEASED" } } } } ] },
)" + kMaturityStart + R"(,
    { "do": "page", "call": "change", "args": [)" + (c.tells ? "true" : "false") + R"(] },
    { "expect": "http.response", "status": 200, "source": "route" },
    )" + c.after + R"(
  ]
}
)");
  const Answer answer = Zelhost({"run", Path("change.json"), "--engine", "embedded", "--transcript", Path("change.jsonl"),
                                 "--report", Path("change.html")});
  EXPECT_EQ(answer.status, c.status) << answer.out << answer.err;
  EXPECT_NE((answer.out + answer.err).find(c.message), std::string::npos) << answer.out << answer.err;
  const std::string transcript = ReadFile(Path("change.jsonl"));
  EXPECT_EQ(transcript.find("\"kind\":\"session.stale\"") != std::string::npos, !c.tells) << transcript;
  // The account shows the difference as a finding.
  EXPECT_EQ(answer.out.find("STALE SESSION     Bolt.current: the server has \"RELEASED\", the session \"IN_WORK\" (end)") !=
                std::string::npos,
            !c.tells)
      << answer.out;
  // The report marks it as trouble.
  EXPECT_EQ(ReadFile(Path("change.html")).find("<details class=\"event k-session_stale trouble\"") != std::string::npos,
            !c.tells);
}

INSTANTIATE_TEST_SUITE_P(Ends, Agreement, ::testing::ValuesIn(kAgreementCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace pageauthor
