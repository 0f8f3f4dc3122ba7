// The two actions in a real panel: the panel manager's panel with its controller, the test
// page of tests/module_actions/pages in the host's web panel, and the page asking for the
// OK-button action through "dispatchWinAction", as a user's click on OK does.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "ZelCommandHeader.h"
#include "ZelPLMBaseLifeCycleCmdMngr.h"
#include "ZelPLMBaseWebInWinLifecycleExecuteOnOk.h"
#include "ZelPLMBaseWebInWinLifecyclePostTreatments.h"
#include "ZelPanelTestFixture.h"
#include "ZelWebEngine.h"

namespace {

constexpr const char* kPartA = "A0000000000000000000000000000001";
constexpr const char* kPartA1 = "A1000000000000000000000000000011";
constexpr const char* kClosedTrace = "ComponentAction PanelClosed----------------------\n";

// The command's two actions, as it hands them to the panel: post-treatment first.
ZelListValZelBaseUnknown_var MakeActions(const char* successCommand) {
  ZelListPtrZelIPLMComponent selected;
  selected.Append(ZelPLMWorld::GetComponent("PartA"));
  ZelPLMBaseWebInWinLifecyclePostTreatments_var postTreatment = ZelNew<ZelPLMBaseWebInWinLifecyclePostTreatments>(
      ZelUnicodeString("WebToWinAction_PostTreatment"), selected, ZelUnicodeString("Results"), 0,
      static_cast<unsigned char>(0), ZelString("NewEvolution"), ZelString(successCommand), ZelString(),
      static_cast<unsigned char>(1));
  ZelPLMBaseWebInWinLifecycleExecuteOnOk_var ok = ZelNew<ZelPLMBaseWebInWinLifecycleExecuteOnOk>(
      ZelUnicodeString("WebToWinAction_OnOKButton"), postTreatment);
  ZelListValZelBaseUnknown_var actions;
  actions.Append(ZelBaseUnknown_var(postTreatment));
  actions.Append(ZelBaseUnknown_var(ok));
  return actions;
}

// A follow-up command that displays the same panel again, replacing its actions, while the
// OK-button action that started it is still running.
class RedisplayCommand : public ZelCommand {
 public:
  HRESULT BeginCommand() override {
    ZelPLMBaseLifeCycleCmdMngr* manager = ZelPLMBaseLifeCycleCmdMngr::CreateBaseLifeCycleCmdDlg(
        "Test", "NewEvolution", ZelOmxOHMap<ZelString, ZelString>(), ZelWidgetApplicationLC, 0);
    if (manager) (void)manager->SetActions(MakeActions(""));
    RequestDelayedDestruction();
    return S_OK;
  }
};

class WebInWinPanel : public ZelPanelTest {
 protected:
  void SetUp() override {
    ZelPanelTest::SetUp();
    LoadWorld(TestWorld(R"([{"name":"PartA","id":"A0000000000000000000000000000001","kind":"reference"},)"
                        R"({"name":"PartA.1","id":"A1000000000000000000000000000011","kind":"reference","loaded":false}])"));
    const std::string pages = std::string(ZEL_TEST_DATA) + "/module_actions/pages";
    ASSERT_EQ(ZelWebServer::RegisterServer(kTestServerBase, pages), S_OK);
    ZelWebServer::SetLocalWebRoot(pages);
    ZelCommandHeader::Register("RedisplayCmdHdr", "PanelTestModule", "RedisplayCommand");
    ZelCommandClassRegistry::Register("PanelTestModule", "RedisplayCommand",
                                      [] { return ZelCommand_var(ZelNew<RedisplayCommand>()); });
  }

  // The manager's panel "Test", showing the test page, with the command's two actions. The
  // test keeps no reference of its own on the controller.
  void OpenPanelWithActions(const char* successCommand = "") {
    OpenManagedPanel("NewEvolution");
    ZelPLMBaseLifeCycleCmdMngr* manager = ZelPLMBaseLifeCycleCmdMngr::Find("TestCmd");
    ASSERT_NE(manager, nullptr);
    (void)manager->SetActions(MakeActions(successCommand));
    _Controller = nullptr;
  }

  void ClickOk(const std::string& answer) {
    Eval("testAnswerWith(" + JsLiteral(answer) + ")");
    ClearJournal();
    Post(R"(dispatchWinAction={"action":"WebToWinAction_OnOKButton",)"
         R"("data":{"ExecuteSync":"makeEvolution","timeout":5000},"onDone":"finished"})");
  }

  int CountTraces(const std::string& text) const {
    const std::vector<std::string> traces = Traces();
    return static_cast<int>(std::count(traces.begin(), traces.end(), text));
  }
  bool Scripted(const std::string& script) const {
    for (const ZelJournalEvent& event : Events("page.script"))
      if (event.Text("script") == script) return true;
    return false;
  }
};

const std::string kCreated =
    std::string(R"({"created":[{"physicalid":")") + kPartA1 + R"(","sourceObjectId":")" + kPartA + R"("}])";

// The post-treatment closes the panel ("andClose"), then the OK-button action closes it again:
// the second close only traces, the panel is deleted once, and the page still gets its
// completion call while its component lives.
TEST_F(WebInWinPanel, OkButtonAfterAndCloseClosesOnce) {
  OpenPanelWithActions();
  ClickOk(kCreated + R"(,"andClose":true})");
  EXPECT_TRUE(Traced("\"makeEvolution\" succeeded\n"));
  EXPECT_EQ(ZelPLMWorld::GetResultsWindows().size(), 1u);
  EXPECT_EQ(CountTraces(kClosedTrace), 2);
  EXPECT_FALSE(Traced("DeleteBaseLifeCycleCmdDlg : TestCmd not found\n"));
  EXPECT_EQ(Events("panel.delete").size(), 1u);
  EXPECT_EQ(ZelPLMBaseLifeCycleCmdMngr::GetOpenPanelCount(), 0);
  EXPECT_TRUE(Scripted("dispatchWebAction(\"finished\");"));
  EXPECT_FALSE(Component());
}

// Without "andClose" the OK-button action's own close deletes the panel.
TEST_F(WebInWinPanel, OkButtonClosesThePanel) {
  OpenPanelWithActions();
  ClickOk(kCreated + "}");
  EXPECT_EQ(CountTraces(kClosedTrace), 1);
  EXPECT_EQ(Events("panel.delete").size(), 1u);
  EXPECT_EQ(ZelPLMBaseLifeCycleCmdMngr::GetOpenPanelCount(), 0);
}

// A page operation that fails leaves the panel open; the page still gets its completion.
TEST_F(WebInWinPanel, FailedOperationLeavesThePanelOpen) {
  OpenPanelWithActions();
  Eval("testThrow('locked')");
  ClearJournal();
  Post(R"(dispatchWinAction={"action":"WebToWinAction_OnOKButton",)"
       R"("data":{"ExecuteSync":"makeEvolution","timeout":5000},"onDone":"finished"})");
  EXPECT_TRUE(Traced("\"makeEvolution\" failed: Error: locked\n"));
  EXPECT_EQ(CountTraces(kClosedTrace), 0);
  EXPECT_EQ(ZelPLMBaseLifeCycleCmdMngr::GetOpenPanelCount(), 1);
  EXPECT_TRUE(Scripted("dispatchWebAction(\"finished\");"));
}

// The success follow-up displays the panel again and replaces its action list while the
// OK-button action runs: the running action and its post-treatment live on until they return,
// and the panel is then closed once.
TEST_F(WebInWinPanel, ActionListReplacedWhileTheActionRuns) {
  OpenPanelWithActions("RedisplayCmdHdr");
  ClickOk(kCreated + R"(,"andClose":true})");
  EXPECT_TRUE(Traced("Starting success callback command RedisplayCmdHdr\n"));
  EXPECT_EQ(CountTraces(kClosedTrace), 2);
  EXPECT_EQ(Events("panel.delete").size(), 1u);
  EXPECT_EQ(ZelPLMBaseLifeCycleCmdMngr::GetOpenPanelCount(), 0);
}

// What the page said while the host waited for its answer, with the OK-button action then
// closing the panel: each text reaches the controller, and does its work, before the panel
// goes. On each engine.
struct HeldTextCase {
  const char* label;
  const char* text;                  // posted by the page while executeWebActionSync runs
  std::vector<std::string> effects;  // what follows the answer, in order (Effects below)
};

class WebInWinHeldText : public WebInWinPanel,
                         public ::testing::WithParamInterface<std::tuple<const char*, HeldTextCase>> {
 protected:
  void SetUp() override {
    if (std::string(std::get<0>(GetParam())) == "chromium") {
      std::string problem;
      if (FAILED(ZelWebCheckChromium(problem))) GTEST_SKIP() << problem;
      ZelWebSetEngine(ZelWebEngine::Chromium);
    }
    WebInWinPanel::SetUp();
  }
  void TearDown() override {
    WebInWinPanel::TearDown();
    ZelWebSetEngine(ZelWebEngine::Embedded);
  }

  // From the OK action's answer on: the page's messages, the session updater's calls, the
  // session refreshes, the boxes and the panel's deletion.
  std::vector<std::string> Effects() const {
    std::vector<std::string> effects;
    bool answered = false;
    for (const ZelJournalEvent& event : _Journal->Events()) {
      if (event.kind == "trace" && event.Text("text") == "\"makeEvolution\" succeeded\n") answered = true;
      if (!answered) continue;
      if (event.kind == "page.message") effects.push_back("message " + event.Text("text").substr(0, event.Text("text").find('=')));
      else if (event.kind == "session.update") effects.push_back("update " + event.Text("call"));
      else if (event.kind == "session.refresh") effects.push_back("refresh");
      else if (event.kind == "box") effects.push_back("box " + event.Text("text"));
      else if (event.kind == "page.dropped") effects.push_back("dropped " + event.Text("message"));
      else if (event.kind == "panel.delete") effects.push_back("delete");
    }
    return effects;
  }
};

TEST_P(WebInWinHeldText, IsDeliveredBeforeTheOkButtonsCloseDeletesThePanel) {
  OpenManagedPanel("NewEvolution");
  ZelPLMBaseLifeCycleCmdMngr* manager = ZelPLMBaseLifeCycleCmdMngr::Find("TestCmd");
  ASSERT_NE(manager, nullptr);
  (void)manager->SetOperation(ZelCkePLMObjectOperationsServices::PLMOperation(5));  // a session updater on load
  (void)manager->SetActions(MakeActions(""));
  Post("pageLoaded");
  ASSERT_NE(_Controller->GetSessionUpdater(), nullptr);
  _Controller = nullptr;

  Eval("testPostWhileRunning(" + JsLiteral(std::get<1>(GetParam()).text) + ")");
  ClickOk(kCreated + "}");
  EXPECT_EQ(Effects(), std::get<1>(GetParam()).effects);
  EXPECT_EQ(ZelPLMBaseLifeCycleCmdMngr::GetOpenPanelCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WebInWinHeldText,
    ::testing::Combine(
        ::testing::Values("embedded", "chromium"),
        ::testing::Values(
            HeldTextCase{"MaturityModification",
                         R"(onMaturityModification={"objectId":[{"attributes":[)"
                         R"({"name":"physicalid","value":"A0000000000000000000000000000001"},)"
                         R"({"name":"current","value":"RELEASED"}]}]})",
                         {"message onMaturityModification", "update Start", "update RecordWithAttributes",
                          "update Apply", "delete"}},
            HeldTextCase{"RefreshSession",
                         R"(refreshsession=[{"objectId":{"attributes":[)"
                         R"({"name":"physicalid","value":"A0000000000000000000000000000001"},)"
                         R"({"name":"owner","value":"Ann"}]}}])",
                         {"message refreshsession", "update Start", "update RecordWithAttributes",
                          "update Apply", "delete"}},
            HeldTextCase{"DisplayMessage", R"(onDisplayMessageQTV={"ID":["A0000000000000000000000000000001"],"message":"m"})",
                         {"message onDisplayMessageQTV", "update Start", "update Record", "update Apply",
                          "delete"}},
            HeldTextCase{"DisplayErrorMessage", R"(onDisplayErrorMessage={"severity":"error","message":"held"})",
                         {"message onDisplayErrorMessage", "box held", "delete"}})),
    [](const auto& row) { return std::string(std::get<0>(row.param)) + "_" + std::get<1>(row.param).label; });

}  // namespace
