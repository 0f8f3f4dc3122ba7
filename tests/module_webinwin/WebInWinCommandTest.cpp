// The web-in-win command around its validation: the fixed values it gives the widget
// command, the access check, the lifecycle command controls, the two actions it hands the
// panel, and copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WebInWinFixture.h"
#include "ZelHostControls.h"
#include "ZelIImmWebToWinAction.h"

namespace {

// Looks at a command that was only constructed, so the values come from the constructors and
// setters, not from a start or a selection. The validated list, window status and browser answer
// must therefore be at their initial values.
TEST_F(WebInWinTest, GivesTheWidgetCommandItsFixedValues) {
  TestEvolutionCmd_var command = ZelNew<TestEvolutionCmd>(TestEvolutionSettings{}, nullptr);
  EXPECT_EQ(command->GetLifeCycle(), ZelWidgetApplicationLC);
  EXPECT_EQ(command->GetAgentBehavior(), 0x840800u);
  EXPECT_TRUE(command->GetUpdateCSO());
  EXPECT_EQ(static_cast<int>(command->GetPLMOperation()), TestEvolutionCmd::kOperation);
  EXPECT_EQ(static_cast<int>(command->GetOperation()), TestEvolutionCmd::kOperation);
  EXPECT_EQ(command->GetResourceFilename(0), "ZelPLMBaseWebInWinLifecycleCmd");
  // The class puts its own resource file at index 0, and a later index is shifted by one for the
  // dialog agent: 2 here is its 1. The qualified call bypasses the override to reach the inherited
  // answer directly.
  EXPECT_EQ(command->GetResourceFilename(2), command->ZelDialogAgent::GetResourceFilename(1));
  EXPECT_TRUE(command->GetValidatedComponents().IsEmpty());
  EXPECT_EQ(command->GetObjectWindowStatus(), 0);
  EXPECT_FALSE(command->IsSelectionFromBrowser());

  // What a creating module sets, and the defined start values it otherwise gets.
  EXPECT_EQ(command->GetOperationName(), "Evolve");
  EXPECT_EQ(command->GetSuccessCallbackCommand(), "EvolveDoneHdr");
  EXPECT_EQ(command->GetFailureCallbackCommand(), "EvolveFailedHdr");
  EXPECT_EQ(command->GetLifeCycleControlId(), 42);
  // Creates the base command itself, because the test command's constructor calls the setters and
  // would hide the start values. Showing the results is on by default; the texts are empty and the
  // identifier is 0.
  ZelVar<ZelPLMBaseWebInWinLifecycleCmd> plain = ZelNew<ZelPLMBaseWebInWinLifecycleCmd>(
      "W", static_cast<ZelPLMBaseWebInWinLifecycleCmd::PLMOperation>(20), "C", "P");
  EXPECT_TRUE(plain->GetOperationName().IsEmpty());
  EXPECT_TRUE(plain->GetSuccessCallbackCommand().IsEmpty());
  EXPECT_TRUE(plain->GetFailureCallbackCommand().IsEmpty());
  EXPECT_TRUE(plain->GetShowResultsInWindow());
  EXPECT_EQ(plain->GetLifeCycleControlId(), 0);
}

// One answer of the world's access check and whether the command may go on.
struct AccessCase {
  const char* name;
  const char* access;  // the world's "access" member
  bool granted;
};

class AccessCheck : public WebInWinTest, public ::testing::WithParamInterface<AccessCase> {};

// Starts the command twice, since a refusal must stop both ways in: once with an object given in
// the arguments, which needs no selection, and once interactively. The panel check speaks for the
// first start and the waiting agent for the second.
TEST_P(AccessCheck, ADeniedOrFailedCheckBuildsNoGraph) {
  const AccessCase& c = GetParam();
  LoadWorld(EvolutionWorld(c.access));
  Start({}, {{"SelectedObject1", ZelPLMWorld::GetPhysicalIdText("R1").Str()}}, "WithObjectsHdr");
  Start({}, {}, "InteractiveHdr");
  const bool traced = Traced("ZelPLMBaseWebInWinLifecycleCmd CheckAccess Evolve FAILED\n");
  EXPECT_EQ(traced, !c.granted);
  // A granted interactive start leaves an agent waiting for the user's selection; a denied one
  // must leave none.
  EXPECT_EQ(ZelGetWaitingAgent() != nullptr, c.granted);
  EXPECT_EQ(Panel() != nullptr, c.granted) << "with provided objects the panel shows only when granted";
  if (!c.granted) {
    EXPECT_EQ(Running(), nullptr) << "the command ends";
    EXPECT_TRUE(_Journal.OfKind("box").empty()) << "no message box";
  }
}

// An operation missing from the access list is granted, whereas one listed with null, a check that
// gives no answer, is denied.
const AccessCase kAccessCases[] = {
    {"Granted", R"("access": {"Evolve": true})", true},
    {"NotListedIsGranted", R"("access": {"Other": false})", true},
    {"Denied", R"("access": {"Evolve": false})", false},
    {"UnansweredCountsAsDenied", R"("access": {"Evolve": null})", false},
};

INSTANTIATE_TEST_SUITE_P(WebInWin, AccessCheck, ::testing::ValuesIn(kAccessCases),
                         [](const ::testing::TestParamInfo<AccessCase>& row) { return row.param.name; });

// The name holds "%s" and must come out unchanged, so it has to be passed to the trace as an
// argument and not as part of the format. Access is denied under the same name because the trace
// is written only on a refusal.
TEST_F(WebInWinTest, TheAccessTraceCarriesTheNameAsData) {
  LoadWorld(EvolutionWorld(R"("access": {"100%s Evolve": false})"));
  TestEvolutionSettings settings;
  settings.operationName = "100%s Evolve";
  Start(settings);
  EXPECT_TRUE(Traced("ZelPLMBaseWebInWinLifecycleCmd CheckAccess 100%s Evolve FAILED\n"));
}

// One set of registered controls, the calls expected on them and whether the panel still opens.
struct ControlCase {
  const char* name;
  const char* controls;  // the world's "lifecycleControls" member, or "" for none
  bool displayed;
  std::vector<std::string> calls;  // "control:operation" of each call, in order
};

class LifecycleControls : public WebInWinTest, public ::testing::WithParamInterface<ControlCase> {};

// Each control is asked in two steps, IsCommandControlled and then ControlCommand. The journal
// must show the exact sequence, which proves where the walk stopped as well as its result.
TEST_P(LifecycleControls, MayVetoTheCommand) {
  const ControlCase& c = GetParam();
  LoadWorld(EvolutionWorld(c.controls));
  Start();
  Pick({"R1", "R2"});
  EXPECT_EQ(Panel() != nullptr, c.displayed);
  std::vector<std::string> calls;
  for (const ZelJournalEvent& e : _Journal.OfKind("lifecycle.control")) {
    calls.push_back(e.Text("control") + ":" + e.Text("operation"));
    // 42 is the default controlId of TestEvolutionSettings, passed on through
    // SetLifeCycleControlId.
    EXPECT_EQ(e.Text("command"), "42") << "the identifier the creating module gave";
  }
  EXPECT_EQ(calls, c.calls);
}

// "first" is the result of IsCommandControlled and "second" that of ControlCommand. Veto returns
// 1, so the panel stays closed and Later is never asked. Broken fails its first step, so its 1 is
// never read and Fine is asked next. S_FALSE is not a failure, so Failed still gets its second
// call, and neither 2 nor E_FAIL vetoes the command.
const ControlCase kControlCases[] = {
    {"NoneRegistered", "", true, {}},
    {"EmptyList", R"("lifecycleControls": [])", true, {}},
    {"ARefusalStopsTheWalk",
     R"("lifecycleControls": [{"name": "Veto", "first": "S_OK", "second": 1}, {"name": "Later", "first": "S_OK", "second": 0}])",
     false,
     {"Veto:IsCommandControlled", "Veto:ControlCommand"}},
    {"AFailingFirstOperationSkipsTheControl",
     R"("lifecycleControls": [{"name": "Broken", "first": "E_FAIL", "second": 1}, {"name": "Fine", "first": "S_OK", "second": 0}])",
     true,
     {"Broken:IsCommandControlled", "Fine:IsCommandControlled", "Fine:ControlCommand"}},
    {"OnlyOneRefuses",
     R"("lifecycleControls": [{"name": "Two", "first": "S_OK", "second": 2}, {"name": "Failed", "first": "S_FALSE", "second": "E_FAIL"}])",
     true,
     {"Two:IsCommandControlled", "Two:ControlCommand", "Failed:IsCommandControlled", "Failed:ControlCommand"}},
};

INSTANTIATE_TEST_SUITE_P(WebInWin, LifecycleControls, ::testing::ValuesIn(kControlCases),
                         [](const ::testing::TestParamInfo<ControlCase>& row) { return row.param.name; });

// The order is part of the check: the names are collected in the order of the controller's action
// list, and the post treatment must come before the OK action.
TEST_F(WebInWinTest, HandsThePanelThePostTreatmentThenTheOkAction) {
  Start();
  Pick({"R1"});
  ASSERT_NE(Panel(), nullptr);
  const ZelListValZelBaseUnknown_var& actions = Panel()->GetController()->GetActions();
  std::vector<std::string> names;
  for (const ZelBaseUnknown_var& action : actions) {
    ZelVar<ZelIImmWebToWinAction> webToWin = ZelQueryInterface<ZelIImmWebToWinAction>(action);
    // Stops here if an action does not offer the interface, since the next call goes through this
    // pointer.
    ASSERT_TRUE(webToWin);
    ZelUnicodeString name;
    EXPECT_EQ(webToWin->GetActionName(name), S_OK);
    names.push_back(name.Str());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"WebToWinAction_PostTreatment", "WebToWinAction_OnOKButton"}));
}

// NoOp and Emb are both refused when picked interactively, so their presence in the panel shows
// that the check was skipped and not merely passed.
TEST_F(WebInWinTest, StartedWithObjectsItShowsThemWithoutValidation) {
  // Meant to be started interactively: objects given by the header are not validated.
  Start({}, {{"SelectedObject1", ZelPLMWorld::GetPhysicalIdText("NoOp").Str()},
             {"SelectedObject2", ZelPLMWorld::GetPhysicalIdText("Emb").Str()}});
  ASSERT_NE(Panel(), nullptr);
  // The test command adds an entry on each call of _ValidateSelection, so an empty list means it
  // never ran.
  EXPECT_TRUE(_Validations.empty());
  EXPECT_TRUE(_Journal.OfKind("box").empty());
  EXPECT_EQ(Panel()->GetController()->GetSelection().Size(), 2);
}

// Guards the ownership rule for copies: the command and its copy each release their own validated
// components and list of controls. With a shared list, the end of the copy would take it away from
// the original.
TEST_F(WebInWinTest, ACopyOwnsWhatItReleases) {
  // One control is registered so that there is a list to copy; its second result of 0 does not
  // veto, so the panel opens and the command can be reached.
  LoadWorld(EvolutionWorld(R"("lifecycleControls": [{"name": "Quiet", "first": "S_OK", "second": 0}])"));
  Start();
  Pick({"R1", "R2"});
  TestEvolutionCmd* original = DisplayedCommand();
  ASSERT_NE(original, nullptr);
  ASSERT_NE(original->GetLifeCycleControls(), nullptr);
  {
    // The copy lives only in this block and is released at its end, before the original is
    // examined again.
    TestEvolutionCmd_var copy = ZelNew<TestEvolutionCmd>(*original);
    EXPECT_EQ(AliasesOf(copy->GetValidatedComponents()), (std::vector<std::string>{"Bracket", "Plate"}));
    ASSERT_NE(copy->GetLifeCycleControls(), nullptr);
    EXPECT_NE(copy->GetLifeCycleControls(), original->GetLifeCycleControls()) << "a list object of its own";
    EXPECT_EQ(copy->GetLifeCycleControls()->Size(), 1);
    EXPECT_EQ(copy->GetLifeCycleControlId(), 42);
  }
  // The original still holds what it validated after the copy is gone.
  EXPECT_EQ(AliasesOf(original->GetValidatedComponents()), (std::vector<std::string>{"Bracket", "Plate"}));
  EXPECT_EQ(original->GetLifeCycleControls()->Size(), 1);
}

}  // namespace
