// Web panels whose pages run in Chromium: only the panel's own page is heard, the page's
// clock is the host's, and a browser that is missing, fails to start or dies mid-run gives
// clear outcomes. Skipped when the machine has no browser (scripts/setup.sh installs it).
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "WebPanelFixture.h"
#include "ZelWebEngine.h"

namespace {

// Drives a url viewer with the Chromium engine selected and reads the outcome from four places:
// the recording controller's messages, the host journal, script results and ZelWebEngineFailure.
// Most tests open a page, run a script in it and let the event loop drain, because messages reach
// the controller through the loop and not during the script call. Two tests find the browser's
// processes through /proc and signal them to stage a crash and a hang. Tests that change the
// engine, the bounds or ZEL_CHROMIUM put them back, since these settings outlive a single test.
// The last test needs neither a page nor a host.
constexpr const char* kOtherServer = "https://other.test:8443/x";

class ChromiumPanelTest : public WebPanelTest {
 protected:
  // The base set-up picks its engine from the environment, so Chromium is selected after it and
  // wins whatever ZEL_ENGINE says.
  void SetUp() override {
    WebPanelTest::SetUp();
    std::string problem;
    if (FAILED(ZelWebCheckChromium(problem))) GTEST_SKIP() << problem;
    ZelWebSetEngine(ZelWebEngine::Chromium);
    // The same folder is served under a second origin, so a page file can also be loaded as a
    // foreign one. Scheme, host and port all differ from those of kTestServer.
    ASSERT_EQ(ZelWebServer::RegisterServer(kOtherServer, std::string(ZEL_TEST_DATA) + "/webpanel/pages"), S_OK);
  }
  void TearDown() override {
    ZelWebSetEngine(ZelWebEngine::Embedded);
    WebPanelTest::TearDown();
  }

  // Runs scripts in the page until `done` holds or about ten seconds have passed: the host
  // hears a page that acts on its own (a navigation) only when it calls into it.
  static bool CallUntil(ZelICAfrUrlViewer* viewer, const std::function<bool()>& done) {
    // The condition is tested before each round, so one that already holds runs no script. 200
    // rounds of 50 ms give the ten seconds. They are wall time, because the browser navigates in
    // real time and advancing the virtual clock would not hurry it.
    for (int i = 0; i < 200 && !done(); ++i) {
      // The script has no effect of its own; the call is there to let the host hear what the
      // browser has sent.
      viewer->ExecuteScript(ZelUnicodeString("0"));
      ZelEventLoop::Get().RunUntilIdle();
      if (!done()) ::usleep(50000);
    }
    return done();
  }
};

// Reads the children list of every thread, because Linux lists a child under the thread that
// created it, and the browser need not have been started by the thread running the test.
// Grandchildren are not included. The result is empty when /proc cannot be read, so callers assert
// that it is not before sending signals.
std::vector<pid_t> ChildrenOfThisProcess() {
  std::vector<pid_t> children;
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return children;
  while (dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream in(std::string("/proc/self/task/") + task->d_name + "/children");
    // The file holds process ids separated by spaces. A file that cannot be opened fails the first
    // read and adds nothing.
    for (pid_t pid; in >> pid;) children.push_back(pid);
  }
  ::closedir(tasks);
  return children;
}

}  // namespace

TEST_F(ChromiumPanelTest, PostsFromAFrameOfAnotherSiteAndFromAPageNavigatedToAreRefused) {
  // Recording starts before the page is opened, because the frame posts while the page loads.
  ZelJournalRecorder journal;
  ZelICAfrUrlViewer_var viewer = OpenPage("Framed", "framed.html");
  ASSERT_TRUE(viewer);
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_EQ(_Controller->Messages(), (std::vector<std::string>{"top"}));
  std::vector<ZelJournalEvent> refused = journal.OfKind("page.refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].Text("origin"), "https://other.test:8443");
  EXPECT_EQ(refused[0].Text("document"), "frame");
  EXPECT_EQ(refused[0].Text("text"), "from-frame");

  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString("leave()")), S_OK);
  // The count includes the frame's refusal from above, so 2 means that one more has arrived. The
  // navigation happens after leave() has returned, which is why the test has to poll.
  ASSERT_TRUE(CallUntil(viewer, [&] { return journal.OfKind("page.refused").size() >= 2; }));
  refused = journal.OfKind("page.refused");
  EXPECT_EQ(refused[1].Text("origin"), "https://other.test:8443");
  // This time the foreign page is the top document, so being the top one is not enough to be
  // heard: the origin decides.
  EXPECT_EQ(refused[1].Text("document"), "top");
  EXPECT_EQ(refused[1].Text("text"), "from-away");
  EXPECT_EQ(_Controller->Messages(), (std::vector<std::string>{"top"}));
}

TEST_F(ChromiumPanelTest, ModernPageRendersItsItemsAndPostsFromAClickHandler) {
  ZelJournalRecorder journal;
  ZelICAfrUrlViewer_var viewer = OpenPage("Items", "items.html");
  ASSERT_TRUE(viewer);
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_TRUE(journal.OfKind("page.error").empty());
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString(
                "addItems([{physicalId: 'B1', name: 'Bolt'}, {physicalId: 'N2', name: 'Nut \u00e9'}]);")),
            S_OK);
  EXPECT_EQ(Evaluate(viewer, "[...document.querySelectorAll('li')].map((li) => li.textContent).join('|')"),
            "Bolt (B1)|Nut \xc3\xa9 (N2)");
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString("document.querySelector('[data-id=N2]').click();")), S_OK);
  ZelEventLoop::Get().RunUntilIdle();
  // The whole list is compared, so a second post from the click, or one from addItems, would fail
  // here.
  EXPECT_EQ(_Controller->Messages(), (std::vector<std::string>{"pageLoaded", "selected=N2"}));
}

TEST_F(ChromiumPanelTest, PageClockAndTimersFollowTheHostsVirtualClock) {
  ZelICAfrUrlViewer_var viewer = OpenPage("Clock", "state.html");
  ASSERT_TRUE(viewer);
  // The start time is kept as text and spliced into later scripts, so the subtraction is done in
  // the page.
  const std::string start = Evaluate(viewer, "String(Date.now())");
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString(
                "var fired = []; setTimeout(function () { fired.push(performance.now()); }, 1500);"
                "var seq = [Math.random(), Math.random()];")),
            S_OK);
  // One millisecond short of the timer's 1500; the single step after it must fire the timer
  // exactly on time.
  ZelEventLoop::Get().AdvanceClock(1499);
  EXPECT_EQ(Evaluate(viewer, "fired.length"), "0");
  ZelEventLoop::Get().AdvanceClock(1);
  // performance.now() counts from the start of the document, and the clock has moved only by 1499
  // + 1 since then. Evaluate waits 0 ms by default, so reading values does not move it.
  EXPECT_EQ(Evaluate(viewer, "fired"), "[1500]");
  EXPECT_EQ(Evaluate(viewer, ("String(Date.now() - " + start + ")").c_str()), "1500");
  // The same generator as the embedded engine's, from the same seed in every document.
  const std::string chromiumSequence = Evaluate(viewer, "seq");
  ZelWebSetEngine(ZelWebEngine::Embedded);
  ZelICAfrUrlViewer_var embedded = OpenPage("Embedded", "state.html");
  ASSERT_TRUE(embedded);
  EXPECT_EQ(Evaluate(embedded, "[Math.random(), Math.random()]"), chromiumSequence);
  // The embedded page is opened 1500 ms after `start` was taken and still sees that difference, so
  // the time belongs to the host and not to a document. new Date(0) shows that a date built from
  // an explicit value is left alone.
  EXPECT_EQ(Evaluate(embedded, ("new Date(0).getTime() + ' ' + (Date.now() - " + start + ")").c_str()), "0 1500");
}

TEST_F(ChromiumPanelTest, ErrorsAndConsoleOfThePageAreJournaledWithTheirScriptAndLine) {
  ZelJournalRecorder journal;
  ZelICAfrUrlViewer_var viewer = OpenPage("Console", "state.html");
  ASSERT_TRUE(viewer);
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString(
                "console.warn('n', 1, {a: [2]});\nsetTimeout(function () { throw new TypeError('late'); }, 5);")),
            S_OK);
  ZelEventLoop::Get().AdvanceClock(5);
  const std::vector<ZelJournalEvent> console = journal.OfKind("page.console");
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0].Text("level"), "warn");
  // Arguments are joined by spaces and objects are written as JSON: 'n', 1 and {a: [2]} become n 1
  // {"a":[2]}.
  EXPECT_EQ(console[0].Text("text"), "n 1 {\"a\":[2]}");
  EXPECT_EQ(console[0].Text("url"), "zel:script");
  EXPECT_EQ(console[0].Text("line"), "1");
  const std::vector<ZelJournalEvent> errors = journal.OfKind("page.error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Text("error"), "TypeError: late");
}

TEST_F(ChromiumPanelTest, BrowserThatCannotStartGivesNavigationError) {
  const char* before = std::getenv("ZEL_CHROMIUM");
  // The value is copied because setenv may invalidate the pointer from getenv. Afterwards `before`
  // only tells whether the variable was set at all.
  const std::string saved = before ? before : "";
  ZelWebShutdownEngines();  // the next page starts the browser anew
  ::setenv("ZEL_CHROMIUM", "/bin/false", 1);
  ZelJournalRecorder journal;
  ZelICAfrComponent_var component = OpenPanel("Failing");
  // Setting the url only queues the navigation, so it succeeds even here; the failure shows once
  // the loop runs. OpenPage would not do, as it expects a loaded page.
  ASSERT_EQ(SetUrl(component, PageUrl("state.html")), S_OK);
  ZelEventLoop::Get().RunUntilIdle();
  // The variable is restored before the outcome is checked, because a failed ASSERT leaves the
  // test at once.
  if (before) ::setenv("ZEL_CHROMIUM", saved.c_str(), 1); else ::unsetenv("ZEL_CHROMIUM");
  EXPECT_EQ(_Controller->Count("NavigationError"), 1);
  const std::vector<ZelJournalEvent> errors = journal.OfKind("page.error");
  ASSERT_EQ(errors.size(), 1u);
  // /bin/false can be executed but exits immediately, so this is a failed start and not a missing
  // file.
  EXPECT_NE(errors[0].Text("error").find("the browser /bin/false did not start"), std::string::npos)
      << errors[0].Text("error");
}

TEST_F(ChromiumPanelTest, BrowserThatDiesMidRunIsAPageErrorAndAFailureOfTheRun) {
  ZelJournalRecorder journal;
  ZelICAfrUrlViewer_var viewer = OpenPage("Dying", "state.html");
  ASSERT_TRUE(viewer);
  // Without a failure beforehand, the text found later must come from the kill.
  ASSERT_EQ(ZelWebEngineFailure(), "");
  const std::vector<pid_t> children = ChildrenOfThisProcess();
  ASSERT_FALSE(children.empty());
  for (pid_t pid : children) ::kill(pid, SIGKILL);
  // The script call is where the host notices the dead browser, and it has to return an error
  // instead of waiting for an answer.
  EXPECT_EQ(viewer->ExecuteScript(ZelUnicodeString("bump(1)")), E_FAIL);
  EXPECT_NE(ZelWebEngineFailure().find("the browser ended unexpectedly"), std::string::npos) << ZelWebEngineFailure();
  const std::vector<ZelJournalEvent> errors = journal.OfKind("page.error");
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].Text("error").find("the page's browser has stopped"), std::string::npos);
  // A clean host again: the failure is forgotten and the next page gets a new browser.
  ZelResetPlatform();
  ASSERT_EQ(ZelWebServer::RegisterServer(kTestServer, std::string(ZEL_TEST_DATA) + "/webpanel/pages"), S_OK);
  EXPECT_EQ(ZelWebEngineFailure(), "");
  ZelICAfrUrlViewer_var again = OpenPage("Again", "state.html");
  ASSERT_TRUE(again);
  // A result of 2 shows a fresh counter in the new page: neither the old page nor the failed
  // bump(1) left anything in it.
  EXPECT_EQ(Evaluate(again, "bump(2)"), "2");
}

// A browser that stops answering (stopped, its pipe still open) is given up once the bound of
// the wait has passed: the page gets its error, the run its failure saying why, and the
// stopped browser is ended, not left behind.
TEST_F(ChromiumPanelTest, BrowserThatStopsAnsweringIsGivenUpAfterTheBoundOfTheWait) {
  ZelJournalRecorder journal;
  ZelICAfrUrlViewer_var viewer = OpenPage("Stopped", "state.html");
  ASSERT_TRUE(viewer);
  const std::vector<pid_t> children = ChildrenOfThisProcess();
  ASSERT_FALSE(children.empty());
  const ZelWebBrowserBounds before = ZelWebGetBrowserBounds();
  // Short bounds keep the test to a few seconds. They are put back right after the call, before
  // the checks.
  ZelWebSetBrowserBounds({.startMs = 2000, .answerMs = 2000, .scriptMs = 2000, .loadMs = 2000});
  // SIGSTOP cannot be caught and leaves the pipes open, so the host sees no end of file and only
  // the time bound can end the wait.
  for (pid_t pid : children) ::kill(pid, SIGSTOP);
  const HRESULT status = viewer->ExecuteScript(ZelUnicodeString("bump(1)"));
  ZelWebSetBrowserBounds(before);
  EXPECT_EQ(status, E_FAIL);
  // A run of page code may take its own bound before the answer's bound starts.
  EXPECT_NE(ZelWebEngineFailure().find("the browser did not answer Runtime.evaluate within 4 s"), std::string::npos)
      << ZelWebEngineFailure();
  const std::vector<ZelJournalEvent> errors = journal.OfKind("page.error");
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].Text("error").find("the page's browser has stopped: the browser did not answer"), std::string::npos)
      << errors[0].Text("error");
  // Signal 0 is not delivered; it only asks whether the process exists. A killed child that nobody
  // has waited for would still exist, so this also checks that the host reaped it.
  for (pid_t pid : children) EXPECT_NE(::kill(pid, 0), 0) << "the stopped browser " << pid << " is still there";
}

// The text in `problem` is what the other tests print when they skip, so it has to name both ways
// out: the package to install and the variable to set.
TEST(ChromiumEngine, MissingBrowserNamesThePackageAndTheVariable) {
  const char* before = std::getenv("ZEL_CHROMIUM");
  const std::string saved = before ? before : "";
  ::setenv("ZEL_CHROMIUM", "/nonexistent/chromium", 1);
  std::string problem;
  const HRESULT status = ZelWebCheckChromium(problem);
  if (before) ::setenv("ZEL_CHROMIUM", saved.c_str(), 1); else ::unsetenv("ZEL_CHROMIUM");
  EXPECT_EQ(status, E_FAIL);
  EXPECT_NE(problem.find("package chromium"), std::string::npos) << problem;
  EXPECT_NE(problem.find("ZEL_CHROMIUM"), std::string::npos) << problem;
}
