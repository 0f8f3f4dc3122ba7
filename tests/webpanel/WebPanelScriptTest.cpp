// Scripts with a result on the virtual clock, and scripts that fail: the page answers, fails or
// never answers, and the host always gets a defined outcome and carries on.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "WebPanelFixture.h"

// Each test opens a page, hands it a script through the viewer, and then moves the virtual clock
// with WaitForResult, RunUntilIdle or AdvanceClock until the page has had its turn. Outcomes are
// read from the deferred result, from the recording controller or from the journal. Tables of rows
// feed the parameterised tests, where a fresh fixture serves each row. Order matters in the
// set-up: limits and web roots are set before the page is opened, and a journal recorder is made
// just before the step whose entries are counted, so that earlier entries stay out of the counts.
TEST_F(WebPanelTest, DeferredCallReturnsThePagesLaterValue) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Maturity", "deferred.html");
  const std::int64_t start = ZelEventLoop::Get().Now();
  // The call only starts the script. The answer is due 200 ms later on the virtual clock, which
  // does not move until the wait below.
  ZelSYPDeferredJSResult_var result =
      viewer->ExecuteScriptWithResult(ZelUnicodeString("answerLater(200, {created: ['A'], ok: true})"));
  EXPECT_FALSE(result->IsAnswered());
  EXPECT_EQ(result->WaitForResult(1000), S_OK);
  ASSERT_TRUE(result->HasValue());
  EXPECT_FALSE(result->HasError());
  // A value that is an object arrives as JSON text, so the unquoted keys and single quotes of the
  // script come back in JSON's own form.
  EXPECT_EQ(result->GetValue().GetText(), "{\"created\":[\"A\"],\"ok\":true}");
  EXPECT_EQ(ZelEventLoop::Get().Now() - start, 200) << "the wait ends when the page answers";

  // The page's message posted during the wait waits for the wait to end.
  EXPECT_TRUE(_Controller->Messages().empty());
  // Waiting for a result does not hand messages to the controller; a turn of the loop does, which
  // is why the list is empty before this line and holds one text after it.
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_EQ(_Controller->Messages(), (std::vector<std::string>{"answering"}));

  EXPECT_EQ(Evaluate(viewer, "answerLater(0, 'plain text')", 10), "plain text") << "a string is not JSON-quoted";
}

// One way for a script to fail. The error is compared as a prefix, so a row can leave open
// whatever wording an engine adds after it.
struct ErrorCase {
  const char* label;
  const char* script;
  const char* error;  // start of the error text
};

class WebPanelDeferredErrorTest : public WebPanelTest, public ::testing::WithParamInterface<ErrorCase> {};

// A failure is an answer too: the wait returns S_OK for it, and S_FALSE is left for a wait that
// runs out. The caller therefore has to ask HasError before it takes a value.
TEST_P(WebPanelDeferredErrorTest, DeferredCallCarriesThePagesError) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Maturity", "deferred.html");
  ZelSYPDeferredJSResult_var result = viewer->ExecuteScriptWithResult(ZelUnicodeString(GetParam().script));
  EXPECT_EQ(result->WaitForResult(1000), S_OK);
  ASSERT_TRUE(result->HasError());
  EXPECT_FALSE(result->HasValue());
  // Searching backwards from position 0 can match only at the start, so the result is 0 for a text
  // with this prefix and npos for any other.
  EXPECT_EQ(result->GetError().GetText().Str().rfind(GetParam().error, 0), 0u) << result->GetError().GetText().Str();
  EXPECT_EQ(Evaluate(viewer, "typeof answerLater"), "function") << "the page carries on";
}

// The rows fail at different stages: a rejection 300 ms later, well inside the wait of 1000, a
// throw while the script runs, a throw from the then method of the returned object, a value that
// refers to itself and so has no JSON form, and a call of an undefined name. The labels become
// parts of test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Errors, WebPanelDeferredErrorTest,
    ::testing::Values(ErrorCase{"RejectedLater", "failLater(300, 'server said no')", "Error: server said no"},
                      ErrorCase{"ThrownAtOnce", "throw new TypeError('bad input')", "TypeError: bad input"},
                      ErrorCase{"ThenThrows", "({then: function () { throw new Error('then broke'); }})",
                                "Error: then broke"},
                      ErrorCase{"CyclicValue", "var o = {}; o.self = o; o", "TypeError"},
                      ErrorCase{"NoSuchFunction", "executeWebActionSync(\"x\")", "ReferenceError"}),
    [](const auto& row) { return std::string(row.param.label); });

// A wait that runs out uses up its whole time, here 500 ms of virtual time, and leaves the result
// with neither value nor error.
TEST_F(WebPanelTest, DeferredCallThatIsNeverAnsweredTimesOut) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Maturity", "deferred.html");
  const std::int64_t start = ZelEventLoop::Get().Now();
  ZelSYPDeferredJSResult_var result = viewer->ExecuteScriptWithResult(ZelUnicodeString("never()"));
  EXPECT_EQ(result->WaitForResult(500), S_FALSE);
  EXPECT_FALSE(result->HasValue());
  EXPECT_FALSE(result->HasError());
  EXPECT_EQ(ZelEventLoop::Get().Now() - start, 500);

  // An answer later than the wait is kept for whoever still holds the result.
  ZelSYPDeferredJSResult_var late = viewer->ExecuteScriptWithResult(ZelUnicodeString("answerLater(400, 7)"));
  EXPECT_EQ(late->WaitForResult(100), S_FALSE);
  // The first wait used 100 ms of the 400, so these 300 bring the clock exactly to the moment of
  // the answer. No second wait is needed for the result to take its value.
  ZelEventLoop::Get().AdvanceClock(300);
  EXPECT_TRUE(late->HasValue());
  EXPECT_EQ(late->GetValue().GetText(), "7");
}

TEST_F(WebPanelTest, DeferredCallWithoutPageIsAnError) {
  ZelICAfrComponent_var component = OpenPanel("Maturity");
  ZelICAfrUrlViewer_var viewer = ViewerOf(component);
  // Evaluate puts "error: " in front of the error text. Its wait is 0 ms by default, so the error
  // has to be there without any clock time passing.
  EXPECT_EQ(Evaluate(viewer, "1"), "error: no page is loaded");
  // A navigation still pending runs first: the script then finds its page.
  SetUrl(component, PageUrl("state.html"));
  // No loop run stands between SetUrl and this call on purpose, since it would load the page
  // beforehand. The sum is 4 because the counter of a fresh page starts at 0.
  EXPECT_EQ(Evaluate(viewer, "bump(4)"), "4");
}

// One script that must fail, with the limits it fails under. The script is a std::string because
// one row builds its text at run time. The members with defaults come last, so a row that needs
// only the first three can stop there.
struct FailingScript {
  const char* label;
  std::string script;
  const char* error;            // start of the error text
  std::size_t memoryLimitMb = 0;  // 0: the default
  // Chromium's start of the error text: "" the same; null when the browser has no such limit.
  const char* chromiumError = "";
};

// Builds an array literal of 70000 different strings, 'c0' to 'c69999', so that sharing equal
// constants could not make their number smaller. Each string brings its own comma, and the closing
// 0 follows the last one, which would give a length of 70001 if the script ran.
std::string ManyConstants() {
  std::string script = "var a = [";
  for (int i = 0; i < 70000; ++i) script += "'c" + std::to_string(i) + "',";
  return script + "0]; a.length";
}

class WebPanelFailingScriptTest : public WebPanelTest, public ::testing::WithParamInterface<FailingScript> {};

// Runs one failing script under tight limits, checks its single journal entry, and then shows that
// the same page still works. The limits are set before the page is opened, so the page lives under
// them from the start.
TEST_P(WebPanelFailingScriptTest, FailureIsReportedAndTheHostCarriesOn) {
  const char* error = OnChromium() ? GetParam().chromiumError : GetParam().error;
  // Null has to be ruled out here, before the next line reads the first character. An empty text
  // then falls back to the embedded engine's error, while a text such as "RangeError: Invalid
  // string length" stands as it is.
  if (!error) GTEST_SKIP() << "the browser has no such limit";
  if (!*error) error = GetParam().error;
  LimitPageRuns(4 * 1024 * 1024);
  // A row with 2 gives 2 * 1024 * 1024 = 2097152 bytes; a row with 0 makes no call and keeps the
  // default.
  if (GetParam().memoryLimitMb) ZelWebServer::SetMemoryLimit(GetParam().memoryLimitMb * 1024 * 1024);
  ZelICAfrUrlViewer_var viewer = OpenPage("Maturity", "state.html");
  ZelJournalRecorder journal;
  EXPECT_EQ(viewer->ExecuteScript(ZelUnicodeString(GetParam().script)), E_FAIL);
  const auto scripts = journal.OfKind("page.script");
  // This must stop the test when it fails, because the lines below index the first entry.
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_FALSE(scripts[0].Has("result"));
  EXPECT_EQ(scripts[0].Text("error").rfind(error, 0), 0u) << scripts[0].Text("error");

  // Two calls that add 1 each must end at 2. A page that had been loaded anew in between, or a
  // counter touched by the failed script, would give another number.
  EXPECT_EQ(viewer->ExecuteScript(ZelUnicodeString("bump(1)")), S_OK);
  EXPECT_EQ(Evaluate(viewer, "bump(1)"), "2");
}

// LoopThatCatches and JoinThatCatches put the endless work inside try, so a timeout that page code
// could catch would never end them. The recursion adds 1 after the call returns, which keeps it
// from being a tail call and makes the stack grow. MemoryHungry doubles its string each turn, so
// 21 turns ask for 2097152 characters, few instructions but as many characters as its limit has
// bytes. The regular expression finds no b in its text and so tries the many ways to split the run
// of a's. Rows with a null last member must spell out the 0 before it, since members are filled by
// position.
INSTANTIATE_TEST_SUITE_P(
    Failures, WebPanelFailingScriptTest,
    ::testing::Values(FailingScript{"SyntaxError", "addItems([{ physicalId:'1', name:'x'}]", "SyntaxError"},
                      FailingScript{"EndlessLoop", "for (;;) {}", "RangeError: execution timeout"},
                      FailingScript{"LoopThatCatches", "for (;;) { try { for (;;) {} } catch (e) {} }",
                                    "RangeError: execution timeout"},
                      FailingScript{"EndlessRecursion", "function f() { return f() + 1; } f()", "RangeError"},
                      FailingScript{"MemoryHungry", "var s = 'x'; for (;;) { s = s + s; }",
                                    "Error: alloc failed", 2, "RangeError: Invalid string length"},
                      FailingScript{"TooManyConstants", ManyConstants(), "RangeError: const limit", 0, nullptr},
                      // Work done inside built-ins counts against the same bound (the browser has
                      // its own engine and bounds).
                      FailingScript{"JoinOfFourMillion", "Array(4e6).join()", "RangeError: execution timeout", 0, nullptr},
                      FailingScript{"JoinOfFiftyMillion", "Array(5e7).join()", "RangeError: execution timeout", 0, nullptr},
                      FailingScript{"JoinThatCatches", "for (;;) { try { Array(5e7).join(); } catch (e) {} }",
                                    "RangeError: execution timeout", 0, nullptr},
                      FailingScript{"SortOfHoles", "Array(5e7).sort()", "RangeError: execution timeout", 0, nullptr},
                      FailingScript{"IndexOfHoles", "Array(5e7).indexOf(1)", "RangeError: execution timeout", 0, nullptr},
                      FailingScript{"StringifyOfHoles", "JSON.stringify(Array(5e7)).length", "RangeError: execution timeout",
                                    0, nullptr},
                      FailingScript{"Repeat", "'ab'.repeat(5e7).length", "RangeError: execution timeout", 0, nullptr},
                      FailingScript{"BacktrackingRegExp", "/(a+)+b/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa')",
                                    "RangeError: execution timeout", 0, nullptr}),
    [](const auto& row) { return std::string(row.param.label); });

// A timer that never ends is cut off with one page.error entry, and the interval goes on.
TEST_F(WebPanelTest, RunawayTimerIsInterruptedAndLaterTimersStillRun) {
  LimitPageRuns(1024 * 1024);
  ZelICAfrUrlViewer_var viewer = OpenPage("Maturity", "state.html");
  ZelJournalRecorder journal;
  viewer->ExecuteScript(ZelUnicodeString(
      "setTimeout(function () { for (;;) {} }, 10);"
      "var tick = setInterval(function () { bump(1); if (counter === 3) clearInterval(tick); }, 20);"));
  // The endless timer is due at 10 ms and the interval at 20, 40 and 60, where the counter reaches
  // 3 and the interval clears itself. The 200 ms leave time for further ticks, so a final 3 also
  // shows that the clearing worked.
  ZelEventLoop::Get().AdvanceClock(200);
  ASSERT_EQ(journal.OfKind("page.error").size(), 1u);
  EXPECT_EQ(journal.OfKind("page.error")[0].Text("error"), "RangeError: execution timeout");
  EXPECT_EQ(Evaluate(viewer, "counter"), "3");
}

TEST_F(WebPanelTest, BrokenScriptsOfTheDocumentAreReportedAndTheRestLoads) {
  ZelJournalRecorder journal;
  ZelICAfrComponent_var component = OpenPanel("Maturity");
  SetUrl(component, PageUrl("broken.html"));
  ZelEventLoop::Get().RunUntilIdle();
  // The third error comes from a timer of the page, which an idle loop does not reach: the clock
  // has to move for it.
  ZelEventLoop::Get().AdvanceClock(10);
  const auto errors = journal.OfKind("page.error");
  ASSERT_EQ(errors.size(), 3u);
  // Chromium fetches the scripts ahead: the missing one may be told before the broken one.
  const bool ahead = OnChromium() && errors[0].Text("error").rfind("cannot load", 0) == 0;
  // The first two errors may change places, so the index follows the flag: when the missing script
  // is told first, the syntax error stands at 1 and the load error at 0. The timer's error is last
  // in both orders.
  EXPECT_EQ(errors[ahead ? 1 : 0].Text("error").rfind("SyntaxError", 0), 0u);
  EXPECT_EQ(errors[ahead ? 0 : 1].Text("error"), "cannot load script " + PageUrl("missing.js"));
  EXPECT_EQ(errors[2].Text("error"), "Error: timer failed");
  EXPECT_EQ(_Controller->Messages(), (std::vector<std::string>{"loaded=true"}));
  // Failing scripts do not make the navigation fail; the document still completes, and does so
  // once.
  EXPECT_EQ(_Controller->Count("NavigationCompleteNotification"), 1);
}

// One address and whether it must load. The url is a std::string because most rows put it together
// with PageUrl.
struct NavigationCase {
  const char* label;
  std::string url;
  bool loads;
};

class WebPanelNavigationTest : public WebPanelTest, public ::testing::WithParamInterface<NavigationCase> {};

// Each address ends in exactly one of two ways: a completion with no page error, or a navigation
// error with one page error.
TEST_P(WebPanelNavigationTest, UrlLoadsOrRaisesNavigationError) {
  // The row with only a path names no server, so it needs this root to find its file.
  ZelWebServer::SetLocalWebRoot(std::string(ZEL_TEST_DATA) + "/webpanel/pages");
  ZelJournalRecorder journal;
  ZelICAfrComponent_var component = OpenPanel("Maturity");
  SetUrl(component, GetParam().url);
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_EQ(ViewerOf(component)->IsPageLoaded(), GetParam().loads);
  EXPECT_EQ(_Controller->Count("NavigationCompleteNotification"), GetParam().loads ? 1 : 0);
  EXPECT_EQ(_Controller->Count("NavigationError"), GetParam().loads ? 0 : 1);
  EXPECT_EQ(journal.OfKind("page.error").size(), GetParam().loads ? 0u : 1u);
}

// The query and the fragment take no part in finding the file. OtherUri begins with the registered
// address as plain text, "/plm" against "/plm2", so a comparison of prefixes alone would let it
// through. The two rows that climb lead from pages/App up two folders to WebPanelTest.cpp, a file
// that exists, so a refusal there is not just a missing file. NotAUrl has neither a server nor a
// leading slash.
INSTANTIATE_TEST_SUITE_P(
    Urls, WebPanelNavigationTest,
    ::testing::Values(NavigationCase{"KnownServer", PageUrl("state.html?a=1#top"), true},
                      NavigationCase{"ServerCaseAndDoubleSlash", "HTTP://Test.Local:8080/plm//webapps/App/state.html", true},
                      NavigationCase{"PathOnlyUsesLocalRoot", "/webapps/App/state.html?widget=W", true},
                      NavigationCase{"UnknownServer", "http://other.local:8080/plm/webapps/App/state.html", false},
                      NavigationCase{"OtherUri", "http://test.local:8080/plm2/webapps/App/state.html", false},
                      NavigationCase{"MissingFile", PageUrl("nothing.html"), false},
                      NavigationCase{"Folder", PageUrl(""), false},
                      NavigationCase{"NotBelowWebapps", std::string(kTestServer) + "/App/state.html", false},
                      NavigationCase{"LeavesTheRoot", PageUrl("../../WebPanelTest.cpp"), false},
                      NavigationCase{"EncodedLeave", PageUrl("%2E%2E/%2E%2E/WebPanelTest.cpp"), false},
                      NavigationCase{"NotAUrl", "state.html", false}),
    [](const auto& row) { return std::string(row.param.label); });

// A posted text reaches the host as the page's characters in UTF-8, wherever in a long text
// its first character beyond ASCII stands, a character outside the BMP included.
TEST_F(WebPanelTest, PostedTextsArriveInUtf8WhereverTheirFirstNonAsciiCharacterIs) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Maturity", "state.html");
  struct Case {
    std::size_t at;
    const char* script;  // the character as the page writes it
    const char* utf8;
  };
  // The scripts hold escapes, so the text sent to the page is plain ASCII and the page makes the
  // character itself. The positions lie at the start, on both sides of 256, in the middle and at
  // the last place; the row at 600 has no such character at all. The surrogate pair must come out
  // as one sequence of four bytes.
  const Case cases[] = {{0, "\\u00e9", "\xC3\xA9"},     {255, "\\u00e9", "\xC3\xA9"},
                        {256, "\\u20ac", "\xE2\x82\xAC"}, {300, "\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
                        {599, "\\u00e9", "\xC3\xA9"},     {600, "", ""}};
  for (const Case& c : cases) {
    const std::size_t before = _Controller->Messages().size();
    // Head, character and tail make 600 characters in each row: at 255 the tail has 599 - 255 =
    // 344. The test for 600 is needed because 599 - 600 would wrap round in an unsigned type.
    const std::string head(c.at, 'a'), tail(c.at < 600 ? 599 - c.at : 0, 'z');
    viewer->ExecuteScript(ZelUnicodeString("zelHost.postMessage('" + head + c.script + tail + "');"));
    ZelEventLoop::Get().RunUntilIdle();
    const std::vector<std::string> messages = _Controller->Messages();
    // Messages add up over the rows, so the count is compared with the one taken before this row,
    // and a missing text stops the test before back() is used.
    ASSERT_EQ(messages.size(), before + 1) << c.at;
    EXPECT_EQ(messages.back(), head + c.utf8 + tail) << c.at;
  }
}

TEST_F(WebPanelTest, PostedTextsBeyondWhatTheHostQueueMayHoldAreDroppedAndReported) {
  // The 32 texts of 64 KB below make 2 MB, twice this limit, so they cannot all wait at once. How
  // many do fit is left open, and the test only asks for more than none and fewer than all.
  ZelWebServer::SetMemoryLimit(1024 * 1024);
  ZelICAfrUrlViewer_var viewer = OpenPage("Maturity", "state.html");
  ZelJournalRecorder journal;
  // Joining an array of 65537 empty places puts 65536 separators between them, which gives a text
  // of exactly 64 KB.
  viewer->ExecuteScript(ZelUnicodeString(
      "var big = new Array(64 * 1024 + 1).join('m'); for (var i = 0; i < 32; i++) zelHost.postMessage(big);"));
  ZelEventLoop::Get().RunUntilIdle();
  const std::size_t delivered = _Controller->Messages().size();
  EXPECT_GT(delivered, 0u);
  EXPECT_LT(delivered, 32u);
  // Each text is either delivered or reported, so the two numbers add up to 32. The sizes checked
  // next show that a delivered text is whole.
  EXPECT_EQ(journal.OfKind("page.error").size(), 32u - delivered);
  for (const std::string& text : _Controller->Messages()) EXPECT_EQ(text.size(), 64u * 1024);

  viewer->ExecuteScript(ZelUnicodeString("zelHost.postMessage(big)"));
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_EQ(_Controller->Messages().size(), delivered + 1) << "a drained queue takes texts again";
}

// A script source as a page at the base address would write it, and the address it must turn into.
struct ReferenceCase {
  const char* base;
  const char* reference;
  const char* resolved;
};

// Resolving works on the texts alone: no server is registered here and no file needs to exist, so
// the test does without the panel fixture.
TEST(WebServerReferenceTest, ScriptSourcesResolveAsInABrowser) {
  // The query or fragment of the base is dropped, while that of the reference is kept. In the last
  // row four steps up meet only two folders, and the steps left over stop at the root.
  const ReferenceCase cases[] = {
      {"http://h:1/plm/webapps/App/p.html?x=1", "a.js", "http://h:1/plm/webapps/App/a.js"},
      {"http://h:1/plm/webapps/App/p.html", "../Lib/b.js?v=2", "http://h:1/plm/webapps/Lib/b.js?v=2"},
      {"http://h:1/plm/webapps/App/p.html", "/other/webapps/c.js", "http://h:1/other/webapps/c.js"},
      {"http://h:1/plm/webapps/App/p.html", "https://cdn:2/x/webapps/d.js", "https://cdn:2/x/webapps/d.js"},
      {"/webapps/App/p.html#top", "./e.js", "/webapps/App/e.js"},
      {"/webapps/App/p.html", "../../../../f.js", "/f.js"},
  };
  for (const ReferenceCase& c : cases)
    EXPECT_EQ(ZelWebServer::ResolveReference(c.base, c.reference), c.resolved) << c.base << " + " << c.reference;
}

TEST_F(WebPanelTest, EmptyUrlUnloadsThePage) {
  ZelICAfrComponent_var component = OpenPanel("Maturity");
  SetUrl(component, PageUrl("state.html"));
  ZelEventLoop::Get().RunUntilIdle();
  ZelICAfrUrlViewer_var viewer = ViewerOf(component);
  // This timer belongs to the page and would post after 10 ms. It is there to show that an
  // unloaded page runs nothing more.
  viewer->ExecuteScript(ZelUnicodeString("setTimeout(function () { zelHost.postMessage('late'); }, 10);"));
  SetUrl(component, "");
  EXPECT_TRUE(viewer->IsPageLoaded()) << "unloading waits for the loop as well";
  // One move does both: the waiting navigation to the empty address runs, and the clock passes the
  // 10 ms at which the timer was due.
  ZelEventLoop::Get().AdvanceClock(20);
  EXPECT_FALSE(viewer->IsPageLoaded());
  EXPECT_TRUE(viewer->GetPageUrl().IsEmpty());
  EXPECT_TRUE(_Controller->Messages().empty());
  // The one completion is that of the first load; unloading raises none.
  EXPECT_EQ(_Controller->Count("NavigationCompleteNotification"), 1);
}

// Links in a web root: followed within the served roots, refused out of them as an address
// that leaves the root is. The roots and the file outside are made for the test.
struct LinkCase {
  const char* label;
  // Path below webapps/App of the server links.test.
  const char* page;
  bool loads;
};

// Builds a small tree for each row: root and other are served, outside is not, and the links in
// root/App point into all three.
class WebRootLinkTest : public WebPanelTest, public ::testing::WithParamInterface<LinkCase> {
 protected:
  void SetUp() override {
    WebPanelTest::SetUp();
    // A skip in the base set-up only leaves that function, so it has to be asked for here or the
    // rest would still run.
    if (IsSkipped()) return;
    namespace fs = std::filesystem;
    // The process id keeps test programs that run side by side out of each other's folder.
    _Folder = fs::path(::testing::TempDir()) / ("zel-links-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same id may have left, since creating a link throws when
    // its name is taken.
    fs::remove_all(_Folder);
    const fs::path app = _Folder / "root" / "App", other = _Folder / "other" / "Shared";
    fs::create_directories(app);
    fs::create_directories(other);
    fs::create_directories(_Folder / "outside");
    const char* page = "<!DOCTYPE html><html><head><title>Linked</title></head><body></body></html>";
    // All three files get the same page, so only the place of a file can decide whether it loads.
    for (const fs::path& file : {app / "page.html", other / "shared.html", _Folder / "outside" / "secret.html"})
      std::ofstream(file) << page;
    fs::create_symlink("page.html", app / "inside.html");
    // A relative link is read from the folder that holds it: two steps up from root/App is the
    // test's own folder, beside outside.
    fs::create_symlink("../../outside/secret.html", app / "secret.html");
    fs::create_symlink("../../outside", app / "out");
    fs::create_symlink((other / "shared.html").string(), app / "shared.html");
    ASSERT_EQ(ZelWebServer::RegisterServer("https://links.test:443/plm", (_Folder / "root").string()), S_OK);
    ASSERT_EQ(ZelWebServer::RegisterServer("https://other.test:443/plm", (_Folder / "other").string()), S_OK);
  }
  void TearDown() override {
    // With an error code the removal reports a failure instead of throwing, so the base tear-down
    // below is still reached.
    std::error_code ec;
    std::filesystem::remove_all(_Folder, ec);
    WebPanelTest::TearDown();
  }
  std::filesystem::path _Folder;
};

TEST_P(WebRootLinkTest, LinkLoadsWithinTheServedRootsOnly) {
  ZelJournalRecorder journal;
  ZelICAfrComponent_var component = OpenPanel("Linked");
  SetUrl(component, std::string("https://links.test:443/plm/webapps/App/") + GetParam().page);
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_EQ(ViewerOf(component)->IsPageLoaded(), GetParam().loads);
  EXPECT_EQ(_Controller->Count("NavigationError"), GetParam().loads ? 0 : 1);
  const std::vector<ZelJournalEvent> errors = journal.OfKind("page.error");
  ASSERT_EQ(errors.size(), GetParam().loads ? 0u : 1u);
  if (!GetParam().loads) {
    // The reason is checked as well as the failure, because a file that was merely not found would
    // also raise a navigation error.
    EXPECT_NE(errors[0].Text("error").find("the address leaves the web root"), std::string::npos) << errors[0].Text("error");
  }
}

// In the last row the file itself is no link; a folder on the way to it is, so looking at the last
// part of the path would not be enough. The second row leaves its own root but ends in the root of
// the other server, which is allowed.
INSTANTIATE_TEST_SUITE_P(Links, WebRootLinkTest,
                         ::testing::Values(LinkCase{"WithinTheRoot", "inside.html", true},
                                           LinkCase{"IntoAnotherServedRoot", "shared.html", true},
                                           LinkCase{"ToAFileOutside", "secret.html", false},
                                           LinkCase{"ThroughAFolderOutside", "out/secret.html", false}),
                         [](const auto& row) { return std::string(row.param.label); });
