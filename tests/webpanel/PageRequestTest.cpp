// The page's requests to its PLM server: XMLHttpRequest and fetch of one small page, on both
// engines, reach the page server (its routes set as a scenario sets them) and nothing else;
// the page gets the same answers in both, on the host's virtual clock, and a page gone while
// its request waits gets nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "WebPanelFixture.h"
#include "ZelPageServer.h"

namespace {

constexpr const char* kRoutes = R"({"routes": [
  {"method": "GET", "path": "/resources/items", "status": 200, "json": {"items": ["A", "B"]}},
  {"method": "POST", "path": "/resources/items", "status": 201, "json": {"created": "C"}},
  {"method": "PUT", "path": "/resources/text", "status": 200, "body": "\u00e9\ud83d\ude00 ok"},
  {"method": "OPTIONS", "path": "/resources/items", "status": 204},
  {"method": "GET", "path": "/resources/slow", "status": 200, "json": {"slow": true}, "delayMs": 500}
]})";

struct RequestCase {
  const char* name;
  const char* call;                 // run in requests.html
  std::vector<std::string> said;    // what the page posted, in order
  std::vector<std::string> served;  // "METHOD path?query body -> status body" journaled
};

const std::string kItems = R"({"items":["A","B"]})";

const RequestCase kCases[] = {
    {"XhrGetRelative", "byXhr('GET', '../../resources/items?kind=part&n=2')",
     {"xhr 200 OK application/json " + kItems, "xhr states 1,2,3,4"},
     {"GET /resources/items?kind=part&n=2  -> 200 " + kItems}},
    {"XhrJsonResponse", "byXhr('GET', '/plm/resources/items', undefined, 'json')",
     {"xhr 200 OK application/json " + kItems, "xhr states 1,2,3,4"},
     {"GET /resources/items  -> 200 " + kItems}},
    {"XhrPostJsonBody", "byXhr('POST', '../../resources/items', JSON.stringify({name: 'C', n: 1}))",
     {R"(xhr 201 Created application/json {"created":"C"})", "xhr states 1,2,3,4"},
     {R"(POST /resources/items {"name":"C","n":1} -> 201 {"created":"C"})"}},
    {"FetchGet", "byFetch('GET', 'http://test.local:8080/plm/resources/items', undefined, true)",
     {"fetch 200 true OK application/json " + kItems},
     {"GET /resources/items  -> 200 " + kItems}},
    {"FetchPostJsonBody", "byFetch('post', '../../resources/items', '{\"name\":\"C\"}')",
     {R"(fetch 201 true Created application/json {"created":"C"})"},
     {R"(POST /resources/items {"name":"C"} -> 201 {"created":"C"})"}},
    {"OptionsGoesThroughTheRoutes", "byFetch('OPTIONS', '../../resources/items')",
     {"fetch 204 true No Content null "},
     {"OPTIONS /resources/items  -> 204 "}},
    {"NotFoundByXhr", "byXhr('GET', '../../resources/none')",
     {"xhr 404 Not Found null ", "xhr states 1,2,4"},
     {"GET /resources/none  -> 404 "}},
    {"NotFoundByFetch", "byFetch('DELETE', '../../resources/items')",
     {"fetch 404 false Not Found null "},
     {"DELETE /resources/items  -> 404 "}},
    {"NonAsciiBothWays", "byFetch('PUT', '../../resources/text', '\\u00e9\\ud83d\\ude00 \\u00fc')",
     {"fetch 200 true OK null \u00e9\U0001F600 ok"},
     {"PUT /resources/text \u00e9\U0001F600 \u00fc -> 200 \u00e9\U0001F600 ok"}},
    {"BytesThatAreNotUtf8", "byFetch('POST', '../../resources/items', new Uint8Array([0xff, 0xfe, 0x41]))",
     {R"(fetch 201 true Created application/json {"created":"C"})"},
     // Journaled in the page server's escaped form (docs/page-server.md).
     {"POST /resources/items \\xFF\\xFEA -> 201 {\"created\":\"C\"}"}},
    {"ALongBody", "byFetch('POST', '../../resources/items', new Array(300001).join('x'))",
     {R"(fetch 201 true Created application/json {"created":"C"})"},
     {"POST /resources/items " + std::string(300000, 'x') + R"( -> 201 {"created":"C"})"}},
    {"AnotherOriginByXhrReachesNothing", "byXhr('GET', 'https://elsewhere.test/plm/resources/items')",
     {"xhr error 4 0", "xhr states 1,4"},
     {}},
    {"AnotherOriginByFetchReachesNothing", "byFetch('GET', 'http://test.local:8081/plm/resources/items')",
     {"fetch error TypeError: Failed to fetch"},
     {}},
    {"AWebRootFileIsTheFile", "lengthOf('bytes.txt')", {"codes 41 fffd fffd 42 e9 a"}, {}},
    // The page waits within one run of its code: a delay is not waited for.
    {"SynchronousXhr",
     "byXhrAtOnce('GET', '../../resources/items'); byXhrAtOnce('GET', '../../resources/slow'); "
     "byXhrAtOnce('GET', 'https://elsewhere.test/x')",
     {"sync 4 200 " + kItems, R"(sync 4 200 {"slow":true})", "sync NetworkError"},
     {"GET /resources/items  -> 200 " + kItems, R"(GET /resources/slow  -> 200 {"slow":true})"}},
};

struct EngineCase {
  ZelWebEngine engine;
  const char* name;
};

class PageRequestTest : public WebPanelTest,
                        public ::testing::WithParamInterface<std::tuple<EngineCase, RequestCase>> {
 protected:
  void SetUp() override {
    WebPanelTest::SetUp();
    if (IsSkipped()) return;
    if (Engine() == ZelWebEngine::Chromium) {
      std::string problem;
      if (FAILED(ZelWebCheckChromium(problem))) GTEST_SKIP() << problem;
    }
    ZelWebSetEngine(Engine());
    std::string error;
    ASSERT_EQ(ZelPageServer::SetRoutes(kRoutes, error), S_OK) << error;
  }
  void TearDown() override {
    ZelWebSetEngine(ZelWebEngine::Embedded);
    WebPanelTest::TearDown();
  }
  static ZelWebEngine Engine() { return std::get<0>(GetParam()).engine; }

  // Runs the loop until the page has posted `count` texts: at once in the embedded engine; the
  // browser is given its time (a bound far beyond what it needs).
  void WaitForMessages(std::size_t count) {
    ZelEventLoop::Get().RunUntilIdle();
    for (int i = 0; i < 400 && _Controller->Messages().size() < count && OnChromium(); ++i) {
      ZelWebPumpEngines(25);
      ZelEventLoop::Get().RunUntilIdle();
    }
  }
  // Gives the browser time to do what the page asked, and the loop what is due now.
  void Settle(int rounds = 8) {
    ZelEventLoop::Get().RunUntilIdle();
    for (int i = 0; i < rounds && OnChromium(); ++i) {
      ZelWebPumpEngines(25);
      ZelEventLoop::Get().RunUntilIdle();
    }
  }
  // Pumps until the server has been asked `count` times.
  void WaitForRequests(const ZelJournalRecorder& journal, std::size_t count) {
    ZelEventLoop::Get().RunUntilIdle();
    for (int i = 0; i < 400 && journal.OfKind("http.request").size() < count && OnChromium(); ++i) {
      ZelWebPumpEngines(25);
      ZelEventLoop::Get().RunUntilIdle();
    }
  }
  static std::vector<std::string> Served(const ZelJournalRecorder& journal) {
    std::vector<std::string> served;
    const std::vector<ZelJournalEvent> requests = journal.OfKind("http.request");
    const std::vector<ZelJournalEvent> responses = journal.OfKind("http.response");
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const ZelJournalEvent& q = requests[i];
      std::string line = q.Text("method") + " " + q.Text("path") + (q.Text("query").empty() ? "" : "?" + q.Text("query")) +
                         " " + q.Text("body") + " -> ";
      if (i < responses.size()) line += responses[i].Text("status") + " " + responses[i].Text("body");
      served.push_back(line);
    }
    return served;
  }
};

TEST_P(PageRequestTest, ThePageGetsTheServersAnswerAndTheServerSeesTheRequest) {
  const RequestCase& row = std::get<1>(GetParam());
  ZelICAfrUrlViewer_var viewer = OpenPage("Requests", "requests.html");
  ASSERT_TRUE(viewer);
  ZelJournalRecorder journal;
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString(row.call)), S_OK);
  WaitForMessages(row.said.size());
  Settle();
  EXPECT_EQ(_Controller->Messages(), row.said);
  EXPECT_EQ(Served(journal), row.served);
  EXPECT_TRUE(journal.OfKind("page.error").empty()) << journal.OfKind("page.error")[0].Text("error");
  // A request is sent once the code that made it has returned (a synchronous one at once).
  std::string order;
  for (const ZelJournalEvent& e : journal.Events())
    if ((e.kind == "page.script" || e.kind == "http.request") && order.find(e.kind) == std::string::npos)
      order += (order.empty() ? "" : ",") + e.kind;
  const bool synchronous = std::string(row.name) == "SynchronousXhr";
  EXPECT_EQ(order, row.served.empty() ? "page.script" : synchronous ? "http.request,page.script" : "page.script,http.request");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PageRequestTest,
    ::testing::Combine(::testing::Values(EngineCase{ZelWebEngine::Embedded, "Embedded"},
                                         EngineCase{ZelWebEngine::Chromium, "Chromium"}),
                       ::testing::ValuesIn(kCases)),
    [](const auto& row) {
      return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
    });

class PageRequestClockTest : public PageRequestTest {};

// A delayed answer waits for the host's clock, however long the browser is given meanwhile.
TEST_P(PageRequestClockTest, ADelayedAnswerArrivesWhenTheVirtualClockHasMovedByItsDelay) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Requests", "requests.html");
  ASSERT_TRUE(viewer);
  ZelJournalRecorder journal;
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString("byFetch('GET', '../../resources/slow')")), S_OK);
  WaitForRequests(journal, 1);
  EXPECT_EQ(Served(journal), (std::vector<std::string>{R"(GET /resources/slow  -> 200 {"slow":true})"}));
  Settle();
  ZelEventLoop::Get().AdvanceClock(499);
  Settle();
  EXPECT_TRUE(_Controller->Messages().empty());
  ZelEventLoop::Get().AdvanceClock(1);
  WaitForMessages(1);
  EXPECT_EQ(_Controller->Messages(), (std::vector<std::string>{R"(fetch 200 true OK application/json {"slow":true})"}));
}

// A page that goes while its requests wait (its panel goes to another page, or is deleted) gets
// nothing, and the page after it is not answered in its place.
TEST_P(PageRequestClockTest, APageGoneWhileItsRequestWaitsGetsNothing) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "the panel deleted" : "the panel gone to another page");
    _Controller->events.clear();
    ZelICAfrComponent_var component = OpenPanel("Requests");
    ASSERT_EQ(SetUrl(component, PageUrl("requests.html")), S_OK);
    ZelEventLoop::Get().RunUntilIdle();
    ZelICAfrUrlViewer_var viewer = ViewerOf(component);
    ASSERT_TRUE(viewer && viewer->IsPageLoaded());
    ZelJournalRecorder journal;
    ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString(
                  "byXhr('GET', '../../resources/slow'); byFetch('GET', '../../resources/slow')")),
              S_OK);
    WaitForRequests(journal, 2);
    if (deleted) {
      ASSERT_EQ(ZelCAfrComponentServices::ZelCAfrDeleteComponent("RequestsCmd"), S_OK);
    } else {
      ASSERT_EQ(SetUrl(component, PageUrl("requests.html")), S_OK);
      ZelEventLoop::Get().RunUntilIdle();
      ASSERT_TRUE(viewer->IsPageLoaded());
    }
    ZelEventLoop::Get().AdvanceClock(1000);
    Settle();
    EXPECT_EQ(Served(journal).size(), 2u);
    EXPECT_TRUE(_Controller->Messages().empty());
    EXPECT_TRUE(journal.OfKind("page.error").empty());
  }
}

// An XMLHttpRequest aborted before its answer ends as a browser ends it, and gets no answer.
TEST_P(PageRequestClockTest, AnAbortedRequestEndsAndGetsNoAnswer) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Requests", "requests.html");
  ASSERT_TRUE(viewer);
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString("byXhrAborted('../../resources/slow')")), S_OK);
  Settle();
  ZelEventLoop::Get().AdvanceClock(1000);
  WaitForMessages(1);
  Settle();
  EXPECT_EQ(_Controller->Messages(), (std::vector<std::string>{"state 1, state 4, abort, loadend, after 0 0"}));
}

// A host script that waits for a fetch gets the page's value. The embedded engine answers it
// when the clock reaches the answer's delay; in Chromium the page's callbacks run on the
// browser's time, seen when the host next reads the browser.
TEST_P(PageRequestClockTest, AHostScriptWaitingForAFetchGetsThePagesValue) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Requests", "requests.html");
  ASSERT_TRUE(viewer);
  ZelJournalRecorder journal;
  ZelSYPDeferredJSResult_var result = viewer->ExecuteScriptWithResult(ZelUnicodeString(
      "fetch('../../resources/slow').then(function (r) { return r.json(); }).then(function (j) { return j.slow; })"));
  if (!OnChromium()) {
    const std::int64_t start = ZelEventLoop::Get().Now();
    EXPECT_EQ(result->WaitForResult(1000), S_OK);
    EXPECT_EQ(ZelEventLoop::Get().Now() - start, 500) << "the wait ends when the answer has come";
  } else {
    WaitForRequests(journal, 1);
    result->WaitForResult(1000);
    for (int i = 0; i < 400 && !result->IsAnswered(); ++i) {
      ZelWebPumpEngines(25);
      ZelEventLoop::Get().RunUntilIdle();
    }
  }
  ASSERT_TRUE(result->HasValue());
  EXPECT_EQ(result->GetValue().GetText(), "true");
}

// A rejection the page takes nowhere is its error, in both engines; one it takes is not.
TEST_P(PageRequestClockTest, ARejectionThePageLeavesUntakenIsAPageError) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Requests", "requests.html");
  ASSERT_TRUE(viewer);
  ZelJournalRecorder journal;
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString(
                "fetch('https://elsewhere.test/x'); "
                "fetch('../../resources/items').then(function () { throw new Error('not taken'); }); "
                "fetch('https://elsewhere.test/y')['catch'](function () { say('taken'); });")),
            S_OK);
  WaitForMessages(1);
  for (int i = 0; i < 400 && journal.OfKind("page.error").size() < 2 && OnChromium(); ++i) {
    ZelWebPumpEngines(25);
    ZelEventLoop::Get().RunUntilIdle();
  }
  Settle();
  std::vector<std::string> errors;
  for (const ZelJournalEvent& e : journal.OfKind("page.error")) errors.push_back(e.Text("error"));
  std::sort(errors.begin(), errors.end());  // the browser's order of the two
  EXPECT_EQ(errors, (std::vector<std::string>{"Error: not taken", "TypeError: Failed to fetch"}));
  EXPECT_EQ(_Controller->Messages(), (std::vector<std::string>{"taken"}));
}

// The answers waiting for their delay hold at most what the page's heap may: beyond, a
// request fails as a network error, with a page error, and the page carries on.
TEST_P(PageRequestClockTest, AnswersWaitingForThePageHoldNoMoreThanItsHeapMay) {
  ZelWebServer::SetMemoryLimit(16u * 1024 * 1024);
  std::string error;
  ASSERT_EQ(ZelPageServer::SetRoutes(R"({"routes": [{"method": "GET", "path": "/resources/big", "status": 200, "body": ")" +
                                         std::string(6u * 1024 * 1024, 'x') + R"(", "delayMs": 10}]})",
                                     error),
            S_OK)
      << error;
  ZelICAfrUrlViewer_var viewer = OpenPage("Requests", "requests.html");
  ASSERT_TRUE(viewer);
  ZelJournalRecorder journal;
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString(
                "for (var i = 0; i < 3; i++) fetch('../../resources/big').then(function (r) { return r.text(); })"
                ".then(function (t) { say('got ' + t.length); }, function (e) { say(e.name + ': ' + e.message); });")),
            S_OK);
  WaitForRequests(journal, 3);
  ZelEventLoop::Get().AdvanceClock(10);
  WaitForMessages(3);
  std::vector<std::string> said = _Controller->Messages();
  std::sort(said.begin(), said.end());
  EXPECT_EQ(said, (std::vector<std::string>{"TypeError: Failed to fetch", "got 6291456", "got 6291456"}));
  const std::vector<ZelJournalEvent> errors = journal.OfKind("page.error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Text("error"), "the answer to GET " + std::string(kTestServer) +
                                         "/resources/big was dropped: the page's requests and answers not yet "
                                         "taken would hold more than its heap may");
}

INSTANTIATE_TEST_SUITE_P(Clock, PageRequestClockTest,
                         ::testing::Combine(::testing::Values(EngineCase{ZelWebEngine::Embedded, "Embedded"},
                                                              EngineCase{ZelWebEngine::Chromium, "Chromium"}),
                                            ::testing::Values(kCases[0])),
                         [](const auto& row) { return std::string(std::get<0>(row.param).name); });

}  // namespace
