// The page's dialogs in both engines: alert, confirm, prompt and print are answered at once by
// the host, as the dialog answers say, and journaled; the page goes on and so do the others.
// Chromium also answers a beforeunload prompt. Every wait on the browser is bounded at half a
// second each way here, so a dialog left open fails the call instead of passing late.
#include "WebPanelFixture.h"
#include "ZelPlatformReset.h"

namespace {

struct DialogCase {
  const char* name;
  ZelWebDialogAnswers answers;
  const char* script;
  const char* result;
  const char* kind;
  const char* message;
  const char* answer;
};

ZelWebDialogAnswers Answers(bool confirm, bool leave, std::optional<std::string> prompt, bool cancelled) {
  ZelWebDialogAnswers answers;
  answers.confirm = confirm;
  answers.beforeunload = leave;
  answers.prompt = std::move(prompt);
  answers.promptCancelled = cancelled;
  return answers;
}
const ZelWebDialogAnswers kDefaults = Answers(true, true, std::nullopt, false);
const DialogCase kCases[] = {
    {"Alert", kDefaults, "String(alert('Saved \u00e9'))", "undefined", "alert", "Saved \xc3\xa9", "undefined"},
    {"AlertWithoutText", kDefaults, "String(alert())", "undefined", "alert", "", "undefined"},
    {"ConfirmByDefaultIsOk", kDefaults, "String(confirm('Delete?'))", "true", "confirm", "Delete?", "true"},
    {"ConfirmRefused", Answers(false, true, std::nullopt, false), "String(confirm('Delete?'))", "false", "confirm", "Delete?", "false"},
    {"PromptGivesItsDefault", kDefaults, "prompt('Name?', 'Bolt')", "Bolt", "prompt", "Name?", "Bolt"},
    {"PromptWithoutDefault", kDefaults, "JSON.stringify(prompt('Name?'))", "\"\"", "prompt", "Name?", ""},
    {"PromptAnswered", Answers(true, true, "Nut", false), "prompt('Name?', 'Bolt')", "Nut", "prompt", "Name?", "Nut"},
    {"PromptCancelled", Answers(true, true, std::nullopt, true), "String(prompt('Name?', 'Bolt'))", "null", "prompt", "Name?", "null"},
    {"Print", kDefaults, "String(print())", "undefined", "print", "", "undefined"},
};

struct DialogParam {
  ZelWebEngine engine;
  DialogCase dialog;
};

class PageDialogTest : public WebPanelTest, public ::testing::WithParamInterface<DialogParam> {
 protected:
  void SetUp() override {
    WebPanelTest::SetUp();
    if (IsSkipped()) return;
    std::string problem;
    if (GetParam().engine == ZelWebEngine::Chromium && FAILED(ZelWebCheckChromium(problem))) GTEST_SKIP() << problem;
    ZelWebSetEngine(GetParam().engine);
  }
  void TearDown() override {
    ZelWebSetEngine(ZelWebEngine::Embedded);
    WebPanelTest::TearDown();
  }
  static void BoundTheBrowser() {
    ZelWebBrowserBounds bounds = ZelWebGetBrowserBounds();
    bounds.answerMs = 500;
    bounds.scriptMs = 500;
    ZelWebSetBrowserBounds(bounds);
  }
};

TEST_P(PageDialogTest, IsAnsweredAtOnceAndJournaledWhileOtherPanelsGoOn) {
  const DialogCase& c = GetParam().dialog;
  ZelICAfrUrlViewer_var other = OpenPage("Other", "state.html");
  ZelICAfrUrlViewer_var viewer = OpenPage("Asking", "dialogs.html");
  ASSERT_TRUE(other && viewer);
  ZelWebSetDialogAnswers(c.answers);
  ZelJournalRecorder journal;
  BoundTheBrowser();
  EXPECT_EQ(Evaluate(viewer, c.script), c.result);
  const std::vector<ZelJournalEvent> dialogs = journal.OfKind("page.dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Text("panel"), "AskingCmd");
  EXPECT_EQ(dialogs[0].Text("kind"), c.kind);
  EXPECT_EQ(dialogs[0].Text("message"), c.message);
  EXPECT_EQ(dialogs[0].Text("answer"), c.answer);
  EXPECT_TRUE(journal.OfKind("page.error").empty());
  EXPECT_EQ(Evaluate(viewer, "1 + 1"), "2");
  EXPECT_EQ(Evaluate(other, "bump(3)"), "3");
  EXPECT_EQ(ZelWebEngineFailure(), "");
}

std::vector<DialogParam> AllCases() {
  std::vector<DialogParam> all;
  for (ZelWebEngine engine : {ZelWebEngine::Embedded, ZelWebEngine::Chromium})
    for (const DialogCase& c : kCases) all.push_back({engine, c});
  return all;
}

INSTANTIATE_TEST_SUITE_P(BothEngines, PageDialogTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<DialogParam>& p) {
                           return std::string(ZelWebEngineName(p.param.engine)) + "_" + p.param.dialog.name;
                         });

// A page that asks before it is left: the prompt is answered, and the page is left or stays.
class BeforeUnloadTest : public ChromiumOnlyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BeforeUnloadTest, PromptIsAnsweredAndThePageIsLeftOrStays) {
  const bool leave = GetParam();
  ZelICAfrUrlViewer_var viewer = OpenPage("Leaving", "dialogs.html");
  ASSERT_TRUE(viewer);
  ZelWebSetDialogAnswers(Answers(true, leave, std::nullopt, false));
  ZelJournalRecorder journal;
  EXPECT_EQ(Evaluate(viewer, "guard()"), "guarded");
  ASSERT_EQ(viewer->ExecuteScript(ZelUnicodeString("location.href = 'state.html?left'")), S_OK);
  // The host hears the page again once it runs its next call; a page left answers elsewhere.
  std::string where;
  for (int i = 0; i < 100; ++i) {
    ZelEventLoop::Get().RunUntilIdle();
    where = Evaluate(viewer, "typeof bump === 'function' ? 'left' : typeof guard === 'function' ? 'stayed' : 'between'");
    if (!journal.OfKind("page.dialog").empty() && where != "between" && (where == "left") == leave) break;
    ::usleep(20000);
  }
  const std::vector<ZelJournalEvent> dialogs = journal.OfKind("page.dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Text("kind"), "beforeunload");
  EXPECT_EQ(dialogs[0].Text("answer"), leave ? "true" : "false");
  EXPECT_EQ(where, leave ? "left" : "stayed");
  EXPECT_EQ(ZelWebEngineFailure(), "");
}

INSTANTIATE_TEST_SUITE_P(Chromium, BeforeUnloadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Leave" : "Stay"; });

}  // namespace
