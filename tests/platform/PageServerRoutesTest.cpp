// The page server's routes and HAR replay as a page meets them: which answer a request gets,
// from where, what a route's effect does to the server, and how a bad file is refused.
#include <gtest/gtest.h>

#include "PageServerFixture.h"

namespace {

// One route file, one request and the answer it must get. `source` is the journal's word for who
// answered: "route", "api" when the lifecycle API did, or "unmatched" when nobody took the
// request.
struct MatchCase {
  const char* name;
  const char* routes;
  const char* method;
  const char* path;
  const char* body;
  int status;
  const char* answer;
  const char* source;
};

class RouteMatching : public PageServerTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(RouteMatching, TheFirstMatchingRouteAnswers) {
  const MatchCase& c = GetParam();
  Routes(c.routes);
  const ZelWebResponse response = Ask(c.method, c.path, c.body);
  EXPECT_EQ(response.status, c.status);
  EXPECT_EQ(response.body, c.answer);
  // Comparing the whole list also proves that one request leaves exactly one response event.
  EXPECT_EQ(Events("http.response", {"status", "source"}),
            std::vector<std::string>{"status=" + std::to_string(c.status) + " source=" + c.source});
}

// The path lies outside /resources/lifecycle, so a request this route does not take ends as a
// plain 404 "unmatched" with an empty body, not as an error text of the API. For
// /resources/parts/B01/maturity the part {id} is B01 and the answer reads {"done":"B01"}, without
// the space written here, because the JSON is written out anew.
constexpr const char* kMaturityRoute =
    R"({"routes": [{"method": "POST", "path": "/resources/parts/{id}/maturity", "body": {"target": "RELEASED"},
                    "status": 202, "json": {"done": "{id}"}}]})";

// A route's body is a pattern that the request's JSON must contain: extra members such as
// "comment" or "more" do not hinder a match, also inside array items. A route without "method"
// takes GET and POST alike here, and one without "status" answers 200. The query plays no part in
// matching the path, as /files/a/b.txt?x=1 shows. The names become parts of the test names, so
// they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    PageServer, RouteMatching,
    ::testing::Values(
        MatchCase{"NamedPartFilledIntoTheAnswer", kMaturityRoute, "POST", "/resources/parts/B01/maturity",
                  R"({"target": "RELEASED", "comment": "ok"})", 202, R"({"done":"B01"})", "route"},
        MatchCase{"BodyThatDoesNotContainTheMatchFallsThrough", kMaturityRoute, "POST",
                  "/resources/parts/B01/maturity", R"({"target": "FROZEN"})", 404, "", "unmatched"},
        MatchCase{"BodyThatIsNoJsonNeverMatches", kMaturityRoute, "POST", "/resources/parts/B01/maturity",
                  "target=RELEASED", 404, "", "unmatched"},
        MatchCase{"OtherMethodFallsThrough", kMaturityRoute, "PUT", "/resources/parts/B01/maturity",
                  R"({"target": "RELEASED"})", 404, "", "unmatched"},
        MatchCase{"APartIsAWholeSegment", kMaturityRoute, "POST", "/resources/parts/B01/x/maturity",
                  R"({"target": "RELEASED"})", 404, "", "unmatched"},
        MatchCase{"AValueThatWouldBreakTheJsonIsEscaped", kMaturityRoute, "POST",
                  R"(/resources/parts/a"b\c/maturity)", R"({"target": "RELEASED"})", 202,
                  R"({"done":"a\"b\\c"})", "route"},
        MatchCase{"TrailingStarTakesAnyRest",
                  R"({"routes": [{"path": "/files/*", "body": "any file", "headers": {"X-Kind": "file"}}]})",
                  "GET", "/files/a/b.txt?x=1", "", 200, "any file", "route"},
        MatchCase{"TrailingStarNeedsSomethingBelow", R"({"routes": [{"path": "/files/*", "body": "any"}]})", "GET",
                  "/files", "", 404, "", "unmatched"},
        MatchCase{"FirstMatchWins",
                  R"({"routes": [{"path": "/a/{x}", "body": "first"}, {"path": "/a/b", "body": "second"}]})", "GET",
                  "/a/b", "", 200, "first", "route"},
        MatchCase{"ArraysMatchItemByItem",
                  R"({"routes": [{"path": "/q", "body": {"ids": [{"id": "1"}, "2"]}, "json": [true]}]})", "POST",
                  "/q", R"({"ids": [{"id": "1", "more": 1}, "2"]})", 200, "[true]", "route"},
        MatchCase{"TheApiAnswersWhatNoRouteTakes", R"({"routes": []})", "GET",
                  "/resources/lifecycle/NoSuchObject", "", 404, R"({"error":"no object NoSuchObject on the server"})",
                  "api"}),
    [](const auto& row) { return std::string(row.param.name); });

// Shared by the route and the HAR refusals; for the latter `routes` holds the HAR text. `error` is
// compared in full, so a changed wording or position in a message fails the row.
struct RefusalCase {
  const char* name;
  const char* routes;
  const char* error;
};

class RouteRefusal : public PageServerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RouteRefusal, ABadRouteFileIsRefusedWithItsPlaceAndTheRoutesStay) {
  // Good routes are set first, so that the last check can tell a refused file that left them alone
  // from one that cleared or half replaced them.
  Routes(R"({"routes": [{"path": "/kept", "body": "kept"}]})");
  std::string error;
  // The third argument is the name that the error text puts before the line and column.
  EXPECT_EQ(ZelPageServer::SetRoutes(GetParam().routes, error, "server.json"), E_INVALIDARG);
  EXPECT_EQ(error, GetParam().error);
  EXPECT_EQ(Ask("GET", "/kept").body, "kept");  // all or nothing
}

// Positions are line:column, counted from 1. An unknown member is reported at its key, a bad value
// at the value's first character: in {"routes": [{"path": "resources"}]} the opening quote of
// "resources" is the 22nd character, hence 1:22. A missing member is reported at the object that
// lacks it, hence 1:1 for {}. Text that breaks off is reported just past its end: twelve
// characters give 1:13. Any edit to a row's text, even a space, moves the expected column.
INSTANTIATE_TEST_SUITE_P(
    PageServer, RouteRefusal,
    ::testing::Values(
        RefusalCase{"NotJson", "{\"routes\": [", "server.json:1:13: not valid JSON: The JSON document has an improper structure: missing or superfluous commas, "
                    "braces, missing keys, etc."},
        RefusalCase{"NoRoutes", "{}", "server.json:1:1: (top level): member \"routes\" missing"},
        RefusalCase{"UnknownMemberSaysTheNearest", "{\"routes\": [{\"path\": \"/a\",\n  \"staus\": 200}]}",
                    "server.json:2:3: routes[0].staus: unknown member (did you mean \"status\"?)"},
        RefusalCase{"UnknownMethod", R"({"routes": [{"method": "post", "path": "/a"}]})",
                    "server.json:1:24: routes[0].method: unknown method \"post\" (did you mean \"POST\"?)"},
        RefusalCase{"PatternWithoutSlash", R"({"routes": [{"path": "resources"}]})",
                    "server.json:1:22: routes[0].path: bad pattern: a path pattern begins with \"/\""},
        RefusalCase{"BraceInsideASegment", R"({"routes": [{"path": "/a/x{id}"}]})",
                    "server.json:1:22: routes[0].path: bad pattern: a named part is a whole segment \"{name}\", the "
                    "name made of letters, digits and \"_\""},
        RefusalCase{"StarNotLast", R"({"routes": [{"path": "/a/*/b"}]})",
                    "server.json:1:22: routes[0].path: bad pattern: \"*\" stands only as the last segment"},
        RefusalCase{"NamedPartTwice", R"({"routes": [{"path": "/{a}/{a}"}]})",
                    "server.json:1:22: routes[0].path: bad pattern: the named part {a} is given twice"},
        RefusalCase{"EffectPlaceholderNotInThePath",
                    R"({"routes": [{"path": "/a/{id}", "effect": {"set": {"{ref}": {"current": "X"}}}}]})",
                    "server.json:1:52: routes[0].effect.set.{ref}: bad effect: {ref} is no named part of the path"},
        RefusalCase{"EffectUnknownMember", R"({"routes": [{"path": "/a", "effect": {"delet": ["Bolt"]}}]})",
                    "server.json:1:39: routes[0].effect.delet: unknown member (did you mean \"delete\"?)"},
        RefusalCase{"EffectValueNotText", R"({"routes": [{"path": "/a", "effect": {"set": {"Bolt": {"rank": 3}}}}]})",
                    "server.json:1:64: routes[0].effect.set.Bolt.rank: expected a string, found a number"},
        RefusalCase{"CreatedObjectWithoutName", R"({"routes": [{"path": "/a", "effect": {"create": [{"type": "Part"}]}}]})",
                    "server.json:1:50: routes[0].effect.create[0]: bad effect: a created object needs a \"name\""},
        RefusalCase{"StatusOutOfRange", R"({"routes": [{"path": "/a", "status": 99}]})",
                    "server.json:1:38: routes[0].status: out of range (100 to 599)"},
        RefusalCase{"JsonAndText", R"({"routes": [{"path": "/a", "json": {}, "body": "x"}]})",
                    "server.json:1:36: routes[0].json: an answer is either \"json\" or a text \"body\", not both"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PageServerTest, ARouteEffectChangesTheServerOnly) {
  // {id} is filled in both as the name of an object to set and as a value. The path carries Bolt's
  // id, so the first entry changes Bolt, found by its id, and the second writes that same id into
  // Nut's owner.
  Routes(R"({"routes": [{"method": "POST", "path": "/resources/lifecycle/{id}/maturity", "json": {"ok": true},
    "effect": {"set": {"{id}": {"current": "RELEASED"}, "Nut": {"owner": "{id}"}},
               "delete": ["Sketch"],
               "create": [{"name": "Washer", "type": "Part", "attributes": {"current": "IN_WORK"}}]}}]})");
  const ZelWebResponse response = Ask("POST", std::string("/resources/lifecycle/") + kBoltId + "/maturity");
  EXPECT_EQ(response.status, 200);
  // The route names no header; the content type comes from answering with "json".
  EXPECT_EQ(response.headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"}}));
  EXPECT_EQ(Server("Bolt", "current"), "RELEASED");
  // The session keeps its own copy: the server now says RELEASED, the session still IN_WORK, and
  // the deleted Sketch stays loaded. This gap between the two is what an effect is meant to
  // produce.
  EXPECT_EQ(Session("Bolt", "current"), "IN_WORK");
  EXPECT_EQ(Server("Nut", "owner"), kBoltId);
  EXPECT_TRUE(ZelPLMWorld::IsDeletedOnServer("Sketch"));
  EXPECT_TRUE(ZelPLMWorld::IsLoaded("Sketch"));
  EXPECT_EQ(Server("Washer", "current"), "IN_WORK");
  EXPECT_FALSE(ZelPLMWorld::HasObject("Washer"));  // not in the session

  // The same effect again: the created object is there already, the deleted one gone.
  EXPECT_EQ(Ask("POST", std::string("/resources/lifecycle/") + kBoltId + "/maturity").status, 200);
  // An effect that cannot be carried out in part does not change the answer: the second request
  // still gets 200, and both failures are joined with "; " in the one event's "problem". The
  // repeated "set" is no problem. The first event has no such field, so Events leaves it out of
  // the line.
  EXPECT_EQ(Events("http.response", {"status", "source", "problem"}),
            (std::vector<std::string>{"status=200 source=route",
                                      "status=200 source=route problem=no object \"Sketch\" on the server; an object "
                                      "\"Washer\" is already on the server"}));
}

// Scheme and host compare without regard to case, and a missing port counts as 443 for https. The
// base path must end at a segment border: /plm itself is taken, /plmx is not. Files below webapps
// belong to the web server and are refused here, although they share the origin.
TEST_F(PageServerTest, ThePageServerTakesItsOriginsRequestsInEitherFormButNotItsFiles) {
  const struct {
    const char* url;
    bool taken;
  } cases[] = {
      {"https://plm.example:443/plm/resources/x", true},
      {"https://plm.example/plm/resources/x?a=1", true},  // the default port left out, as browsers do
      {"HTTPS://PLM.Example/plm", true},
      {"https://plm.example:443/plm/webapps/App/page.html", false},  // a file of the web root
      {"https://plm.example:8443/plm/resources/x", false},
      {"https://plm.example/plmx/resources/x", false},
      {"https://elsewhere.example/plm/resources/x", false},
      {"/resources/x", true},  // path-only: the local web root's server
  };
  for (const auto& c : cases) EXPECT_EQ(ZelPageServerTakes(c.url), c.taken) << c.url;
  Routes(R"({"routes": [{"path": "/resources/x", "body": "x"}]})");
  // The route is written relative to the server's base, so it must also match when the page spells
  // the host in another case and leaves out the port.
  EXPECT_EQ(Ask("GET", "https://PLM.example/plm/resources/x").body, "x");
}

TEST_F(PageServerTest, RequestsAndAnswersAreJournaledWithPathQueryAndBody) {
  Routes(R"({"routes": [{"method": "GET", "path": "/items", "status": 203, "body": "three"}]})");
  // The URL is split for the journal: the query is kept without its "?", and the fragment "#top"
  // appears in no field.
  Ask("GET", "/items?from=1&to=3#top");
  Ask("DELETE", "/nowhere", "x");
  // A request without a query or body still carries both fields, empty; otherwise Events would
  // drop them from the line.
  EXPECT_EQ(Events("http.request", {"method", "path", "query", "body"}),
            (std::vector<std::string>{"method=GET path=/items query=from=1&to=3 body=",
                                      "method=DELETE path=/nowhere query= body=x"}));
  EXPECT_EQ(Events("http.response", {"status", "body", "source"}),
            (std::vector<std::string>{"status=203 body=three source=route", "status=404 body= source=unmatched"}));
}

TEST_F(PageServerTest, ABodyThatIsNotUtf8IsJournaledInItsEscapedForm) {
  // The length covers a, the backslash, b, the two bytes FF and FE that no UTF-8 text may hold,
  // and the two bytes of a valid é.
  Ask("POST", "/upload", std::string("a\\b\xff\xfe\xc3\xa9", 7));
  // Only the invalid bytes are turned into \xFF and \xFE, and é stays as it is. The backslash is
  // doubled so that a reader can tell an escaped byte from the same four characters sent as text;
  // the "escaped" field says that this form is in use.
  EXPECT_EQ(Events("http.request", {"body", "escaped"}), std::vector<std::string>{"body=a\\\\b\\xFF\\xFEé escaped=true"});
}

// The first entry carries the usual fields of a browser's record, the second hardly more than the
// request and the content, and both must load. The first URL has upper-case letters and no port,
// to be matched against requests in another spelling. The second request has a query and a body,
// which both count in the match.
constexpr const char* kHar = R"({"log": {"version": "1.2", "creator": {"name": "a browser", "version": "1"},
  "entries": [
    {"startedDateTime": "2026-01-01T00:00:00Z", "time": 12,
     "request": {"method": "GET", "url": "https://PLM.example/plm/resources/lifecycle/B0170000000000000000000000000001",
                 "httpVersion": "HTTP/1.1", "headers": [], "queryString": [], "cookies": []},
     "response": {"status": 200, "statusText": "OK", "headers": [{"name": "X-Replayed", "value": "yes"}],
                  "content": {"size": 17, "mimeType": "application/json", "text": "{\"from\":\"record\"}"}},
     "timings": {"send": 0, "wait": 10, "receive": 2}},
    {"request": {"method": "POST", "url": "https://plm.example/plm/search?q=bolt",
                 "postData": {"mimeType": "application/json", "text": "{\"page\":2}"}},
     "response": {"status": 200, "content": {"mimeType": "text/plain", "encoding": "base64", "text": "cGFnZSB0d28="}}}
  ]}})";

TEST_F(PageServerTest, AHarFileAnswersTheRequestsItRecordedInTheFormsBothEnginesGive) {
  std::string error;
  // The recording is set beside the routes, not instead of them: a request goes to the HAR entries
  // first, then to the routes, then to the API. The calls below walk down that order.
  ASSERT_EQ(ZelPageServer::LoadHarText(kHar, error), S_OK) << error;
  Routes(R"({"routes": [{"method": "POST", "path": "/search", "body": "from a route"}]})");

  const ZelWebResponse recorded = Ask("GET", std::string("/resources/lifecycle/") + kBoltId);
  EXPECT_EQ(recorded.body, R"({"from":"record"})");
  // The recorded headers come first; Content-Type is added from the content's mimeType, since the
  // entry lists no such header.
  EXPECT_EQ(recorded.headers, (std::vector<std::pair<std::string, std::string>>{{"X-Replayed", "yes"},
                                                                                {"Content-Type", "application/json"}}));
  EXPECT_EQ(Ask("GET", std::string("https://plm.example/plm/resources/lifecycle/") + kBoltId).body,
            R"({"from":"record"})");
  // The /search route would take this request too, but the recording comes first. With "page" 3
  // the body differs from the recorded one, so the next request falls through to the route.
  EXPECT_EQ(Ask("POST", "/search?q=bolt", R"({"page":2})").body, "page two");
  EXPECT_EQ(Ask("POST", "/search?q=bolt", R"({"page":3})").body, "from a route");
  EXPECT_EQ(Ask("GET", "/resources/lifecycle/B0170000000000000000000000000002").status, 200);  // the API
  EXPECT_EQ(Events("http.response", {"source"}),
            (std::vector<std::string>{"source=har", "source=har", "source=har", "source=route", "source=api"}));
}

TEST_F(PageServerTest, HarFileFromDiskAndAMissingOne) {
  std::string error;
  // A file that cannot be read gives E_FAIL and a message without a position, unlike a malformed
  // text, which gives E_INVALIDARG and its place.
  EXPECT_EQ(ZelPageServer::LoadHar("/nonexistent/x.har", error), E_FAIL);
  EXPECT_EQ(error, "/nonexistent/x.har: cannot read the file");
}

class HarRefusal : public PageServerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(HarRefusal, AMalformedHarIsRefusedWithItsPlace) {
  std::string error;
  EXPECT_EQ(ZelPageServer::LoadHarText(GetParam().routes, error, "run.har"), E_INVALIDARG);
  EXPECT_EQ(error, GetParam().error);
}

// In the rows whose raw string runs over two lines, the indentation of the second line is part of
// the text and counts towards the column: 24 spaces stand before "content", which puts the value
// "%%%" at 2:67. Reindenting such a row breaks its expected position.
INSTANTIATE_TEST_SUITE_P(
    PageServer, HarRefusal,
    ::testing::Values(
        RefusalCase{"NoLog", R"({"entries": []})",
                    "run.har:1:1: (top level): member \"log\" missing (a HAR file holds {\"log\": {\"entries\": [...]}})"},
        RefusalCase{"EntriesNotAnArray", R"({"log": {"entries": {}}})",
                    "run.har:1:21: log.entries: expected an array, found an object"},
        RefusalCase{"NoUrl", "{\"log\": {\"entries\": [\n {\"request\": {\"method\": \"GET\"}, \"response\": {\"status\": 200}}]}}",
                    "run.har:2:14: log.entries[0].request: member \"url\" missing"},
        RefusalCase{"StatusNotANumber",
                    R"({"log": {"entries": [{"request": {"method": "GET", "url": "/a"}, "response": {"status": "200"}}]}})",
                    "run.har:1:89: log.entries[0].response.status: expected an integer, found a string"},
        RefusalCase{"BadBase64",
                    R"({"log": {"entries": [{"request": {"method": "GET", "url": "/a"}, "response": {"status": 200,
                        "content": {"encoding": "base64", "text": "%%%"}}}]}})",
                    "run.har:2:67: log.entries[0].response.content.text: not base64"},
        RefusalCase{"UnknownEncoding",
                    R"({"log": {"entries": [{"request": {"method": "GET", "url": "/a"}, "response": {"status": 200,
                        "content": {"encoding": "gzip", "text": ""}}}]}})",
                    "run.har:2:49: log.entries[0].response.content.encoding: unknown encoding \"gzip\" (only \"base64\")"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(PageServerTest, AFloodIsRefusedAndJournaledOnceAndTheServerGoesOn) {
  // The bounds are three requests, 10 bytes of bodies in all and 6 bytes in one body. A refused
  // body uses up neither the count nor the total: after 4 bytes, the refused 7 add nothing, 6 more
  // reach exactly 10, which is still allowed, and one further byte is refused. The GET is
  // therefore only the third request counted, and those after it get 429.
  ZelPageServer::SetBounds({3, 10, 6});
  EXPECT_EQ(Ask("POST", "/a", "1234").status, 404);
  EXPECT_EQ(Ask("POST", "/a", std::string(7, 'x')).status, 413);   // larger than one body may be
  EXPECT_EQ(Ask("POST", "/a", "123456").status, 404);              // 10 bytes in all so far
  EXPECT_EQ(Ask("POST", "/a", "1").status, 413);                   // past the total
  EXPECT_EQ(Ask("GET", "/a").status, 404);                         // the third request
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(Ask("GET", "/a").status, 429);
  // Seven kinds of step and a thousand repeats leave five events: the second 413 and all but the
  // first 429 are answered without being journaled, so a flood cannot fill the journal.
  EXPECT_EQ(Events("http.response", {"status", "source"}),
            (std::vector<std::string>{"status=404 source=unmatched", "status=413 source=bound",
                                      "status=404 source=unmatched", "status=404 source=unmatched",
                                      "status=429 source=bound"}));
}

TEST_F(PageServerTest, ARefusedLargeBodyIsJournaledCut) {
  ZelPageServer::SetBounds({10, 0, 1024});
  // The body exceeds the 1024 bytes one may have, yet the journal keeps its first 4096 bytes: the
  // cut has its own length, apart from the bound. "size" tells the full 5000.
  Ask("POST", "/a", std::string(5000, 'y'));
  const std::vector<ZelJournalEvent> requests = _Journal.OfKind("http.request");
  // Must be an ASSERT, since the lines below index the first element.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Text("body"), std::string(4096, 'y'));
  EXPECT_EQ(requests[0].Text("size"), "5000");
}

}  // namespace
