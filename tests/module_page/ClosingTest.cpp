// Closing a panel and living through it: the command's close hook and the deletion run once
// per panel, whatever closes it and how often; a box that waits while the panel goes, and an
// action that closes the panel, leave nothing dangling; web-to-win actions run by name.
#include <gtest/gtest.h>

#include <functional>

#include "JSON.h"
#include "ZelBinary.h"
#include "ZelBoxing.h"
#include "ZelCAfrComponentServices.h"
#include "ZelDlgNotify.h"
#include "ZelHostControls.h"
#include "ZelIImmWebToWinAction.h"
#include "ZelPLMBaseLifeCycleCmdActionNotif.h"
#include "ZelPLMBaseLifeCycleCmdNotif.h"
#include "ZelPLMBaseLifeCycleCmdWidgetCmd.h"
#include "ZelPanelTestFixture.h"

namespace {

// A lifecycle command of another module that notes its close hook.
class ClosingCmd : public ZelPLMBaseLifeCycleCmdWidgetCmd {
 public:
  explicit ClosingCmd(std::vector<std::string>* log, const char* name = "SomeWidgetCmd")
      : ZelPLMBaseLifeCycleCmdWidgetCmd("W", static_cast<PLMOperation>(0), name, "Test", ZelWidgetApplicationLC, 0, 0),
        _Log(log) {}
  HRESULT PanelClosed() override {
    _Log->push_back("PanelClosed");
    return S_OK;
  }

 private:
  std::vector<std::string>* _Log;
};

// A web-to-win action that notes its runs and may close the panel while it runs.
class TestAction : public ZelImmWebToWinActionAdapter {
 public:
  TestAction(const char* name, std::vector<std::string>* log, bool closes = false)
      : _Name(name), _Log(log), _Closes(closes) {}
  // Runs inside ExecuteAction, after the log line.
  std::function<void()> _During;
  HRESULT GetActionName(ZelUnicodeString& name) override {
    name = ZelUnicodeString(_Name.c_str());
    return S_OK;
  }
  HRESULT ExecuteAction(ZelICAfrComponent* component, JSON::JIStream& data) override {
    ZelUnicodeString value;
    (void)data.ReadString("value", value);
    _Log->push_back(_Name + "(" + value.Str() + ")" + (component ? "" : " without component"));
    if (_During) _During();
    if (_Closes) (void)ZelUserClosesPanel("TestCmd");
    return E_FAIL;  // not used
  }

 private:
  std::string _Name;
  std::vector<std::string>* _Log;
  bool _Closes;
};

class ClosingTest : public ZelPanelTest {
 protected:
  void SetUp() override {
    ZelPanelTest::SetUp();
    LoadWorld(TestWorld(R"([{"name":"Bolt","kind":"reference","alias":"Bolt"}])"));
    OpenManagedPanel();
    _Command = ZelNew<ClosingCmd>(&_Log);
    (void)_Controller->SetCommand(_Command);
    ClearJournal();
  }
  void TearDown() override {
    _Command = nullptr;
    ZelPanelTest::TearDown();
  }
  // The interface the component delivers its events to (held by the component only).
  ZelICAfrComponentController* ComponentsController() const {
    ZelICAfrComponentController_var controller;
    (void)Component()->GetController(controller.Put());
    return controller.Get();
  }
  int Deletions() const { return static_cast<int>(Events("panel.delete").size()); }
  bool NotFoundTraced() const {
    for (const std::string& trace : Traces())
      if (trace.rfind("DeleteBaseLifeCycleCmdDlg : ", 0) == 0) return true;
    return false;
  }
  ZelVar<ClosingCmd> _Command;
  std::vector<std::string> _Log;
};

struct CloseCase {
  const char* label;
  std::vector<const char*> closes;  // "page" posts ClosePanel, "user" closes the panel, "invalid" invalidSelection
  int hooks;
};

class CloseOnceTest : public ClosingTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseOnceTest, HookAndDeletionRunOnce) {
  ZelPLMBaseLifeCycleCmdController_var controller = _Controller;  // as an event still in flight would
  for (const std::string close : GetParam().closes) {
    if (close == "page") Post("ClosePanel=1");
    if (close == "invalid") Post(R"(invalidSelection={"message":"m"})");
    if (close == "user") {
      // The component is gone after the first close: the host's close reaches the controller
      // through its tie as a late event.
      ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>(
          ZelString(), ZelString("PanelClosed"), ZelBaseUnknown_var(Component()), ZelListValZelBaseUnknown_var());
      if (ZelICAfrComponent_var component = Component())
        (void)ZelUserClosesPanel("TestCmd");
      else
        EXPECT_EQ(controller->ComponentAction(event), S_OK);
    }
    ZelEventLoop::Get().RunUntilIdle();
  }
  EXPECT_EQ(static_cast<int>(_Log.size()), GetParam().hooks);
  EXPECT_EQ(Deletions(), 1);
  EXPECT_FALSE(NotFoundTraced());
  EXPECT_TRUE(controller->IsPanelClosed());
  int closedTraces = 0;
  for (const std::string& trace : Traces()) closedTraces += trace == "ComponentAction PanelClosed----------------------\n";
  int userCloses = 0;
  for (const std::string close : GetParam().closes) userCloses += close == "user";
  EXPECT_EQ(closedTraces, userCloses);  // every close event still writes its trace
}

INSTANTIATE_TEST_SUITE_P(Sequences, CloseOnceTest,
                         ::testing::Values(CloseCase{"page", {"page"}, 1}, CloseCase{"user", {"user"}, 1},
                                           CloseCase{"page_then_user", {"page", "user"}, 1},
                                           CloseCase{"page_twice", {"page", "page"}, 1},
                                           CloseCase{"user_then_page", {"user", "page"}, 1},
                                           CloseCase{"invalid_then_user", {"invalid", "user"}, 0}),
                         [](const auto& row) { return std::string(row.param.label); });

// A late close of an old panel must not delete the newer panel of the same key.
TEST_F(ClosingTest, LateCloseLeavesTheNewerPanelAlone) {
  ZelPLMBaseLifeCycleCmdController_var old = _Controller;
  Post("ClosePanel=1");
  ZelEventLoop::Get().RunUntilIdle();
  OpenManagedPanel();  // the same panel displayed again: a new manager and controller
  ASSERT_NE(_Controller.Get(), old.Get());
  ClearJournal();
  ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>(
      ZelString(), ZelString("PanelClosed"), ZelBaseUnknown_var(), ZelListValZelBaseUnknown_var());
  EXPECT_EQ(old->ComponentAction(event), S_OK);
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_EQ(Deletions(), 0);
  EXPECT_TRUE(Component());
  EXPECT_EQ(_Log, std::vector<std::string>{"PanelClosed"});
}

// The user closes the panel while a box of the page's message waits for an answer.
TEST_F(ClosingTest, PanelClosedWhileABoxWaits) {
  bool closed = false;
  ZelSetBoxAnswerProvider([&closed](const ZelShownBox&) {
    if (!closed) {
      closed = true;
      (void)ZelUserClosesPanel("TestCmd");
      ZelEventLoop::Get().RunUntilIdle();
    }
    return ZelDlgNotify::kAnswerOK;
  });
  ZelPLMBaseLifeCycleCmdController* raw = _Controller.Get();
  _Controller = nullptr;  // only the host holds it now
  ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>(
      ZelString(), ZelString("JavaScriptNotification"), ZelBaseUnknown_var(Component()), ZelListValZelBaseUnknown_var());
  ZelListValZelBaseUnknown_var items;
  items.Append(ZelBoxingOfZelBinary::Box(ZelBinary(std::string(
      R"(invalidSelection={"severity":"error","message":"gone"})"))));
  event->SetItems(items);
  (void)raw;
  // The component's own controller interface, held by the component alone: the deletion of
  // the panel inside the call lets go of everything but what the call itself holds.
  EXPECT_EQ(ComponentsController()->ComponentAction(event), S_OK);
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_TRUE(closed);
  EXPECT_EQ(_Log, std::vector<std::string>{"PanelClosed"});
  EXPECT_EQ(Deletions(), 1);
  EXPECT_FALSE(NotFoundTraced());
  EXPECT_TRUE(Traced("\n destroy controller \n"));
}

TEST_F(ClosingTest, ActionsRunByNameInListOrderThenTheCompletion) {
  std::vector<std::string> runs;
  ZelListValZelBaseUnknown_var actions;
  actions.Append(ZelNew<TestAction>("Ok", &runs));
  actions.Append(ZelNew<ZelCommand>(ZelString("not an action")));
  actions.Append(ZelBaseUnknown_var());
  actions.Append(ZelNew<TestAction>("Other", &runs));
  actions.Append(ZelNew<TestAction>("Ok", &runs));
  (void)_Controller->SetActions(actions);
  Post(R"(dispatchWinAction={"action":"Ok","data":{"value":"v"},"onDone":"done"})");
  EXPECT_EQ(runs, (std::vector<std::string>{"Ok(v)", "Ok(v)"}));
  EXPECT_EQ(Traces(), (std::vector<std::string>{"ReceiveNotification dispatchWinAction************************\n",
                                                "WebToWinAction action to call: Ok\n",
                                                "WebToWinAction beeing called for Ok\n",
                                                "WebToWinAction beeing called for Ok\n",
                                                "WebToWinAction call back done\n"}));
  const auto calls = CallsOf(Received(), "dispatchWebAction");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].GetValueAt(1).GetString().Str(), "done");
}

TEST_F(ClosingTest, RequestsWithoutActionRunNothing) {
  std::vector<std::string> runs;
  ZelListValZelBaseUnknown_var actions;
  actions.Append(ZelNew<TestAction>("Ok", &runs));
  (void)_Controller->SetActions(actions);
  Post(R"(dispatchWinAction={"action":null,"onDone":"done"})");
  Post(R"(dispatchWinAction={"onDone":"done"})");
  Post("dispatchWinAction=not json");
  EXPECT_TRUE(runs.empty());
  EXPECT_TRUE(CallsOf(Received(), "dispatchWebAction").empty());
  Post(R"(dispatchWinAction={"action":"Ok","onDone":null})");
  EXPECT_EQ(runs, std::vector<std::string>{"Ok()"});
  EXPECT_TRUE(CallsOf(Received(), "dispatchWebAction").empty());
}

// An action that closes the panel while it runs: the walk goes on over the list it started
// with, and the panel is deleted once.
TEST_F(ClosingTest, ActionThatClosesThePanel) {
  std::vector<std::string> runs;
  ZelListValZelBaseUnknown_var actions;
  actions.Append(ZelNew<TestAction>("Ok", &runs, true));
  actions.Append(ZelNew<TestAction>("Ok", &runs, true));
  (void)_Controller->SetActions(actions);
  actions.RemoveAll();
  ZelPLMBaseLifeCycleCmdController* raw = _Controller.Get();
  _Controller = nullptr;
  (void)raw;
  ZelListValZelBaseUnknown_var items;
  items.Append(ZelBoxingOfZelBinary::Box(ZelBinary(std::string(R"(dispatchWinAction={"action":"Ok","onDone":"d"})"))));
  ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>(
      ZelString(), ZelString("JavaScriptNotification"), ZelBaseUnknown_var(Component()), items);
  EXPECT_EQ(ComponentsController()->ComponentAction(event), S_OK);
  event = nullptr;
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_EQ(runs, (std::vector<std::string>{"Ok()", "Ok()"}));
  EXPECT_EQ(Deletions(), 1);
  EXPECT_EQ(_Log, std::vector<std::string>{"PanelClosed"});
  EXPECT_TRUE(Traced("WebToWinAction call back d\n"));  // the page is gone: the call is dropped
}

// An action whose run displays the panel again with other actions: the request goes on over
// the actions it started with.
TEST_F(ClosingTest, ActionThatReplacesTheActions) {
  std::vector<std::string> runs;
  ZelVar<TestAction> first = ZelNew<TestAction>("Ok", &runs);
  ZelPLMBaseLifeCycleCmdController* controller = _Controller.Get();
  first->_During = [controller, &runs] {
    ZelListValZelBaseUnknown_var others;
    for (int i = 0; i < 8; ++i) others.Append(ZelNew<TestAction>("Ok", &runs));  // would run if walked
    (void)controller->SetActions(others);
    (void)controller->SetActions(ZelListValZelBaseUnknown_var());
  };
  ZelListValZelBaseUnknown_var actions;
  actions.Append(first);
  actions.Append(ZelNew<TestAction>("Ok", &runs));
  (void)_Controller->SetActions(actions);
  actions.RemoveAll();
  first = nullptr;
  Post(R"(dispatchWinAction={"action":"Ok","data":{"value":"1"}})");
  EXPECT_EQ(runs, (std::vector<std::string>{"Ok(1)", "Ok(1)"}));
}

// Without the panel's component the request does nothing, not even its first trace.
TEST_F(ClosingTest, ActionRequestOfAPanelThatIsGone) {
  std::vector<std::string> runs;
  ZelListValZelBaseUnknown_var actions;
  actions.Append(ZelNew<TestAction>("Ok", &runs));
  (void)_Controller->SetActions(actions);
  ZelCAfrComponentServices::ZelCAfrDeleteComponent("TestCmd");
  ZelListValZelBaseUnknown_var items;
  items.Append(ZelBoxingOfZelBinary::Box(ZelBinary(std::string(R"(dispatchWinAction={"action":"Ok","onDone":"d"})"))));
  ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>(
      ZelString(), ZelString("JavaScriptNotification"), ZelBaseUnknown_var(), items);
  EXPECT_EQ(_Controller->ComponentAction(event), S_OK);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(Traces(), std::vector<std::string>{"ReceiveNotification dispatchWinAction************************\n"});
}

TEST_F(ClosingTest, NotificationAnswers) {
  EXPECT_EQ(_Controller->AnalyseNotification(nullptr, nullptr), ZelNotifDontPropagate);
  EXPECT_EQ(_Controller->AnalyseNotification(nullptr, ZelNew<ZelNotification>().Get()), ZelNotifPropagate);
  ZelPLMBaseLifeCycleCmdNotif_var request = ZelNew<ZelPLMBaseLifeCycleCmdNotif>();
  request->_Action = ZelUnicodeString("NoSuchHeader");
  EXPECT_EQ(_Controller->AnalyseNotification(nullptr, request), ZelNotifDontPropagate);
  ZelPLMBaseLifeCycleCmdActionNotif_var action = ZelNew<ZelPLMBaseLifeCycleCmdActionNotif>();
  EXPECT_EQ(_Controller->AnalyseNotification(nullptr, action), ZelNotifDontPropagate);
  EXPECT_TRUE(Events("command.start").empty());
  EXPECT_TRUE(Traces().empty());
}

}  // namespace
