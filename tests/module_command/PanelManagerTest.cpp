// The panel manager: its registry, the panel's reaction to the host's windows per lifecycle,
// the current-selection and refresh subscriptions, and deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModuleFixture.h"
#include "ZelApplicationFrame.h"
#include "ZelBoxing.h"
#include "ZelCAfrComponentServices.h"
#include "ZelCSO.h"
#include "ZelHostControls.h"
#include "ZelPLMBaseLifeCycleCmdController.h"
#include "ZelPLMBaseLifeCycleCmdMngr.h"
#include "ZelPLMWorld.h"
#include "ZelSession.h"

namespace {

using Manager = ZelPLMBaseLifeCycleCmdMngr;

// Builds an option map from literal pairs, so that a test can write its options inline; an empty
// list gives an empty map.
ZelPLMBaseLifeCycleCmdMngr::WidgetOptions Options(std::initializer_list<std::pair<const char*, const char*>> entries) {
  ZelPLMBaseLifeCycleCmdMngr::WidgetOptions options;
  for (const auto& [key, value] : entries) (void)options.Insert(ZelString(key), ZelString(value));
  return options;
}

// Shorthand for requests where only the panel and the lifecycle matter. The default widget name is
// not empty on purpose: a request with an empty one would only find an open panel and not start
// it. The manager is then known under the panel name followed by "Cmd", so Open("P") is looked up
// and deleted as "PCmd".
Manager* Open(const char* panel, ZelWidgetLifeCycle lifeCycle = ZelWidgetApplicationLC,
              unsigned char clear = 0, const char* widget = "Widget") {
  return Manager::CreateBaseLifeCycleCmdDlg(panel, widget, Options({{"k", "v"}}), lifeCycle, clear);
}

// The status is dropped because a component that does not exist shows as a null result, which the
// tests check directly.
ZelICAfrComponent_var Component(const char* key) {
  ZelICAfrComponent_var component;
  (void)ZelCAfrComponentServices::ZelCAfrGetComponent(ZelString(key), component.Put());
  return component;
}

ZelFrmLayout* Layout() { return ZelFrmLayout::GetCurrentLayout(); }
// Fetched again on each call and not kept, because a test can take the selection away and bring it
// back.
ZelCSO* CurrentSelection() { return ZelFrmEditor::GetCurrentEditor()->GetCSO(); }

class PanelManagerTest : public ModuleTest {
 protected:
  // Counts the starts of panels by the "panel.url" entries of the journal. The number keeps
  // growing during a test, so the tests compare it with a value taken earlier.
  int UrlsSet() const { return static_cast<int>(_Journal.OfKind("panel.url").size()); }
};

// The second request differs from the first in widget, options, lifecycle and clear flag, yet must
// return the same manager. The checks after the task then find W1, the application lifecycle and
// option "a" alone: later requests do not overwrite what the first one set.
TEST_F(PanelManagerTest, TwoRequestsForOnePanelGiveOneManagerWithTheFirstValues) {
  RunAsTask([&] {
    Manager* first = Manager::CreateBaseLifeCycleCmdDlg("Maturity", "W1", Options({{"a", "1"}}), ZelWidgetApplicationLC, 0);
    ASSERT_NE(first, nullptr);
    // Taken after the first creation, so the start made by that creation is not counted: the
    // second request brings the count to started + 1 and the third leaves it there.
    const int started = UrlsSet();
    Manager* second = Manager::CreateBaseLifeCycleCmdDlg("Maturity", "W2", Options({{"b", "2"}}), ZelWidgetUserSideLC, 1);
    EXPECT_EQ(second, first);
    EXPECT_EQ(UrlsSet(), started + 1) << "a request with a widget name starts the panel again";
    Manager* third = Manager::CreateBaseLifeCycleCmdDlg("Maturity", "", Options({}), ZelWidgetDocumentLC, 0);
    EXPECT_EQ(third, first);
    EXPECT_EQ(UrlsSet(), started + 1) << "an empty widget name only finds the panel";
  });
  ASSERT_EQ(Manager::GetOpenPanelCount(), 1);
  Manager* manager = Manager::Find("MaturityCmd");
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetWidgetName(), "W1");
  EXPECT_EQ(manager->GetLifeCycle(), ZelWidgetApplicationLC);
  ASSERT_EQ(manager->GetWidgetOptions().Size(), 1);
  EXPECT_TRUE(manager->GetWidgetOptions().Contains("a"));
  EXPECT_EQ(_Journal.OfKind("panel.create").size(), 1u);
}

// Follows the registry through a whole life: absent at first, there while P or Q is open, gone
// with the last of them, and made anew when R opens.
TEST_F(PanelManagerTest, DeletingTheLastPanelDestroysTheRegistry) {
  EXPECT_FALSE(Manager::HasRegistry());
  RunAsTask([] {
    EXPECT_EQ(Manager::DeleteBaseLifeCycleCmdDlg("NoneCmd"), S_OK);  // no registry: nothing to say
    Open("P");
    Open("Q");
  });
  // This search has to come before the second deletion of PCmd below, which does write a trace
  // with this function name.
  for (const std::string& trace : _Traces) EXPECT_EQ(trace.find("DeleteBaseLifeCycleCmdDlg"), std::string::npos) << trace;
  EXPECT_EQ(Manager::GetOpenPanelCount(), 2);

  // The deletion runs in a task of its own because the manager leaves the registry at once but is
  // destroyed later. Its component can be expected to be gone only after the task has ended.
  RunAsTask([] { EXPECT_EQ(Manager::DeleteBaseLifeCycleCmdDlg("PCmd"), S_OK); });
  EXPECT_TRUE(Manager::HasRegistry());
  EXPECT_EQ(Manager::Find("PCmd"), nullptr);
  EXPECT_FALSE(Component("PCmd")) << "the destroyed manager deleted its component";
  EXPECT_TRUE(Component("QCmd"));

  // Q still keeps the registry alive, so this miss is traced, unlike the deletion without a
  // registry above. Both return S_OK.
  RunAsTask([] { EXPECT_EQ(Manager::DeleteBaseLifeCycleCmdDlg("PCmd"), S_OK); });
  EXPECT_TRUE(Traced("DeleteBaseLifeCycleCmdDlg : PCmd not found\n"));

  RunAsTask([] { EXPECT_EQ(Manager::DeleteBaseLifeCycleCmdDlg("QCmd"), S_OK); });
  EXPECT_FALSE(Manager::HasRegistry());
  RunAsTask([] { Open("R"); });
  EXPECT_TRUE(Manager::HasRegistry());
  EXPECT_NE(Manager::Find("RCmd"), nullptr);
}

// If the key were used as a format string, its %s and %d would be read as conversions with no
// arguments behind them. The trace must show the same characters as the key.
TEST_F(PanelManagerTest, TheNotFoundTraceCarriesTheKeyAsData) {
  RunAsTask([] {
    // Some panel must be open, since without a registry the deletion writes no trace at all.
    Open("P");
    EXPECT_EQ(Manager::DeleteBaseLifeCycleCmdDlg("100%s%d Cmd"), S_OK);
  });
  EXPECT_TRUE(Traced("DeleteBaseLifeCycleCmdDlg : 100%s%d Cmd not found\n"));
}

// "Other" is the second window, which the test creates before it opens the panel.
enum class WindowEvent { ActivateOther, DeleteOther, DeleteAll };

// One row of the reaction table. A true startedAgain accepts any number of new starts, and
// followsWindow is checked only when true: false does not claim that the component is attached
// elsewhere.
struct WindowCase {
  const char* name;
  ZelWidgetLifeCycle lifeCycle;
  WindowEvent event;
  bool registered;       // the manager is still in the registry afterwards
  bool component;        // the panel's component still exists
  bool startedAgain;     // the panel was started again
  bool followsWindow;    // the component is attached to the newly current window's viewer
};

class WindowReaction : public PanelManagerTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowReaction, FollowsTheLifecycle) {
  const WindowCase& c = GetParam();
  ZelFrmWindow* second = Layout()->CreateFrmWindow("Window2", false);
  RunAsTask([&] { Open("P", c.lifeCycle); });
  // Read between the two tasks, so it includes the start made by opening the panel, and any rise
  // after it comes from the window event.
  const int started = UrlsSet();

  RunAsTask([&] {
    switch (c.event) {
      case WindowEvent::ActivateOther:
        ASSERT_EQ(Layout()->ActivateWindow(second), S_OK);
        break;
      case WindowEvent::DeleteOther:
        ASSERT_EQ(Layout()->DeleteWindow(second), S_OK);
        break;
      // Deletes Window2 and then whichever window is current until none is left. A failed
      // ASSERT_EQ returns from the lambda, so a window that cannot be deleted ends the loop
      // instead of repeating it for ever.
      case WindowEvent::DeleteAll:
        ASSERT_EQ(Layout()->DeleteWindow(second), S_OK);
        while (ZelFrmWindow* window = Layout()->GetCurrentWindow()) ASSERT_EQ(Layout()->DeleteWindow(window), S_OK);
        break;
    }
  });

  EXPECT_EQ(Manager::Find("PCmd") != nullptr, c.registered);
  ZelICAfrComponent_var component = Component("PCmd");
  EXPECT_EQ(static_cast<bool>(component), c.component);
  EXPECT_EQ(UrlsSet() > started, c.startedAgain);
  if (c.followsWindow) {
    // The component must be tested before the next line goes through it, as a missing one would
    // otherwise crash the run instead of failing the row.
    ASSERT_TRUE(component);
    EXPECT_EQ(component->GetAttachedViewer().Get(), second->GetViewer()->GetVizViewer());
  }
}

// The document lifecycle loses its component on activation and the whole panel on deletion of a
// window, even one it was not opened in. The application lifecycle moves its component without a
// new start and ends with the last window. Both user-side lifecycles start again on activation and
// ignore the window deletions tried here.
const WindowCase kWindowCases[] = {
    {"DocumentActivationDeletesTheComponentOnly", ZelWidgetDocumentLC, WindowEvent::ActivateOther, true, false, false, false},
    {"DocumentWindowDeletionDeletesThePanel", ZelWidgetDocumentLC, WindowEvent::DeleteOther, false, false, false, false},
    {"ApplicationActivationMovesTheComponent", ZelWidgetApplicationLC, WindowEvent::ActivateOther, true, true, false, true},
    {"ApplicationKeepsThePanelWhileItHasAViewer", ZelWidgetApplicationLC, WindowEvent::DeleteOther, true, true, false, false},
    {"ApplicationPanelGoesWithTheLastWindow", ZelWidgetApplicationLC, WindowEvent::DeleteAll, false, false, false, false},
    {"UserSideActivationStartsAgain", ZelWidgetUserSideLC, WindowEvent::ActivateOther, true, true, true, false},
    {"UserSideIgnoresWindowDeletion", ZelWidgetUserSideLC, WindowEvent::DeleteAll, true, true, false, false},
    {"UserSideDocumentActivationStartsAgain", ZelWidgetUserSideDocumentLC, WindowEvent::ActivateOther, true, true, true, false},
    {"UserSideDocumentIgnoresWindowDeletion", ZelWidgetUserSideDocumentLC, WindowEvent::DeleteOther, true, true, false, false},
};

// The row's name becomes the last part of the test's name, so it must be unique in the table and
// made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Manager, WindowReaction, ::testing::ValuesIn(kWindowCases),
                         [](const ::testing::TestParamInfo<WindowCase>& row) { return row.param.name; });

// Each row first empties the selection and then adds A, so it starts from size 1 whatever the row
// before left. With clear 1 the deletion brings the size to 0, with clear 0 it stays 1.
TEST_F(PanelManagerTest, TheClearFlagEmptiesTheWatchedSelectionOnDeletion) {
  struct Row {
    unsigned char clear;
    int sizeAfter;
  } rows[] = {{1, 0}, {0, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.clear));
    RunAsTask([&] {
      CurrentSelection()->Empty(1);
      CurrentSelection()->AddElement(ZelNew<ZelPathElement>(ZelPLMWorld::GetObject("A").Get()), 1);
      Manager* manager = Open("P", ZelWidgetApplicationLC, row.clear);
      EXPECT_EQ(manager->GetWatchedCSO(), CurrentSelection());
      EXPECT_EQ(Manager::DeleteBaseLifeCycleCmdDlg("PCmd"), S_OK);
      // Checked inside the task, right after the deletion: the selection is emptied by the
      // deletion itself and not by the later destruction of the manager.
      EXPECT_EQ(CurrentSelection()->GetSize(), row.sizeAfter);
    });
  }
}

// The user-side lifecycle is chosen because its panel starts again when a window is activated. An
// unchanged count of starts after the deletion therefore shows that the activation no longer
// reaches the panel.
TEST_F(PanelManagerTest, ADeletedPanelLeavesEveryHostEventAtOnce) {
  ZelFrmWindow* second = Layout()->CreateFrmWindow("Window2", false);
  ZelSession* session = ZelSession::GetPtrSession();
  ASSERT_NE(session, nullptr);
  const char* const selectionEvent = ZelCSOChangeNotification::ClassName();
  // Other parties may have subscribed already, so the counts are compared with these values: an
  // open panel adds two window callbacks, one on the selection and one for refreshes.
  const int windowCallbacks = Layout()->CountCallbacks();
  const int selectionCallbacks = CurrentSelection()->CountCallbacks(selectionEvent);
  const int refreshCallbacks = session->CountCallbacks();

  RunAsTask([&] {
    Open("P", ZelWidgetUserSideLC);
    EXPECT_EQ(Layout()->CountCallbacks(), windowCallbacks + 2);
    EXPECT_EQ(CurrentSelection()->CountCallbacks(selectionEvent), selectionCallbacks + 1);
    EXPECT_EQ(session->CountCallbacks(), refreshCallbacks + 1);

    EXPECT_EQ(Manager::DeleteBaseLifeCycleCmdDlg("PCmd"), S_OK);
    // Removed from the registry but not yet destroyed: no callback may reach it any more.
    EXPECT_EQ(Layout()->CountCallbacks(), windowCallbacks);
    EXPECT_EQ(CurrentSelection()->CountCallbacks(selectionEvent), selectionCallbacks);
    EXPECT_EQ(session->CountCallbacks(), refreshCallbacks);
    const int started = UrlsSet();
    ASSERT_EQ(Layout()->ActivateWindow(second), S_OK);
    EXPECT_EQ(UrlsSet(), started) << "a deleted panel is not started again";
    // No value is checked afterwards. The refresh is raised while the deleted manager still
    // exists, so a subscription left behind would be called here.
    ZelRaiseSessionRefresh();
  });
}

// Losing and regaining the selection makes the manager attach to it a second time. That must add
// neither a second selection callback nor a second refresh subscription.
TEST_F(PanelManagerTest, SubscribesToRefreshesOnce) {
  ZelFrmWindow* second = Layout()->CreateFrmWindow("Window2", false);
  // Noted before Window2 is activated, as the current window is a different one from then on.
  ZelFrmWindow* first = Layout()->GetCurrentWindow();
  ZelSession* session = ZelSession::GetPtrSession();
  const int before = session->CountCallbacks();
  RunAsTask([&] {
    Open("P", ZelWidgetApplicationLC);
    // A new selection object to follow on each activation: the selection goes away and
    // comes back.
    ZelSetCSOPresent(false);
    // The manager looks for the selection when a window is activated, so the presence has to be
    // switched before each activation for the change to be seen.
    ASSERT_EQ(Layout()->ActivateWindow(second), S_OK);
    EXPECT_EQ(Manager::Find("PCmd")->GetWatchedCSO(), nullptr);
    ZelSetCSOPresent(true);
    ASSERT_EQ(Layout()->ActivateWindow(first), S_OK);
    EXPECT_EQ(Manager::Find("PCmd")->GetWatchedCSO(), CurrentSelection());
    EXPECT_EQ(CurrentSelection()->CountCallbacks(ZelCSOChangeNotification::ClassName()), 1);
  });
  EXPECT_EQ(session->CountCallbacks(), before + 1);
}

// Both managers use the key PCmd. The old one is destroyed when the task ends, after the second
// Open, and must not delete the component that now belongs to the new one merely because the key
// matches.
TEST_F(PanelManagerTest, ADestroyedManagerLeavesTheComponentOfItsSuccessorAlone) {
  RunAsTask([] {
    Open("P");
    EXPECT_EQ(Manager::DeleteBaseLifeCycleCmdDlg("PCmd"), S_OK);
    // The same panel displayed again before the old manager is destroyed.
    Open("P");
  });
  Manager* successor = Manager::Find("PCmd");
  ASSERT_NE(successor, nullptr);
  // Holding the component here lets the test ask it for its state even after its manager is gone.
  ZelICAfrComponent_var component = Component("PCmd");
  ASSERT_TRUE(component);
  EXPECT_FALSE(component->IsDeleted());
  RunAsTask([] { EXPECT_EQ(Manager::DeleteBaseLifeCycleCmdDlg("PCmd"), S_OK); });
  EXPECT_TRUE(component->IsDeleted());
}

// Sets each value on the manager and reads it back from the controller, which shows that the
// manager passes them on.
TEST_F(PanelManagerTest, HandsTheCommandsValuesToItsController) {
  RunAsTask([] { Open("P"); });
  Manager* manager = Manager::Find("PCmd");
  ASSERT_NE(manager, nullptr);
  ZelPLMBaseLifeCycleCmdController* controller = manager->GetController();
  ASSERT_NE(controller, nullptr);

  ZelListValZelBaseUnknown_var selection;
  selection.Append(ZelPLMWorld::GetObject("A"));
  ZelOmxOHMap<ZelPLMID, ZelOmxAny> data;
  (void)data.Insert(ZelPLMWorld::GetPLMID("A"), ZelOmxAny(ZelUnicodeString("x")));
  ZelListValZelBaseUnknown_var actions;
  actions.Append(ZelBoxingOfint::Box(1));
  EXPECT_EQ(manager->SetOperation(static_cast<ZelCkePLMObjectOperationsServices::PLMOperation>(7)), S_OK);
  EXPECT_EQ(manager->SetSelection(selection, data), S_OK);
  EXPECT_EQ(manager->SetActions(actions), S_OK);
  EXPECT_EQ(controller->GetOperation(), 7);
  EXPECT_EQ(controller->GetSelection().Size(), 1);
  EXPECT_EQ(controller->GetSelectionData().Size(), 1);
  EXPECT_EQ(controller->GetActions().Size(), 1);
  // Bit 0x20000 turns multi-selection off. 0x820000 contains it along with another bit, so the
  // answers are false, true and false: each call sets the answer anew, and other bits do not
  // disturb it.
  for (std::uint64_t behavior : {0x20000ull, 0ull, 0x820000ull}) {
    EXPECT_EQ(manager->SetAgentBehavior(behavior), S_OK);
    EXPECT_EQ(controller->AllowsMultiSelection(), (behavior & 0x20000) == 0) << behavior;
  }
}

}  // namespace

namespace {

// The object model's class name ends in "Mngr" while the command's own name ends in "Manager".
// They are separate texts, and both are pinned here.
TEST_F(PanelManagerTest, IsKnownToTheObjectModelAsACommandOfTheFramework) {
  RunAsTask([] { Open("P"); });
  Manager* manager = Manager::Find("PCmd");
  ASSERT_NE(manager, nullptr);
  const ZelMetaClass* meta = manager->GetMetaObject();
  ASSERT_NE(meta, nullptr);
  EXPECT_STREQ(meta->GetName(), "ZelPLMBaseLifeCycleCmdMngr");
  EXPECT_STREQ(meta->GetFramework(), "ZelImmQDMBaseUI");
  EXPECT_STREQ(meta->GetLateType(), "Null");
  // Compares the meta object itself and not its name, so the base must be the very one that
  // ZelCommand publishes.
  EXPECT_EQ(meta->GetBase(), ZelCommand::ClassMetaObject());
  EXPECT_STREQ(manager->IsA(), "ZelPLMBaseLifeCycleCmdMngr");
  EXPECT_TRUE(manager->IsAKindOf("ZelCommand"));
  EXPECT_EQ(manager->GetName(), "ZelPLMBaseLifeCycleCmdManager");
  EXPECT_EQ(manager->GetMode(), 3);
}

}  // namespace
