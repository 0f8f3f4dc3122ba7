// The lifecycle widget command, started from command headers as the host starts it: its
// arguments, its graph with and without provided objects, its hooks, the options its panel
// gets, and the current selection it replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ModuleFixture.h"
#include "TestLifecycleCmd.h"
#include "ZelApplicationFrame.h"
#include "ZelCAfrComponentServices.h"
#include "ZelCSO.h"
#include "ZelCommandHeader.h"
#include "ZelHostControls.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelPLMBaseLifeCycleCmdController.h"
#include "ZelPLMBaseLifeCycleCmdMngr.h"
#include "ZelPLMWorld.h"
#include "ZelQDMNavPLMServices.h"
#include "ZelStateCommand.h"

namespace {

using Arguments = std::vector<std::pair<std::string, std::string>>;
using Log = std::vector<std::string>;

std::string IdOf(const char* name) { return ZelPLMWorld::GetPhysicalIdText(name).Str(); }

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char may hold.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The PLMIDs of the query objects of a selection, in order (null for anything else).
std::vector<ZelPLMID> PLMIDsOf(const ZelListValZelBaseUnknown_var& selection) {
  // Gets one entry per object, even when no PLMID can be read, so positions in the result match
  // positions in the selection.
  std::vector<ZelPLMID> plmids;
  for (const ZelBaseUnknown_var& object : selection) {
    // Declared inside the loop, so a failed read cannot leave the PLMID of the object before it in
    // the result.
    ZelPLMID plmid;
    // A query object tells its PLMID itself; anything else goes through the navigation services.
    // Both results are ignored, so a failure shows as a mismatch in the caller's comparison.
    if (ZelIQDMNavObjAttrRead_var query = ZelQueryInterface<ZelIQDMNavObjAttrRead>(object))
      (void)query->GetPLMID(plmid);
    else
      (void)ZelQDMNavPLMServices::GetPLMID(object, plmid, 1, 0);
    plmids.push_back(plmid);
  }
  return plmids;
}

// Looks the manager up by panel name plus "Cmd", so the default finds "MaturityCmd". The tests
// take a null result as proof that no panel is displayed, and must check for it before using the
// pointer.
ZelPLMBaseLifeCycleCmdMngr* Panel(const char* panelName = "Maturity") {
  return ZelPLMBaseLifeCycleCmdMngr::Find(ZelString(panelName) + "Cmd");
}

ZelCSO* CurrentSelection() { return ZelFrmEditor::GetCurrentEditor()->GetCSO(); }

// Shared base of the tests here. Start registers and runs a header, Pick then answers the waiting
// agent if no objects were provided, and _Log collects the names of the hooks in the order they
// ran.
class LifecycleCommandTest : public ModuleTest {
 protected:
  // Starts a header of the test command as the host does, inside one task of the loop.
  void Start(const TestLifecycleSettings& settings, const TestLifecycleHooks& hooks,
             const Arguments& arguments) {
    // The command's hooks write through this pointer to _Log, which belongs to the fixture and so
    // outlives the calls made within a test.
    _Header = RegisterTestLifecycleHeader("TestMaturityHdr", settings, hooks, &_Log, arguments);
    // A failed ASSERT leaves just this helper, not the calling test, which goes on with a null
    // _Header; Running copes with that.
    ASSERT_NE(_Header, nullptr);
    RunAsTask([this] { EXPECT_EQ(_Header->StartCommand(), S_OK); });
  }
  // The user picks objects of the world for the waiting agent.
  void Pick(const std::vector<const char*>& names) {
    // The order of the names is the order of the selection, which matters where a single element
    // is taken from it. Call this while an agent is waiting, as the replay must answer S_OK.
    ZelListValZelBaseUnknown_var objects;
    for (const char* name : names) objects.Append(ZelPLMWorld::GetObject(name));
    RunAsTask([&] { EXPECT_EQ(ZelPlayUserSelection(objects), S_OK); });
  }
  // Null before a header exists and also once its command has ended, so the tests use it to see
  // whether the command still waits.
  TestLifecycleCmd* Running() const {
    return _Header ? dynamic_cast<TestLifecycleCmd*>(_Header->GetRunningCommand()) : nullptr;
  }

  ZelCommandHeader* _Header = nullptr;
  Log _Log;
};

TEST_F(LifecycleCommandTest, ProvidedObjectsAreDisplayedAtOnceWithTheirOptions) {
  // B's identifier is given in lower case to show that resolving ignores case, while the option
  // keeps the text as it was typed.
  Start({}, {}, {{"SelectedObject1", IdOf("A")}, {"SelectedObject2", Lower(IdOf("B"))}, {"Mode", "edit"}});

  ZelPLMBaseLifeCycleCmdMngr* panel = Panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(_Journal.OfKind("panel.create").size(), 1u);
  EXPECT_EQ(_Journal.OfKind("panel.create")[0].Text("panel"), "MaturityCmd");
  // Validation hooks are not run for provided objects; the display hooks are.
  EXPECT_EQ(_Log, (Log{"ManageOptions", "ManageActions", "ClearCSO_OnExit"}));
  EXPECT_EQ(Running(), nullptr) << "the command ends once the panel is displayed";

  ZelPLMBaseLifeCycleCmdController* controller = panel->GetController();
  ASSERT_NE(controller, nullptr);
  // Compares PLMIDs rather than pointers, so the test does not depend on which object instances
  // the controller holds.
  EXPECT_EQ(PLMIDsOf(controller->GetSelection()),
            (std::vector<ZelPLMID>{ZelPLMWorld::GetPLMID("A"), ZelPLMWorld::GetPLMID("B")}));
  EXPECT_EQ(controller->GetOperation(), 1);
  ASSERT_NE(controller->GetCommand(), nullptr);
  const ZelPLMBaseLifeCycleCmdWidgetCmd::WidgetOptions& own = controller->GetCommand()->GetWidgetOptions();
  ASSERT_EQ(own.Size(), 3) << "every text argument is an option, the object ones included";
  // Still lower case: resolving the identifier does not rewrite the option.
  EXPECT_EQ(*own.Find(ZelString("SelectedObject2")), ZelString(Lower(IdOf("B")).c_str()));
  EXPECT_EQ(*own.Find(ZelString("Mode")), ZelString("edit"));
  // One server request resolved both identifiers, whatever their case.
  EXPECT_EQ(ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID"), 1);
}

// One set of header arguments with the objects and option keys it must give. An argument value may
// be the name of a world object, which the test replaces by its identifier.
struct ArgumentCase {
  const char* name;
  Arguments arguments;
  std::vector<const char*> provided;  // world objects provided, in order; none: acquisition
  std::vector<const char*> optionKeys;
};

class HeaderArguments : public LifecycleCommandTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(HeaderArguments, GiveOptionsAndProvidedObjects) {
  const ArgumentCase& c = GetParam();
  Arguments arguments;
  // Copies each pair, because the row is const and the value may be replaced.
  for (auto [id, value] : c.arguments) {
    // "A" becomes the identifier of A, while "edit"-like texts and "not an id" pass unchanged.
    if (ZelPLMWorld::HasObject(value)) value = IdOf(value.c_str());
    arguments.emplace_back(id, value);
  }
  Start({}, {}, arguments);

  ZelPLMBaseLifeCycleCmdMngr* panel = Panel();
  // The command is reached in two ways: after a display the header no longer runs it, so the
  // panel's controller gives it; otherwise it is still running and waiting for a selection.
  const ZelPLMBaseLifeCycleCmdWidgetCmd* command =
      panel ? panel->GetController()->GetCommand() : static_cast<ZelPLMBaseLifeCycleCmdWidgetCmd*>(Running());
  ASSERT_NE(command, nullptr);
  std::vector<ZelPLMID> expected;
  for (const char* name : c.provided) expected.push_back(ZelPLMWorld::GetPLMID(name));
  EXPECT_EQ(PLMIDsOf(command->GetProvidedObjects()), expected);
  EXPECT_EQ(panel != nullptr, !c.provided.empty()) << "displays at once exactly when objects were provided";
  // The reverse of the line above: an agent is armed exactly when no object was provided.
  EXPECT_EQ(ZelGetWaitingAgent() != nullptr, c.provided.empty());

  // Keys are compared as a list, so order counts. The first row expects "Selected" last, as in the
  // header, though sorting would put it first.
  std::vector<std::string> keys;
  for (const auto& [key, value] : command->GetWidgetOptions()) keys.push_back(key.Str());
  EXPECT_EQ(keys, std::vector<std::string>(c.optionKeys.begin(), c.optionKeys.end()));
}

// "Selected" is shorter than the "SelectedObject" prefix, so C becomes an option but no object. An
// identifier that gives no object still keeps its option: A, an unknown one and C give two objects
// and three keys. When nothing resolves, the command waits for the user as if no object had been
// named.
const ArgumentCase kArgumentCases[] = {
    {"PrefixAloneAndNumberedAreObjects",
     {{"SelectedObject", "A"}, {"SelectedObject7", "B"}, {"Selected", "C"}},
     {"A", "B"},
     {"SelectedObject", "SelectedObject7", "Selected"}},
    {"AnObjectTheServerDoesNotKnowIsLeftOut",
     {{"SelectedObject1", "A"}, {"SelectedObject2", "0F0000000000000000000000000000FF"}, {"SelectedObject3", "C"}},
     {"A", "C"},
     {"SelectedObject1", "SelectedObject2", "SelectedObject3"}},
    {"ADeletedObjectIsLeftOut", {{"SelectedObject1", "Gone"}, {"SelectedObject2", "B"}}, {"B"},
     {"SelectedObject1", "SelectedObject2"}},
    {"NonTextArgumentsAreSkipped", {{"#SelectedObject1", "5"}, {"Mode", "x"}}, {}, {"Mode"}},
    {"TextThatIsNoIdGivesNoObject", {{"SelectedObject1", "not an id"}}, {}, {"SelectedObject1"}},
    {"NoArgumentsWaitForTheUser", {}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Command, HeaderArguments, ::testing::ValuesIn(kArgumentCases),
                         [](const ::testing::TestParamInfo<ArgumentCase>& row) { return row.param.name; });

// What the header and the ManageOptions hook contribute, and what the panel must have in the end.
// Keys in neither list are not checked.
struct DisplayOptionsCase {
  const char* name;
  int operation;
  Arguments arguments;
  std::vector<std::pair<std::string, std::string>> set;  // ManageOptions sets
  std::vector<std::string> removed;                      // ManageOptions removes
  bool frame;
  // Options the panel gets: key -> value ("" with absent true: must be absent).
  std::vector<std::pair<std::string, std::string>> present;
  std::vector<std::string> absent;
};

class DisplayOptions : public LifecycleCommandTest, public ::testing::WithParamInterface<DisplayOptionsCase> {};

TEST_P(DisplayOptions, CompleteWhatThePanelGets) {
  const DisplayOptionsCase& c = GetParam();
  // Must come before Start, because the options are completed during the display, which happens
  // inside Start here.
  ZelSetFramePresent(c.frame);
  TestLifecycleSettings settings;
  settings.operation = c.operation;
  TestLifecycleHooks hooks;
  hooks.setOptions = c.set;
  hooks.removeOptions = c.removed;
  Arguments arguments = c.arguments;
  // A provided object makes the command display at once, so the panel can be read straight after
  // Start without a Pick.
  arguments.insert(arguments.begin(), {"SelectedObject1", IdOf("A")});
  Start(settings, hooks, arguments);

  ZelPLMBaseLifeCycleCmdMngr* panel = Panel();
  ASSERT_NE(panel, nullptr);
  // These are the panel's options, completed for display. They are separate from the command's
  // own, which are checked at the end.
  const auto& options = panel->GetWidgetOptions();
  for (const auto& [key, value] : c.present) {
    const ZelString* found = options.Find(ZelString(key.c_str()));
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found->Str(), value) << key;
  }
  for (const std::string& key : c.absent) EXPECT_FALSE(options.Contains(ZelString(key.c_str()))) << key;
  // The command's own options are left as the header gave them.
  EXPECT_EQ(panel->GetController()->GetCommand()->GetWidgetOptions().Size(), static_cast<int>(arguments.size()));
}

// The identifier expected for the world's change action, "CA1".
const char* const kChangeAction = "0C0000000000000000000000000000A1";
const char* const kContext = "Designer.Company.Standard";

// Operations 1 and 7 add the change action, 6 the security context, 10 both, 3 and 11 neither.
// Client values are filled in after the ManageOptions hook and just where missing: a removed
// domain comes back, while a name set by the header or the hook stands. Without a frame there is
// no client name to add.
const DisplayOptionsCase kDisplayOptionsCases[] = {
    {"ChangeActionOperation", 1, {}, {}, {}, true,
     {{"ChangeActionId", kChangeAction}, {"client_app_domain", "TALVERON Native"}, {"client_app_name", "PLMWorkbench"}},
     {"SecurityContext"}},
    {"ChangeActionOperation7", 7, {}, {}, {}, true, {{"ChangeActionId", kChangeAction}}, {"SecurityContext"}},
    {"SecurityContextOperation", 6, {}, {}, {}, true, {{"SecurityContext", kContext}}, {"ChangeActionId"}},
    {"BothForOperation10", 10, {}, {}, {}, true,
     {{"ChangeActionId", kChangeAction}, {"SecurityContext", kContext}}, {}},
    {"NeitherForOtherOperations", 3, {}, {}, {}, true, {}, {"ChangeActionId", "SecurityContext"}},
    {"NoneAbove10", 11, {}, {}, {}, true, {}, {"ChangeActionId", "SecurityContext"}},
    {"HeaderClientValuesStand", 1, {{"client_app_domain", "Mine"}, {"client_app_name", "Tool"}}, {}, {}, true,
     {{"client_app_domain", "Mine"}, {"client_app_name", "Tool"}}, {}},
    {"RemovedDomainComesBack", 1, {}, {}, {"client_app_domain"}, true,
     {{"client_app_domain", "TALVERON Native"}}, {}},
    {"HookSetsItsOwnName", 1, {}, {{"client_app_name", "Hooked"}}, {}, true, {{"client_app_name", "Hooked"}}, {}},
    {"NoFrameNoClientName", 1, {}, {}, {}, false, {{"client_app_domain", "TALVERON Native"}}, {"client_app_name"}},
};

INSTANTIATE_TEST_SUITE_P(Command, DisplayOptions, ::testing::ValuesIn(kDisplayOptionsCases),
                         [](const ::testing::TestParamInfo<DisplayOptionsCase>& row) { return row.param.name; });

// A world in which the change action cannot be found, and the trace that the display must leave.
struct ChangeActionTraceCase {
  const char* name;
  const char* changeActions;  // the world's "changeActions"
  const char* trace;
};

class ChangeActionTraces : public LifecycleCommandTest,
                           public ::testing::WithParamInterface<ChangeActionTraceCase> {};

TEST_P(ChangeActionTraces, AFailedLookupIsTracedAndAddsNothing) {
  std::string world(kModuleWorld);
  // Has to match kModuleWorld character for character. If it does not, find gives npos and replace
  // throws std::out_of_range, so a change to the fixture's text must be repeated here.
  const std::string from = R"("changeActions": {"multiChange": false, "current": "CA1", "unique": null})";
  world.replace(world.find(from), from.size(), std::string("\"changeActions\": ") + GetParam().changeActions);
  LoadWorld(world);
  // The default settings use operation 1, one of those that look up the change action.
  Start({}, {}, {{"SelectedObject1", IdOf("A")}});
  // The lookup failure does not stop the display; it costs just the option.
  ASSERT_NE(Panel(), nullptr);
  EXPECT_FALSE(Panel()->GetWidgetOptions().Contains(ZelString("ChangeActionId")));
  EXPECT_TRUE(Traced(GetParam().trace));
}

// The first row keeps a current action, "CA1", on purpose: with multiChange true a missing unique
// action must not fall back to it.
const ChangeActionTraceCase kChangeActionTraceCases[] = {
    {"MultiChangeWithoutUniqueAction", R"({"multiChange": true, "current": "CA1", "unique": null})",
     "calling ZelPLMServicesForECA::GetUniqueChangeAction in DisplayWidget FAILED\n"},
    {"NoCurrentAction", R"({"multiChange": false, "current": null, "unique": null})",
     "calling ChangeLogGetter.GetPLMIDOfTheCurrentAction in DisplayWidget FAILED\n"},
};

INSTANTIATE_TEST_SUITE_P(Command, ChangeActionTraces, ::testing::ValuesIn(kChangeActionTraceCases),
                         [](const ::testing::TestParamInfo<ChangeActionTraceCase>& row) { return row.param.name; });

// Hook results, whether a panel must follow, and the hook calls expected after the user's pick.
struct AcquisitionCase {
  const char* name;
  TestLifecycleHooks hooks;
  bool displayed;
  Log log;
};

class Acquisition : public LifecycleCommandTest, public ::testing::WithParamInterface<AcquisitionCase> {};

TEST_P(Acquisition, ValidatesThePickedObjectsThroughTheHooks) {
  const AcquisitionCase& c = GetParam();
  // Mode names no object, so the command arms its agent instead of displaying.
  Start({}, c.hooks, {{"Mode", "edit"}});
  EXPECT_EQ(Panel(), nullptr);
  ASSERT_NE(Running(), nullptr) << "waits for the user's selection";
  EXPECT_NE(ZelGetWaitingAgent(), nullptr);

  // Validation, and the display if accepted, run inside this call, so the results can be checked
  // right after it.
  Pick({"A", "B"});
  // An ASSERT, because the accepted branch below uses Panel() without a further check.
  ASSERT_EQ(Panel() != nullptr, c.displayed);
  // For a refusal the last name shows where the chain stopped: a failing second selection hook
  // leaves two names, and ManageControl is not reached.
  EXPECT_EQ(_Log, c.log);
  EXPECT_EQ(Running(), nullptr) << "the command ends, with or without a panel";
  if (!c.displayed) {
    EXPECT_TRUE(_Journal.OfKind("panel.create").empty());
    return;
  }
  ZelPLMBaseLifeCycleCmdController* controller = Panel()->GetController();
  EXPECT_EQ(controller->GetSelection().Size(), 2) << "what ManageSelection put in";
  EXPECT_EQ(controller->GetSelectionData().Size(), 2);
}

// The full chain for a picked selection. Provided objects skip its first three hooks. It stands
// above the table that copies it, since objects in one source file are initialized in order of
// definition.
const Log kDisplayLog{"ManageSelection2", "ManageSelection3", "ManageControl",
                      "ManageOptions",    "ManageActions",    "ClearCSO_OnExit"};

// Builds hooks from the three validation results, in the order in which they are called.
TestLifecycleHooks Hooks(HRESULT selection2, HRESULT selection3, HRESULT control) {
  TestLifecycleHooks hooks;
  hooks.selection2 = selection2;
  hooks.selection3 = selection3;
  hooks.control = control;
  return hooks;
}

// The two kinds of hook refuse differently. ManageSelection2 and ManageSelection3 refuse with a
// failure code, E_NOTIMPL included. ManageControl refuses with S_FALSE, while both 2 and E_FAIL
// let the display go on.
const AcquisitionCase kAcquisitionCases[] = {
    {"Accepted", Hooks(S_OK, S_OK, S_OK), true, kDisplayLog},
    {"FirstSelectionHookFails", Hooks(E_FAIL, S_OK, S_OK), false, {"ManageSelection2"}},
    {"SecondSelectionHookFails", Hooks(S_OK, E_NOTIMPL, S_OK), false, {"ManageSelection2", "ManageSelection3"}},
    {"ControlRefuses", Hooks(S_OK, S_OK, S_FALSE), false, {"ManageSelection2", "ManageSelection3", "ManageControl"}},
    {"ControlOtherAnswerAccepts", Hooks(S_OK, S_OK, 2), true, kDisplayLog},
    {"ControlFailureAccepts", Hooks(S_OK, S_OK, E_FAIL), true, kDisplayLog},
};

INSTANTIATE_TEST_SUITE_P(Command, Acquisition, ::testing::ValuesIn(kAcquisitionCases),
                         [](const ::testing::TestParamInfo<AcquisitionCase>& row) { return row.param.name; });

// Settings and hooks for one pick of A and B, with what must then be in the host's current
// selection.
struct CurrentSelectionCase {
  const char* name;
  unsigned char updateCSO;
  // Given to the agent at the start; a hook may still change it before the selection is replaced.
  std::uint64_t behavior;
  TestLifecycleHooks hooks;
  std::vector<const char*> expected;  // leaves of the current selection after validation
};

class CurrentSelectionUpdate : public LifecycleCommandTest,
                               public ::testing::WithParamInterface<CurrentSelectionCase> {};

TEST_P(CurrentSelectionUpdate, FollowsTheOneObjectBit) {
  const CurrentSelectionCase& c = GetParam();
  TestLifecycleSettings settings;
  settings.updateCSO = c.updateCSO;
  settings.agentBehavior = c.behavior;
  Start(settings, c.hooks, {});
  Pick({"A", "B"});

  ZelCSO* cso = CurrentSelection();
  // Checked first so that the loop cannot index past the end of the expected names.
  ASSERT_EQ(cso->GetSize(), static_cast<int>(c.expected.size()));
  for (int i = 1; i <= cso->GetSize(); ++i) {
    // Elements of the current selection are counted from 1 and the expected names from 0, hence
    // the i - 1 below.
    ZelPathElement* element = cso->GetElement(i);
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->GetLeaf(), nullptr) << "no null value in the current selection";
    EXPECT_TRUE(element->GetLeaf()->IsEqual(ZelPLMWorld::GetObject(c.expected[static_cast<std::size_t>(i - 1)]).Get()));
  }
}

// Leaves the agent without a value at validation, so the update has nothing to put into the
// current selection.
TestLifecycleHooks ResetAgent() {
  TestLifecycleHooks hooks;
  hooks.resetAgent = true;
  return hooks;
}

// Changes the behaviour after the start, to tell the agent's state at validation from the one in
// the settings.
TestLifecycleHooks AgentBehaviorAtValidation(std::uint64_t behavior) {
  TestLifecycleHooks hooks;
  hooks.agentBehavior = behavior;
  return hooks;
}

// From A and B, bit 0x20000 takes A alone, and without it both go in. The bit is read at
// validation: a start with 0 and a hook setting 0x20000 gives A. Replacement does not wait for
// acceptance, so a failing ManageSelection2, which prevents the panel, still leaves A and B
// selected. An agent without a value must give an empty selection, not a null element.
const CurrentSelectionCase kCurrentSelectionCases[] = {
    {"LeftAloneWhenNotAsked", 0, 0, {}, {}},
    {"WholeListWithoutTheBit", 1, 0, {}, {"A", "B"}},
    {"OneElementWithTheBit", 1, 0x20000, {}, {"A"}},
    {"ReplacedEvenWhenRefused", 1, 0, Hooks(E_FAIL, S_OK, S_OK), {"A", "B"}},
    {"TheAgentsBehaviourAtValidationDecides", 1, 0, AgentBehaviorAtValidation(0x20000), {"A"}},
    {"AgentWithoutValueAddsNothing", 1, 0x20000, ResetAgent(), {}},
    {"AgentWithoutValuesAddsNothing", 1, 0, ResetAgent(), {}},
};

INSTANTIATE_TEST_SUITE_P(Command, CurrentSelectionUpdate, ::testing::ValuesIn(kCurrentSelectionCases),
                         [](const ::testing::TestParamInfo<CurrentSelectionCase>& row) { return row.param.name; });

TEST_F(LifecycleCommandTest, WithSeveralChangeActionsTheUniqueOneIsAskedForTheSelection) {
  std::string world(kModuleWorld);
  const std::string from = R"("changeActions": {"multiChange": false, "current": "CA1", "unique": null})";
  // With current set to null, "CA1" can come from the unique lookup alone.
  world.replace(world.find(from), from.size(), R"("changeActions": {"multiChange": true, "current": null, "unique": "CA1"})");
  LoadWorld(world);
  TestLifecycleHooks hooks;
  hooks.takeAgentObjects = false;  // an empty selection of its own
  Start({}, hooks, {});
  // A is picked, yet the request below must count 0 objects: it is made for the command's own
  // selection, not for the agent's.
  Pick({"A"});
  ASSERT_NE(Panel(), nullptr);
  const std::vector<ZelJournalEvent> requests = _Journal.OfKind("server.request");
  // Other services may be journalled under the same kind, so the request is found by its service
  // name.
  const auto unique = std::find_if(requests.begin(), requests.end(), [](const ZelJournalEvent& e) {
    return e.Text("service") == "GetUniqueChangeAction";
  });
  // Guards the dereference below, which would be invalid on the end iterator.
  ASSERT_NE(unique, requests.end());
  EXPECT_EQ(unique->Text("count"), "0");
  EXPECT_EQ(*Panel()->GetWidgetOptions().Find("ChangeActionId"), ZelString("0C0000000000000000000000000000A1"));
}

// Displays one panel from two headers that differ in operation, options, life cycle, widget and
// agent behaviour, so each check shows which start a value came from. Widget name, life cycle and
// panel options stay with the first; command, operation, selection and actions follow the second.
TEST_F(LifecycleCommandTest, APanelDisplayedAgainKeepsItsStartButTakesTheNewCommand) {
  TestLifecycleSettings first;
  first.operation = 3;
  Start(first, {}, {{"SelectedObject1", IdOf("A")}, {"Mode", "first"}});
  ZelPLMBaseLifeCycleCmdMngr* panel = Panel();
  ASSERT_NE(panel, nullptr);

  TestLifecycleSettings second;
  second.operation = 7;
  second.widgetName = "OtherWidget";
  second.lifeCycle = ZelWidgetDocumentLC;
  second.agentBehavior = 0x20000;
  TestLifecycleHooks hooks;
  hooks.actions = 2;
  // A second header of its own, started directly and not through Start, so _Header keeps pointing
  // to the first one.
  ZelCommandHeader* again = RegisterTestLifecycleHeader("AgainHdr", second, hooks, &_Log,
                                                        {{"SelectedObject1", IdOf("B")}, {"Mode", "second"}});
  // Counted before the second start, so the check below measures just that start.
  const std::size_t urls = _Journal.OfKind("panel.url").size();
  RunAsTask([&] { EXPECT_EQ(again->StartCommand(), S_OK); });

  EXPECT_EQ(Panel(), panel) << "one manager per panel name";
  EXPECT_EQ(_Journal.OfKind("panel.url").size(), urls + 1) << "started again";
  EXPECT_EQ(panel->GetWidgetName(), "MaturityWidget");
  EXPECT_EQ(panel->GetLifeCycle(), ZelWidgetApplicationLC);
  EXPECT_EQ(*panel->GetWidgetOptions().Find("Mode"), ZelString("first"));
  ZelPLMBaseLifeCycleCmdController* controller = panel->GetController();
  ASSERT_NE(controller->GetCommand(), nullptr);
  EXPECT_EQ(*controller->GetCommand()->GetWidgetOptions().Find("Mode"), ZelString("second"));
  EXPECT_EQ(controller->GetOperation(), 7);
  EXPECT_EQ(PLMIDsOf(controller->GetSelection()), std::vector<ZelPLMID>{ZelPLMWorld::GetPLMID("B")});
  // Follows from the second command's behaviour 0x20000, the bit that limits the agent to one
  // element.
  EXPECT_FALSE(controller->AllowsMultiSelection());
  EXPECT_EQ(controller->GetActions().Size(), 2);
}

TEST_F(LifecycleCommandTest, ThePanelCallsTheHooksOfTheDerivedCommand) {
  TestLifecycleHooks hooks;
  hooks.takeAgentObjects = false;  // no selection of its own: the panel follows the host's
  TestLifecycleSettings settings;
  settings.updateCSO = 1;
  Start(settings, hooks, {});
  Pick({"A"});
  ASSERT_NE(Panel(), nullptr);
  // Forgets the hooks run during the display, so names found later come from the panel's own
  // calls.
  _Log.clear();

  // The user selects another object in the host: the panel asks the command for its targets.
  RunAsTask([] {
    // Emptying and adding run in one task, as a single change by the user.
    CurrentSelection()->Empty(0);
    CurrentSelection()->AddElement(ZelNew<ZelPathElement>(ZelPLMWorld::GetObject("B").Get()), 1);
  });
  // Looks for the name anywhere in the log, so further hook calls around it do not break the test.
  EXPECT_NE(std::find(_Log.begin(), _Log.end(), "ManageSelectionOnCSO"), _Log.end());

  // The user closes the panel: the command hears of it and the panel goes.
  RunAsTask([] { EXPECT_EQ(ZelUserClosesPanel("MaturityCmd"), S_OK); });
  EXPECT_NE(std::find(_Log.begin(), _Log.end(), "PanelClosed"), _Log.end());
  // The command had already ended when the panel was displayed, yet its PanelClosed hook still ran
  // before the manager went.
  EXPECT_EQ(Panel(), nullptr);
}

TEST_F(LifecycleCommandTest, ResourceFilesComeBeforeTheBases) {
  // Built directly, without a header and with a null log, to show the state of a command that was
  // never started.
  TestLifecycleCmd_var command = ZelNew<TestLifecycleCmd>(TestLifecycleSettings{}, TestLifecycleHooks{}, nullptr);
  // Index 0 and anything below it give the command's own file. Higher indexes are passed to the
  // base less one, so 2 asks the dialog agent for its 1.
  EXPECT_EQ(command->GetResourceFilename(0), "ZelPLMBaseLifeCycleCmdWidgetCmd");
  EXPECT_EQ(command->GetResourceFilename(-4), "ZelPLMBaseLifeCycleCmdWidgetCmd");
  EXPECT_EQ(command->GetResourceFilename(1), command->ZelDialogAgent::GetResourceFilename(0));
  EXPECT_EQ(command->GetResourceFilename(2), command->ZelDialogAgent::GetResourceFilename(1));
  // Outside a header start there are no arguments: no options, no objects.
  EXPECT_TRUE(command->GetWidgetOptions().IsEmpty());
  EXPECT_TRUE(command->GetProvidedObjects().IsEmpty());
  EXPECT_EQ(command->GetSelectionAgent(), nullptr);
  // No meta class of its own: the object model knows it as a state command.
  EXPECT_STREQ(command->IsA(), "ZelStateCommand");
  EXPECT_EQ(command->GetName(), "TestMaturityCmd");
}

// A copy takes over the options but not the agent. Its agent is null until the copy is started
// itself, so the two commands never share one.
TEST_F(LifecycleCommandTest, ACopyBuildsAnAgentOfItsOwn) {
  // Without a provided object the original stays waiting, which keeps it alive to be copied.
  Start({}, {}, {{"Mode", "edit"}});
  TestLifecycleCmd* original = Running();
  ASSERT_NE(original, nullptr);
  ASSERT_NE(original->GetSelectionAgent(), nullptr);

  TestLifecycleCmd_var copy = ZelNew<TestLifecycleCmd>(*original);
  EXPECT_EQ(copy->GetSelectionAgent(), nullptr);
  // The copied option is Mode, the one argument of the header.
  EXPECT_EQ(copy->GetWidgetOptions().Size(), 1);
  RunAsTask([&] { EXPECT_EQ(copy->Start(), S_OK); });
  ASSERT_NE(copy->GetSelectionAgent(), nullptr);
  EXPECT_NE(copy->GetSelectionAgent(), original->GetSelectionAgent());

  // The user's pick goes to the most recently armed agent: the copy's. It displays.
  Pick({"C"});
  EXPECT_NE(Panel(), nullptr);
  // The pick went to the copy, so the header's command is stopped explicitly; the answer does not
  // matter here.
  RunAsTask([&] { (void)_Header->StopCommand(); });
  // Lets go of the copy while the fixture, and the log its hooks write to, still exist.
  copy = nullptr;
}

TEST_F(LifecycleCommandTest, ADerivedCommandResolvesOverItsOwnCache) {
  TestLifecycleCmd_var command = ZelNew<TestLifecycleCmd>(TestLifecycleSettings{}, TestLifecycleHooks{}, nullptr);
  // One identifier that resolves, in lower case, and one text that cannot.
  ZelListValZelUnicodeString ids{ZelUnicodeString(Lower(IdOf("C")).c_str()), ZelUnicodeString("junk")};
  // Both rounds must give the same result, with null in the place of "junk" so that positions
  // match the identifiers. The single server request counted afterwards shows that the second
  // round was answered from the cache.
  for (int round = 1; round <= 2; ++round) {
    ZelListValZelPLMID plmids;
    EXPECT_EQ(command->PLMIDCompletion(ids, plmids), S_OK);
    EXPECT_EQ(plmids.Items(), (std::vector<ZelPLMID>{ZelPLMWorld::GetPLMID("C"), ZelPLMID_Null}));
  }
  EXPECT_EQ(ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID"), 1);
  // A failing server does not make the command's objects null for good.
  TestLifecycleCmd_var other = ZelNew<TestLifecycleCmd>(TestLifecycleSettings{}, TestLifecycleHooks{}, nullptr);
  ZelPLMWorld::SetFailure("GetPLMIDFromPhysicalID", E_FAIL);
  ZelListValZelPLMID failed;
  // A server failure is not reported by the result, which stays S_OK; callers see it as null
  // PLMIDs.
  EXPECT_EQ(other->PLMIDCompletion(ids, failed), S_OK);
  EXPECT_EQ(failed.Items(), (std::vector<ZelPLMID>{ZelPLMID_Null, ZelPLMID_Null}));
  // With the server answering again, the same command must ask once more, so the null from the
  // failed attempt must not have been cached.
  ZelPLMWorld::SetFailure("GetPLMIDFromPhysicalID", S_OK);
  ZelListValZelPLMID again;
  EXPECT_EQ(other->PLMIDCompletion(ids, again), S_OK);
  // This list is indexed from 1, so again[1] is the answer for the first identifier, C.
  EXPECT_EQ(again[1], ZelPLMWorld::GetPLMID("C"));
}

}  // namespace
