// The panel controller as an object: its start-up and the panel URL, its setters, its message
// box, its viewer and path elements, its destruction, the message dump, and its registration
// with the object model.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ZelApplicationFrame.h"
#include "ZelBoxing.h"
#include "ZelCSO.h"
#include "ZelCommand.h"
#include "ZelDlgNotify.h"
#include "ZelHostControls.h"
#include "ZelObjectModeler.h"
#include "ZelPanelTestFixture.h"
#include "ZelPLMBaseLifeCycleCmdNotif.h"
#include "ZelPLMBaseLifeCycleCmdWidgetCmd.h"

namespace {

// Tests here work on the panel controller in two ways: through a panel that the fixture opens with
// OpenPanel, or as a bare object made with ZelNew that has no panel behind it. Environment
// variables, process arguments, component descriptions and the world are set up before the panel
// or controller is created, because start-up reads them. Page messages go in through Post or a
// hand-built event. Results are then read back from the recorded events, the traces, the calls the
// page received and the controller's getters. Tables of cases drive the URL, start-up and message
// box tests, so a new case is a new row.
constexpr const char* kPagePath = "/webapps/OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html?widget=";

class ControllerTest : public ZelPanelTest {
 protected:
  std::string PanelUrl() const {
    const auto urls = Texts("panel.url", "url");
    return urls.empty() ? std::string("<none>") : urls.back();
  }
};

// ---------------------------------------------------------------------------------------------
// The panel URL, character for character.
// ---------------------------------------------------------------------------------------------
struct UrlCase {
  const char* label;
  bool connection;  // the session's connection gives the server base
  // The full argument list with the program name first; the server address is the entry that
  // follows "-Url".
  std::vector<std::string> arguments;
  // An empty value still sets the variable, which is not the same as leaving it out: an empty
  // access variable counts as set, while an empty tenant adds nothing to the URL.
  std::vector<std::pair<const char*, const char*>> environment;
  const char* widget;
  // The expected text lists the options in this same order.
  std::vector<std::pair<std::string, std::string>> options;
  std::string expected;  // after the base and the page path
};

class PanelUrlTest : public ControllerTest, public ::testing::WithParamInterface<UrlCase> {};

// Without a connection the base is empty and the URL starts directly with the page path. The
// world, arguments and environment must all be in place before OpenPanel, which builds the URL.
TEST_P(PanelUrlTest, ExactText) {
  const UrlCase& c = GetParam();
  if (c.connection) LoadWorld(TestWorld("[]"));
  ZelSetProcessArguments(c.arguments);
  for (const auto& [name, value] : c.environment) ZelSetEnv(name, value);
  ZelOmxOHMap<ZelString, ZelString> options;
  for (const auto& [key, value] : c.options) options.Insert(ZelString(key), ZelString(value));
  OpenPanel(c.widget, options);
  const std::string base = c.connection ? std::string(kTestServerBase) : std::string();
  EXPECT_EQ(PanelUrl(), base + kPagePath + c.expected);
}

// The rows fix the order of the parts: widget, serverurl, quorintenant, LAEnvVar, then the
// options. If both access variables are set, the plain one wins over FULL. An option with an empty
// value loses its "=" too, so "flag" gives "&widgetoption_flag". Keys and values are escaped
// separately and once: "a=b&c" becomes "a%3Db%26c" while the "=" before it stays bare, and "100%"
// becomes "100%25", where a second pass would give "100%2525". Text outside ASCII is escaped byte
// by byte as UTF-8, so the bytes C3 A9 become "%C3%A9".
const UrlCase kUrls[] = {
    {"bare", false, {}, {}, "W", {}, "W"},
    {"connection", true, {}, {}, "W", {}, "W"},
    {"url_argument", false, {"host", "-Url", "https://a.b:8080/x;y@z"}, {}, "W", {},
     "W&serverurl=https%3A%2F%2Fa.b%3A8080%2Fx%3By%40z"},
    {"tenant", false, {}, {{"RQX_ONLINE_INSTANCE", "R1 eu"}}, "W", {}, "W&quorintenant=R1%20eu"},
    {"empty_tenant", false, {}, {{"RQX_ONLINE_INSTANCE", ""}}, "W", {}, "W"},
    {"manage_access", false, {}, {{"Quorin_Ownership_ManageAccess", ""}}, "W", {}, "W&LAEnvVar=LAManageAccess"},
    {"manage_access_full", false, {}, {{"Quorin_Ownership_ManageAccess_FULL", "1"}}, "W", {},
     "W&LAEnvVar=LAManageAccessFULL"},
    {"both_access", false, {}, {{"Quorin_Ownership_ManageAccess", "1"}, {"Quorin_Ownership_ManageAccess_FULL", "1"}},
     "W", {}, "W&LAEnvVar=LAManageAccess"},
    {"empty_option", false, {}, {}, "W", {{"flag", ""}, {"k", "v"}}, "W&widgetoption_flag&widgetoption_k=v"},
    {"reserved_characters", false, {}, {}, "W", {{"v", "% / : ; @ & = \\ ? # +"}},
     "W&widgetoption_v=%25%20%2F%20%3A%20%3B%20%40%20%26%20%3D%20%5C%20%3F%20%23%20%2B"},
    {"percent_once", false, {}, {}, "W", {{"v", "100%"}}, "W&widgetoption_v=100%25"},
    {"a_equals_b", false, {}, {}, "W", {{"v", "a=b&c"}}, "W&widgetoption_v=a%3Db%26c"},
    {"unreserved_kept", false, {}, {}, "W", {{"v", "Az09-._~"}}, "W&widgetoption_v=Az09-._~"},
    {"non_ascii", false, {}, {}, "Wid\xC3\xA9", {{"v", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\xA7"}},
     "Wid%C3%A9&widgetoption_v=%C3%A9%E2%82%AC%F0%9F%94%A7"},
    {"hostile_key", false, {}, {}, "W", {{"k&widget=X", "1"}, {"a=b", ""}},
     "W&widgetoption_k%26widget%3DX=1&widgetoption_a%3Db"},
    {"widget_escaped", false, {}, {}, "a b&c", {}, "a%20b%26c"},
    {"everything", true, {"host", "-Url", "u"}, {{"RQX_ONLINE_INSTANCE", "t"}, {"Quorin_Ownership_ManageAccess_FULL", ""}},
     "W", {{"client_app_domain", "TALVERON Native"}}, "W&serverurl=u&quorintenant=t&LAEnvVar=LAManageAccessFULL"
     "&widgetoption_client_app_domain=TALVERON%20Native"},
};

// The label becomes part of the test name, so it has to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PanelUrlTest, ::testing::ValuesIn(kUrls),
                         [](const auto& row) { return std::string(row.param.label); });

// The tenant found at the first start is kept: the second start still writes "first" although the
// variable already says "second".
TEST_F(ControllerTest, TenantIsReadOncePerProcess) {
  ZelSetEnv("RQX_ONLINE_INSTANCE", "first");
  OpenPanel();
  EXPECT_EQ(PanelUrl(), std::string(kPagePath) + "W&quorintenant=first");
  ZelSetEnv("RQX_ONLINE_INSTANCE", "second");
  // Calls StartPanel directly on the same controller, so both starts share one process and one
  // module state.
  _Controller->StartPanel("Test", "W", {}, _Controller, 0);
  EXPECT_EQ(PanelUrl(), std::string(kPagePath) + "W&quorintenant=first");
}

TEST_F(ControllerTest, ConnectionWithEmptyUriGivesTwoSlashes) {
  std::string error;
  ASSERT_EQ(ZelPLMWorld::LoadText(R"({"connections":[{"repository":"","state":1,"parameters":{"ENV_SERVERPROTOCOL":"http",
      "ENV_SERVERNAME":"down","ENV_SERVERPORT":"1","ENV_URI":"x"}},{"repository":"","state":0,"parameters":{
      "ENV_SERVERPROTOCOL":"https","ENV_SERVERNAME":"up","ENV_SERVERPORT":"443","ENV_URI":""}}]})",
                                  error),
            S_OK)
      << error;
  ZelUnicodeString url;
  EXPECT_EQ(ZelPLMBaseLifeCycleCmdController::GetServerUrl(url), S_OK);
  EXPECT_EQ(url.Str(), "https://up:443/");
  ZelPLMWorld::Clear();
  // The variable still holds the earlier address here, so the check that follows shows that a
  // failed call empties its output instead of leaving the old text.
  EXPECT_NE(ZelPLMBaseLifeCycleCmdController::GetServerUrl(url), S_OK);
  EXPECT_EQ(url.Str(), "");
}

TEST_F(ControllerTest, StartUpSetsTheContextMenuFlagAndWiresTheController) {
  ZelSetEnv("ZelCEF_DEVTOOLS", "");
  OpenPanel();
  ZelICAfrComponent_var component = Component();
  ASSERT_TRUE(component);
  ZelICAfrComponentElement_var element;
  // The element is looked up under the panel name plus "Viewer", here "Test" + "Viewer".
  ASSERT_EQ(component->GetElement("TestViewer", element.Put()), S_OK);
  ZelICAfrComponentProperty_var flag;
  ASSERT_EQ(element->GetProperty("UseContextMenuFlag", flag.Put()), S_OK);
  ZelBaseUnknown_var value;
  (void)flag->GetValue(value);
  // Starts at a value the flag does not take, so an unboxing that writes nothing cannot pass for
  // 1.
  int flagValue = -1;
  EXPECT_EQ(ZelBoxingOfint::Unbox(value, flagValue), S_OK);
  EXPECT_EQ(flagValue, 1);
  EXPECT_TRUE(component->GetDisplayFlag());
  ZelICAfrComponentController_var controller;
  ASSERT_EQ(component->GetController(controller.Put()), S_OK);
  // The component holds an interface object that stands in front of the controller, so the
  // pointers themselves differ; GetImpl leads to the object behind it, and that is what has to
  // match.
  EXPECT_EQ(controller->GetImpl(), static_cast<ZelBaseUnknown*>(_Controller.Get()));
  EXPECT_TRUE(Viewer()->IsPageLoaded());
}

// Start-up with the component descriptions the host may have: whatever the viewer element
// offers, the component gets its controller and is attached to the current window's 3D
// viewer; only a viewer with a "Url" property gets the page; only a window component names
// the panel for the controller, without which the page calls reach nothing.
struct DescriptionCase {
  const char* label;
  const char* description;
  bool url;       // the page's URL was set
  bool panelKey;  // the page's events named the panel
};

class StartUpDescriptionTest : public ControllerTest, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(StartUpDescriptionTest, ControllerWiredWhateverTheViewer) {
  const DescriptionCase& c = GetParam();
  // Must come before OpenPanel, since the component is built from the registered description at
  // start-up.
  ZelRegisterComponentDescription("CAfrBaseLifeCycleCmdViewer.xml", c.description);
  LoadWorld(TestWorld("[]"));
  OpenPanel();
  ZelICAfrComponent_var component = Component();
  ASSERT_TRUE(component);
  ZelICAfrComponentController_var controller;
  ASSERT_EQ(component->GetController(controller.Put()), S_OK);
  EXPECT_EQ(controller->GetImpl(), static_cast<ZelBaseUnknown*>(_Controller.Get()));
  EXPECT_TRUE(component->GetDisplayFlag());
  ZelViewer* viewer = ZelFrmLayout::GetCurrentLayout()->GetCurrentWindow()->GetViewer();
  // The attachment to the window's viewer is expected in every row, including those without a
  // usable viewer element.
  EXPECT_EQ(component->GetAttachedViewer().Get(), static_cast<ZelBaseUnknown*>(viewer->GetVizViewer()));
  EXPECT_EQ(Events("panel.url").size(), c.url ? 1u : 0u);
  // Without a URL there is no page to send events, so the remaining checks apply to the rows that
  // load one.
  if (c.url) {
    Post("pageLoaded");
    EXPECT_EQ(Texts("page.message", "text"), std::vector<std::string>{"pageLoaded"});  // it reached the controller
    // In the "not_a_window" row the message does arrive, but the key stays empty, and so the
    // InitMap answer does not reach the page.
    EXPECT_EQ(_Controller->GetPanelKey().Str(), c.panelKey ? "TestCmd" : "");
    EXPECT_EQ(CallsOf(Received(), "InitMap").size(), c.panelKey ? 1u : 0u);
  }
}

// The literals use the delimiter X because the descriptions contain the sequence )" after
// $(PanelName), which would end a plain raw string early. The first row has no element with the
// expected name, the second has it without "Url", the third lacks window="true", and the last has
// everything.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, StartUpDescriptionTest,
    ::testing::Values(
        DescriptionCase{"no_viewer_element",
                        R"X(<Component title="$(PanelName)" window="true"><Element name="Other" type="UrlViewer">)X"
                        R"X(<Property name="Url" type="text"/></Element></Component>)X",
                        false, false},
        DescriptionCase{"viewer_without_url",
                        R"X(<Component title="$(PanelName)" window="true"><Element name="$(PanelName)Viewer" )X"
                        R"X(type="UrlViewer"><Property name="UseContextMenuFlag" type="int" value="0"/></Element>)X"
                        R"X(</Component>)X",
                        false, false},
        DescriptionCase{"not_a_window",
                        R"X(<Component title="$(PanelName)"><Element name="$(PanelName)Viewer" type="UrlViewer">)X"
                        R"X(<Property name="Url" type="text"/></Element></Component>)X",
                        true, false},
        DescriptionCase{"window",
                        R"X(<Component title="$(PanelName)" window="true"><Element name="$(PanelName)Viewer" )X"
                        R"X(type="UrlViewer"><Property name="Url" type="text"/></Element></Component>)X",
                        true, true}),
    [](const auto& row) { return std::string(row.param.label); });

// The controller to wire is the fourth argument, not the object StartPanel is called on. With null
// there, start-up stops before a panel is created; the receiving object does not step in for it.
TEST_F(ControllerTest, StartUpWithoutControllerDoesNothing) {
  ZelPLMBaseLifeCycleCmdController_var controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  controller->StartPanel("Test", "W", {}, nullptr, 0);
  EXPECT_TRUE(Events("panel.create").empty());
  EXPECT_FALSE(Component());
}

// ---------------------------------------------------------------------------------------------
// Setters and state.
// ---------------------------------------------------------------------------------------------
TEST_F(ControllerTest, FreshControllerState) {
  // No panel is opened, so these are the values the constructor leaves. Multiple selection is
  // allowed until an agent behavior turns it off.
  ZelPLMBaseLifeCycleCmdController_var controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  EXPECT_EQ(controller->GetOperation(), 0);
  EXPECT_TRUE(controller->AllowsMultiSelection());
  EXPECT_FALSE(controller->IsSendSelectionPending());
  EXPECT_FALSE(controller->IsSessionUpdateDone());
  EXPECT_EQ(controller->GetPanelKey().Str(), "");
  EXPECT_EQ(controller->GetCommand(), nullptr);
  EXPECT_EQ(controller->GetSessionUpdater(), nullptr);
  EXPECT_EQ(controller->GetDumpFilePath().Str(), "");
}

TEST_F(ControllerTest, AgentBehaviorFollowsEachCall) {
  ZelPLMBaseLifeCycleCmdController_var controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  // Bit 0x20000 alone decides: set, it turns multiple selection off, whatever the other bits say.
  // 0x20000 | 0x1 gives false, and 0xFFFFFFFFFFFDFFFF, which is every bit but that one, gives
  // true. The steps run on one controller and switch back and forth, so a value that stuck from an
  // earlier call would show.
  const struct {
    std::uint64_t behavior;
    bool multi;
  } steps[] = {{0x20000, false}, {0, true}, {0x20000 | 0x1, false}, {0xFFFFFFFFFFFDFFFFull, true},
               {0xFFFFFFFFFFFFFFFFull, false}};
  for (const auto& step : steps) {
    controller->SetAgentBehavior(step.behavior);
    EXPECT_EQ(controller->AllowsMultiSelection(), step.multi) << std::hex << step.behavior;
  }
}

TEST_F(ControllerTest, SettersKeepCopiesAndCountedReferences) {
  LoadWorld(TestWorld(R"([{"name":"Bolt","kind":"reference"}])"));
  ZelPLMBaseLifeCycleCmdController_var controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  ZelListValZelBaseUnknown_var selection;
  selection.Append(ZelBaseUnknown_var(ZelPLMWorld::GetComponent("Bolt")));
  ZelOmxOHMap<ZelPLMID, ZelOmxAny> data;
  data.Insert(ZelPLMWorld::GetPLMID("Bolt"), ZelOmxAny(ZelUnicodeString("d")));
  EXPECT_EQ(controller->SetSelection(selection, data), 0);
  EXPECT_EQ(controller->SetOperation(7), 0);
  ZelListValZelBaseUnknown_var actions;
  actions.Append(ZelNew<ZelCommand>(ZelString("an action")));
  EXPECT_EQ(controller->SetActions(actions), 0);
  // Emptying the caller's containers after the setters shows that the controller does not share
  // them: its own sizes must stay at 1.
  selection.RemoveAll();
  data.RemoveAll();
  actions.RemoveAll();
  EXPECT_EQ(controller->GetOperation(), 7);
  EXPECT_EQ(controller->GetSelection().Size(), 1);
  EXPECT_EQ(controller->GetSelectionData().Size(), 1);
  // Has to stop the test on failure, because the next line reads the item.
  ASSERT_EQ(controller->GetActions().Size(), 1);
  // List positions start at 1, so [1] is the first and here the sole action.
  EXPECT_EQ(controller->GetActions()[1]->GetRefCount(), 1u);  // held by the controller alone
}

TEST_F(ControllerTest, CommandIsHeldOnce) {
  ZelPLMBaseLifeCycleCmdController_var controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  ZelVar<ZelPLMBaseLifeCycleCmdWidgetCmd> command = ZelNew<ZelPLMBaseLifeCycleCmdWidgetCmd>(
      ZelString("W"), static_cast<ZelPLMBaseLifeCycleCmdWidgetCmd::PLMOperation>(1), ZelString("Cmd"), ZelString("Test"),
      ZelWidgetApplicationLC, 0, 0);
  // The count is measured rather than assumed, so the test compares differences and does not
  // depend on how many references the command starts with.
  const ULONG alone = command->GetRefCount();
  EXPECT_EQ(controller->SetCommand(command), 0);
  // Setting the same command again must let go of the earlier reference or take no new one;
  // otherwise the count would end at alone + 2.
  EXPECT_EQ(controller->SetCommand(command), 0);
  EXPECT_EQ(command->GetRefCount(), alone + 1);
  EXPECT_EQ(controller->GetCommand(), command.Get());
  // Null is accepted and gives the reference back, which returns the count to its starting value.
  EXPECT_EQ(controller->SetCommand(nullptr), 0);
  EXPECT_EQ(command->GetRefCount(), alone);
}

// ---------------------------------------------------------------------------------------------
// Message box.
// ---------------------------------------------------------------------------------------------
struct BoxCase {
  int severity;
  // The complete style value expected in the box event, compared as a number.
  int style;
};

class SendErrorSelTest : public ControllerTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(SendErrorSelTest, StylePerSeverity) {
  ZelPLMBaseLifeCycleCmdController_var controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  // The text contains "%" and "%s" on purpose: it must reach both the box and the trace unchanged,
  // so it may not be used as a format string on the way.
  EXPECT_EQ(controller->_sendErrorSel(ZelUnicodeString("50% done %s"), GetParam().severity), 0);
  const auto boxes = Events("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text("name"), "notif");
  EXPECT_EQ(boxes[0].Text("title"), "Information");
  EXPECT_EQ(boxes[0].Text("text"), "50% done %s");
  // Event fields are text, so the style is turned back into a number before the comparison.
  EXPECT_EQ(std::stoll(boxes[0].Text("style")), GetParam().style);
  EXPECT_TRUE(Traced("_sendErrorSel " + std::to_string(GetParam().severity) + " 50% done %s\n"));
}

// Severities 1 and 2 have styles of their own. 0, 7 and -1 share one style, which shows that
// values outside the known ones, negative ones included, fall back to the same default.
INSTANTIATE_TEST_SUITE_P(Severities, SendErrorSelTest,
                         ::testing::Values(BoxCase{1, 0x8100000}, BoxCase{2, 0x10100000}, BoxCase{0, 0x8004000},
                                           BoxCase{7, 0x8004000}, BoxCase{-1, 0x8004000}));

// The result stays 0 although nothing is shown, so a caller cannot tell from it whether the user
// saw the message. First the main window alone is missing, then the frame as well.
TEST_F(ControllerTest, NoBoxWithoutFrameOrMainWindow) {
  ZelPLMBaseLifeCycleCmdController_var controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  ZelSetMainWindowPresent(false);
  EXPECT_EQ(controller->_sendErrorSel(ZelUnicodeString("t"), 1), 0);
  ZelSetFramePresent(false);
  EXPECT_EQ(controller->_sendErrorSel(ZelUnicodeString("t"), 1), 0);
  EXPECT_TRUE(Events("box").empty());
}

// ---------------------------------------------------------------------------------------------
// Viewer, path elements, selected objects, destruction.
// ---------------------------------------------------------------------------------------------
TEST_F(ControllerTest, ViewerBeforeAndAfterTheFirstEvent) {
  ZelPLMBaseLifeCycleCmdController_var fresh = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  EXPECT_EQ(fresh->GetViewer(), nullptr);  // no event yet: no panel key
  OpenPanel();  // the page's navigation event names the panel
  EXPECT_EQ(_Controller->GetPanelKey().Str(), "TestCmd");
  ZelFrmWindow* window = ZelFrmLayout::GetCurrentLayout()->GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(_Controller->GetViewer(), window->GetViewer());
  // The test still holds the controller, but with the component deleted GetViewer has to answer
  // null instead of a pointer found earlier.
  ZelCAfrComponentServices::ZelCAfrDeleteComponent("TestCmd");
  EXPECT_EQ(_Controller->GetViewer(), nullptr);
}

TEST_F(ControllerTest, PathElementsAndSelectedObjects) {
  LoadWorld(TestWorld(R"([{"name":"Bolt","kind":"reference"}])"));
  ZelPLMBaseLifeCycleCmdController_var controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  // Taken before the null call, so that an object created and left behind for a null input would
  // show in the count.
  const long live = ZelBaseUnknown::LiveObjects();
  EXPECT_EQ(controller->CreatePathElement(nullptr), nullptr);
  EXPECT_EQ(ZelBaseUnknown::LiveObjects(), live);
  ZelBaseUnknown_var bolt(ZelPLMWorld::GetComponent("Bolt"));
  // Adopt takes over the reference that comes with the returned raw pointer. Wrapping it in the
  // ordinary way would add a second one and the element would not be freed.
  ZelPathElement_var element = ZelPathElement_var::Adopt(controller->CreatePathElement(bolt));
  ASSERT_TRUE(element);
  EXPECT_EQ(element->GetLeaf(), bolt->GetImpl());
  ZelListValZelBaseUnknown_var objects;
  // This controller was given no selection; that "Bolt" exists in the world and has a path element
  // does not make it a selected object.
  controller->GetSelectedObjects(objects);
  EXPECT_TRUE(objects.IsEmpty());
}

TEST_F(ControllerTest, DestructionTraceIsWrittenEveryTime) {
  {
    // The variable is the sole holder, so the end of the block destroys the controller. Checking
    // the trace on both sides of that point ties it to the destruction and not to the
    // construction.
    ZelPLMBaseLifeCycleCmdController_var controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
    EXPECT_FALSE(Traced("\n destroy controller \n"));
  }
  EXPECT_TRUE(Traced("\n destroy controller \n"));
}

// ---------------------------------------------------------------------------------------------
// Message dump.
// ---------------------------------------------------------------------------------------------
class DumpTest : public ControllerTest {
 protected:
  // The folder name includes the test name, so the tests of this class do not write into each
  // other's folders, and leftovers of an earlier run are removed first. The switch is set to an
  // empty value: being present is enough to turn the dump on. It has to be set before a test
  // creates its first controller.
  void SetUp() override {
    ControllerTest::SetUp();
    _Folder = std::filesystem::temp_directory_path() /
              ("ctl-dump-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(_Folder);
    std::filesystem::create_directories(_Folder);
    ZelSetEnv("DisplaymessagesFromWeb", "");
  }
  void TearDown() override {
    ControllerTest::TearDown();
    std::filesystem::remove_all(_Folder);
  }
  // A missing file gives an empty string, just like an empty file; comparing with the header line
  // therefore also proves that the file exists.
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Belongs to one test; SetUp creates it and TearDown removes it with everything inside.
  std::filesystem::path _Folder;
};

// The path is plain joining: folder + "/" + "run1" + "_DumpMessages.txt". Nothing adds a separator
// if the second variable does not supply one.
TEST_F(DumpTest, PathIsTheThreeVariablesGlued) {
  ZelSetEnv("KSR_QTV_OUT", _Folder.c_str());
  ZelSetEnv("KSR_QTV_SLASH", "/");
  ZelSetEnv("QTV_LOG_NAME", "run1");
  LoadWorld(TestWorld("[]"));
  OpenPanel();
  const std::filesystem::path dump = _Folder / "run1_DumpMessages.txt";
  EXPECT_EQ(_Controller->GetDumpFilePath().Str(), dump.string());
  // The header is there before the page has sent a message, so it comes from creating the
  // controller and not from the first dump.
  EXPECT_EQ(Read(dump), "Dump messages from web :\n");
  // The "%" and "%s" must arrive in the file as they are, followed by a line break.
  Post(R"(onDisplayMessageQTV={"ID":[],"message":"100% %s done"})");
  EXPECT_TRUE(Traced("ReceiveNotification onDisplayMessageQTV************************\n"));
  EXPECT_EQ(Read(dump), "Dump messages from web :\n100% %s done\n");
  // A second panel starts the file again.
  ZelPLMBaseLifeCycleCmdController_var second = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  // Constructing the second controller is enough to cut the file back to its header, without
  // opening a panel; the message dumped before is lost.
  EXPECT_EQ(Read(dump), "Dump messages from web :\n");
}

// With the slash and log name variables not set here, ".../out" + "_DumpMessages.txt" names a file
// next to where a folder "out" would be, not inside one.
TEST_F(DumpTest, WithoutSlashTheNameIsGluedToTheFolder) {
  ZelSetEnv("KSR_QTV_OUT", (_Folder / "out").c_str());
  ZelPLMBaseLifeCycleCmdController_var controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  EXPECT_EQ(Read(_Folder / "out_DumpMessages.txt"), "Dump messages from web :\n");
}

TEST_F(DumpTest, FileThatCannotBeCreatedIsSkipped) {
  // The value ends in a slash, so the file would be "_DumpMessages.txt" inside a folder whose
  // parents do not exist. They are not created, and the file cannot be opened.
  ZelSetEnv("KSR_QTV_OUT", (_Folder / "no" / "such" / "folder/").c_str());
  LoadWorld(TestWorld("[]"));
  OpenPanel();
  // Sends a message to dump while there is no file; the pageLoaded after it must still be
  // answered.
  Post(R"(onDisplayMessageQTV={"ID":[],"message":"m"})");
  Post("pageLoaded");
  EXPECT_FALSE(std::filesystem::exists(_Folder / "no"));
  EXPECT_EQ(CallsOf(Received(), "InitMap").size(), 1u);  // the panel goes on
}

TEST_F(DumpTest, SwitchIsReadWhenTheModuleIsLoaded) {
  ZelSetEnv("KSR_QTV_OUT", (_Folder / "a").c_str());
  ZelPLMBaseLifeCycleCmdController_var first = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  ZelUnsetEnv("DisplaymessagesFromWeb");  // too late for this host
  // Gets the same dump path as the first controller, because the switch was kept from before the
  // variable was removed. The variable is not looked up again for each controller.
  ZelPLMBaseLifeCycleCmdController_var second = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  EXPECT_EQ(second->GetDumpFilePath().Str(), (_Folder / "a_DumpMessages.txt").string());
}

// Uses ControllerTest because the SetUp of DumpTest would set the switch. Without it the path
// stays empty and the message is passed over without even its trace.
TEST_F(ControllerTest, NoDumpWithoutTheSwitch) {
  LoadWorld(TestWorld("[]"));
  OpenPanel();
  Post(R"(onDisplayMessageQTV={"ID":[],"message":"m"})");
  EXPECT_EQ(_Controller->GetDumpFilePath().Str(), "");
  EXPECT_FALSE(Traced("ReceiveNotification onDisplayMessageQTV************************\n"));
}

// ---------------------------------------------------------------------------------------------
// Registration.
// ---------------------------------------------------------------------------------------------
TEST_F(ControllerTest, MetaClassAnswers) {
  ZelPLMBaseLifeCycleCmdController_var controller = ZelNew<ZelPLMBaseLifeCycleCmdController>();
  EXPECT_STREQ(controller->IsA(), "ZelPLMBaseLifeCycleCmdController");
  EXPECT_TRUE(controller->IsAKindOf("ZelPLMBaseLifeCycleCmdController"));
  EXPECT_TRUE(controller->IsAKindOf("ZelCommand"));
  EXPECT_FALSE(controller->IsAKindOf("ZelPLMBaseLifeCycleCmdNotif"));
  // A null name is answered with false instead of being compared.
  EXPECT_FALSE(controller->IsAKindOf(nullptr));
  const ZelMetaClass* meta = controller->GetMetaObject();
  // The instance and the class give the same meta object, so comparing pointers is a valid test of
  // class.
  EXPECT_EQ(meta, ZelPLMBaseLifeCycleCmdController::ClassMetaObject());
  EXPECT_EQ(meta->GetKind(), 1);
  EXPECT_STREQ(meta->GetLateType(), "Null");
  EXPECT_STREQ(meta->GetFramework(), "ZelImmQDMBaseUI");
  EXPECT_STREQ(meta->GetBase()->GetName(), "ZelCommand");
  const ZelOMModule* module = ZelOMModule::Find("ZelPLMBaseLifeCycleCmdWidget");
  ASSERT_NE(module, nullptr);
  // A lower bound, so that further classes registered by the module do not break this test.
  EXPECT_GE(module->GetRegisteredCount(), 1);
}

TEST_F(ControllerTest, TieForwardsToComponentAction) {
  LoadWorld(TestWorld("[]"));
  OpenPanel();
  ZelICAfrComponentController_var tie = ZelQueryInterface<ZelICAfrComponentController>(_Controller);
  ASSERT_TRUE(tie);
  // The interface is served by a separate object, the tie; the next check shows that its GetImpl
  // leads back to the controller.
  EXPECT_NE(static_cast<ZelBaseUnknown*>(tie.Get()), static_cast<ZelBaseUnknown*>(_Controller.Get()));
  EXPECT_EQ(tie->GetImpl(), static_cast<ZelBaseUnknown*>(_Controller.Get()));
  EXPECT_STREQ(tie->IsA(), "TIEZelICAfrComponentControllerZelPLMBaseLifeCycleCmdController");
  EXPECT_EQ(tie->ComponentAction(nullptr), E_FAIL);
  ZelListValZelBaseUnknown_var items;
  // A page message travels as one boxed binary in the form header=text; the text after "=" is what
  // the trace below must contain.
  items.Append(ZelBoxingOfZelBinary::Box(ZelBinary(std::string("onLogToTRAMOXOUTPUT=through the tie"))));
  // Built by hand and passed to the tie directly, so the result can be checked on ComponentAction
  // itself instead of going through Post.
  ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>(
      ZelString(), ZelString("JavaScriptNotification"), ZelBaseUnknown_var(Component()), items);
  EXPECT_EQ(tie->ComponentAction(event), S_OK);
  EXPECT_TRUE(Traced("through the tie"));
  // The tie answers the controller's other interfaces through the controller.
  ZelBaseUnknown_var base = ZelQueryInterface<ZelBaseUnknown>(tie);
  EXPECT_TRUE(base);
}

TEST_F(ControllerTest, TieFactoryIsExportedByItsName) {
  using Factory = IUnknown* (*)(ZelBaseUnknown*, ZelBaseUnknown*);
  // The dictionary is asked by class and interface together, the pair that selects a tie.
  const Factory factory =
      ZelFillDictionary::Find(ZelPLMBaseLifeCycleCmdController::ClassMetaObject(), ZelICAfrComponentController::ClassId());
  ASSERT_NE(factory, nullptr);
  // Exported without decoration, so that the host finds it by its exact name.
  void* exported = dlsym(RTLD_DEFAULT, "CreateTIEZelICAfrComponentControllerZelPLMBaseLifeCycleCmdController");
  // Equal addresses show that the registered factory and the exported symbol are the same
  // function. A name with C++ decoration would not be found by dlsym, and neither would a symbol
  // that is absent from the dynamic symbol table.
  EXPECT_EQ(reinterpret_cast<void*>(factory), exported);
  EXPECT_NE(dlsym(RTLD_DEFAULT, "TIEZelICAfrComponentControllerZelPLMBaseLifeCycleCmdControllerMetaObject"), nullptr);
}

}  // namespace
