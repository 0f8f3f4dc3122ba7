// The page's life: what a page load gives the panel (session updater, boxes while the host
// records), and the objects whose physical id cannot be had.
#include <gtest/gtest.h>

#include "ZelApplicationFrame.h"
#include "ZelBinary.h"
#include "ZelBoxing.h"
#include "ZelDlgNotify.h"
#include "ZelEnvironment.h"
#include "ZelHostControls.h"
#include "ZelPLMBaseLifeCycleCmdWidgetCmd.h"
#include "ZelPanelTestFixture.h"

namespace {

// Only the command's name varies. The operation stays 0 here because the tests set the one that
// matters on the controller.
class NamedCmd : public ZelPLMBaseLifeCycleCmdWidgetCmd {
 public:
  explicit NamedCmd(const char* name)
      : ZelPLMBaseLifeCycleCmdWidgetCmd("W", static_cast<PLMOperation>(0), name, "Test", ZelWidgetApplicationLC, 0, 0) {}
};

class PageLoadTest : public ZelPanelTest {
 protected:
  // Part, marked as not simple, is the object whose physical id cannot be had. The panel is not
  // opened here, so that each test can first set up failures, environment or recorder.
  void SetUp() override {
    ZelPanelTest::SetUp();
    LoadWorld(TestWorld(R"([{"name":"Bolt","kind":"reference","alias":"Bolt"},
                            {"name":"Part","kind":"reference","alias":"Part","simple":false}])",
                        R"(["Bolt"])"));
  }
  // Keeps the creations alone, in journal order, and leaves out other calls made on an updater. An
  // empty result means that no creation was journaled.
  std::vector<long long> CreatedTypes() const {
    std::vector<long long> types;
    for (const ZelJournalEvent& event : Events("session.update"))
      if (event.Text("call") == "Create") types.push_back(std::stoll(event.Text("type")));
    return types;
  }
};

struct UpdaterCase {
  const char* label;
  const char* command;  // null: no command
  int operation;
  std::vector<long long> types;  // updaters created by two page loads
};

class UpdaterTest : public PageLoadTest, public ::testing::WithParamInterface<UpdaterCase> {};

// The command's name goes before the operation: ZelPLMManageAccessRightsWidgetCmd with operation 5
// gives type 0, while OtherCmd or no command with operation 5 gives type 2. With operation 1, only
// the maturity command gets an updater.
TEST_P(UpdaterTest, UpdaterOfThePageLoad) {
  OpenManagedPanel();
  // Stays null in the rows without a command, and SetCommand is then not called before the page
  // loads.
  ZelVar<NamedCmd> command;
  if (GetParam().command) {
    command = ZelNew<NamedCmd>(GetParam().command);
    (void)_Controller->SetCommand(command);
  }
  (void)_Controller->SetOperation(GetParam().operation);
  Post("pageLoaded");
  // The second load must not create another updater: the expected lists hold one type at most,
  // although the page loads twice.
  Post("pageLoaded");
  EXPECT_EQ(CreatedTypes(), GetParam().types);
  // The flag is expected to be set exactly in the rows where an updater was created.
  EXPECT_EQ(_Controller->IsSessionUpdateDone(), !GetParam().types.empty());
  (void)_Controller->SetCommand(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdaterTest,
                         ::testing::Values(UpdaterCase{"maturity", "ZelPLMChangeMaturityWidgetCmd", 1, {0}},
                                           UpdaterCase{"access_rights", "ZelPLMManageAccessRightsWidgetCmd", 5, {0}},
                                           UpdaterCase{"operation_5", "OtherCmd", 5, {2}},
                                           UpdaterCase{"no_command_operation_5", nullptr, 5, {2}},
                                           UpdaterCase{"other", "OtherCmd", 1, {}},
                                           UpdaterCase{"no_command", nullptr, 1, {}}),
                         [](const auto& row) { return std::string(row.param.label); });

// Operation 5 without a command would normally create an updater of type 2, so the creation is
// really tried and fails.
TEST_F(PageLoadTest, FailedUpdaterCreationLeavesNoUpdater) {
  ZelPLMWorld::SetFailure("session.Create", E_FAIL);
  OpenManagedPanel();
  (void)_Controller->SetOperation(5);
  Post("pageLoaded");
  EXPECT_EQ(_Controller->GetSessionUpdater(), nullptr);
  // A later page message must cope with the null updater. The loop below accepts no session call
  // other than Create.
  Post(R"(onDisplayMessageQTV={"ID":[]})");
  for (const ZelJournalEvent& event : Events("session.update")) EXPECT_EQ(event.Text("call"), "Create");
}

// Each row switches one condition of the boxes; the expected boxes are written as text, a bar and
// the style, in the order shown.
struct RecordCase {
  const char* label;
  bool capture;
  bool replay;
  bool switchSet;
  bool frame;
  std::vector<std::string> boxes;
};

class RecordModeTest : public PageLoadTest, public ::testing::WithParamInterface<RecordCase> {};

// Capture or replay alone is enough for the boxes, but the environment switch and the frame are
// both required. With capture on and either of them missing, the list stays empty.
TEST_P(RecordModeTest, LoadAndCloseBoxes) {
  const RecordCase& c = GetParam();
  if (c.switchSet) ZelSetEnv("DisplaymessagesInWin", "");
  ZelSetRecorderCapture(c.capture);
  ZelSetRecorderReplay(c.replay);
  OpenManagedPanel();
  (void)_Controller->SetOperation(12);
  // The frame is taken away only after the panel has been opened, so the row tests the boxes and
  // not the opening.
  if (!c.frame) ZelSetFramePresent(false);
  ClearJournal();
  Post("pageLoaded");
  // The "=1" matters: this message is recognised by its name, and a text without "=" is all
  // payload with an empty name.
  Post("pageClosed=1");
  std::vector<std::string> boxes;
  // Boxes with another name are skipped, so only the load and close notices are compared.
  for (const ZelJournalEvent& event : Events("box"))
    if (event.Text("name") == "Notif") boxes.push_back(event.Text("text") + "|" + event.Text("style"));
  EXPECT_EQ(boxes, c.boxes);
}

// The journal gives the style as decimal text, so 0x8000400 is compared as "134218752".
const std::string kStyle = std::to_string(0x8000400);

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordModeTest,
    ::testing::Values(
        RecordCase{"capture", true, false, true, true,
                   {" Page loaded successfuly|" + kStyle, " Page closed successfuly|" + kStyle}},
        RecordCase{"replay", false, true, true, true,
                   {" Page loaded successfuly|" + kStyle, " Page closed successfuly|" + kStyle}},
        RecordCase{"not_recording", false, false, true, true, {}},
        RecordCase{"switch_not_set", true, false, false, true, {}},
        RecordCase{"no_frame", true, false, true, false, {}}),
    [](const auto& row) { return std::string(row.param.label); });

// With Part as the only selected object there is nothing to send: neither kind of item call is
// made, and the user gets exactly one box.
TEST_F(PageLoadTest, ObjectWithoutPhysicalIdIsReported) {
  OpenManagedPanel();
  ZelListValZelBaseUnknown_var selection;
  selection.Append(ZelBaseUnknown_var(ZelPLMWorld::GetComponent("Part")));
  (void)_Controller->SetSelection(selection, {});
  Post("pageLoaded");
  const ZelOmxAny received = Received();
  EXPECT_TRUE(CallsOf(received, "addItem").empty());
  EXPECT_TRUE(CallsOf(received, "addItems").empty());
  EXPECT_EQ(Texts("box", "text"), std::vector<std::string>{"Error with physicalId"});
}

// Unlike the single object, Part is dropped here without a box, and Bolt still reaches the page
// through addItems although it is the only entry left.
TEST_F(PageLoadTest, ListLeavesOutObjectsWithoutPhysicalId) {
  OpenManagedPanel();
  ZelListValZelBaseUnknown_var selection;
  selection.Append(ZelBaseUnknown_var(ZelPLMWorld::GetComponent("Bolt")));
  selection.Append(ZelBaseUnknown_var(ZelPLMWorld::GetComponent("Part")));
  (void)_Controller->SetSelection(selection, {});
  Post("pageLoaded");
  const auto lists = CallsOf(Received(), "addItems");
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(lists[0].GetValueAt(1).Size(), 1);  // the trailing comma reads as the other entries
  // The first index picks the call's first argument, the list; the second picks its first entry.
  EXPECT_EQ(lists[0].GetValueAt(1).GetValueAt(1).Find(ZelUnicodeString("name"))->GetString().Str(), "Bolt");
  EXPECT_TRUE(Texts("box", "text").empty());
}

// Two separate losses are tried in turn: first the frame, which the busy cursor and the error box
// need, then the component, which the title and the page calls need.
TEST_F(PageLoadTest, WithoutFrameOrComponentNothingBreaks) {
  OpenManagedPanel();
  ZelSetFramePresent(false);
  Post("transferStart");
  Post(R"(onDisplayErrorMessage={"message":"m"})");
  EXPECT_TRUE(Events("busy.cursor").empty());
  EXPECT_TRUE(Events("box").empty());
  // The frame is back before the second half, so what is dropped there is due to the missing
  // component alone.
  ZelSetFramePresent(true);
  // Events of a panel whose component is gone: the title and the page calls are dropped.
  ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>(
      ZelString(), ZelString("JavaScriptNotification"), ZelBaseUnknown_var(), ZelListValZelBaseUnknown_var());
  // The event names no component and is handed straight to the controller.
  ZelListValZelBaseUnknown_var items;
  items.Append(ZelBoxingOfZelBinary::Box(ZelBinary(std::string(R"(setNewDialogTitle={"data":{"newTitle":"T"}})"))));
  event->SetItems(items);
  ZelCAfrComponentServices::ZelCAfrDeleteComponent("TestCmd");
  // Clears what the deletion may have journaled, so the last checks see only what the controller
  // does afterwards.
  ClearJournal();
  // The message counts as served even though its title has nowhere to go; the direct page calls
  // below return 0 instead.
  EXPECT_EQ(_Controller->ComponentAction(event), S_OK);
  EXPECT_EQ(_Controller->RunJavaScript(ZelUnicodeString("alert(1)")), 0);
  EXPECT_EQ(_Controller->InitMap(), 0);
  EXPECT_TRUE(Events("panel.title").empty());
  EXPECT_TRUE(Events("page.script").empty());
}

}  // namespace
