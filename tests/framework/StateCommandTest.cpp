/*
 * Drives state commands through their dialog graphs and checks which transitions are taken.
 * SelectionCommand writes its validation, display and destruction into a log owned by the test, so
 * comparing the log shows both the path and its order. Commands are created inside a task whose
 * local pointer ends with it; from then on the host keeps a waiting command alive, and "destroyed"
 * in the log shows that it let go. A choice is then played to the waiting agent, or an object is
 * put in the current selection, to move the command on.
 */
#include <string>
#include <vector>

#include "FrameworkFixture.h"
#include "ZelCSO.h"
#include "ZelHostControls.h"
#include "ZelIPLMComponent.h"
#include "ZelStateCommand.h"

namespace {

// A PLM component standing for a selected object.
class TestComponent : public ZelIPLMComponent {
 public:
  // The output pointer is cleared before the refusal, so a caller that ignores the result finds
  // null and not an unset pointer.
  HRESULT GetAdpID(ZelIAdpPLMIdentificator** identificator) override {
    if (identificator) *identificator = nullptr;
    return E_NOTIMPL;
  }
};

// The graph of a selection command: Start -> End when objects were provided, otherwise
// Start -> Acquisition -> (agent valued) -> Validation -> End with or without display.
class SelectionCommand : public ZelStateCommand {
 public:
  SelectionCommand(bool provided, bool valid, std::vector<std::string>* log)
      : ZelStateCommand("SelectionCommand"), _Provided(provided), _Valid(valid), _Log(log) {}
  // The command writes here for the last time, so the log must outlive it.
  ~SelectionCommand() override { _Log->push_back("destroyed"); }

  // The behavior field is read while the graph is built, so a test that wants another behaviour
  // sets it between construction and Start.
  void BuildGraph() override {
    ZelDialogState* start = GetInitialState();
    ZelDialogState* acquisition = AddDialogState("Acquisition");
    ZelDialogState* validation = AddDialogState("Validation");
    agent = ZelNew<ZelPLMComponentAgent>("ObjectSelection");
    agent->SetBehavior(behavior);
    // As a client of the current selection, the agent can be valued by what is selected there as
    // well as by a played choice.
    agent->AddCSOClient();
    acquisition->AddDialogAgent(agent);
    // A null target ends the command. This condition and the negated one on the next transition
    // exclude each other, so exactly one of the two leaves the start state.
    AddTransition(start, nullptr, Condition(&SelectionCommand::IsProvided),
                  Action(&SelectionCommand::Display));
    AddTransition(start, acquisition, NotCondition(&SelectionCommand::IsProvided));
    AddTransition(acquisition, validation, IsOutputSetCondition(agent));
    // This transition must be added before the unconditional one below. When the objects are valid
    // both could be taken, and the expected logs show "display" because the earlier one wins.
    AddTransition(validation, nullptr, Condition(&SelectionCommand::IsValid),
                  Action(&SelectionCommand::Display));
    AddTransition(validation, nullptr);
  }
  unsigned char IsProvided(void*) { return _Provided; }
  unsigned char IsValid(void*) {
    ZelListPtrZelIPLMComponent components;
    agent->GetSelectedComponents(components, 1);
    // Logging the count shows that validation ran and how many objects the agent let through.
    _Log->push_back("validate " + std::to_string(components.Size()));
    return _Valid;
  }
  unsigned char Display(void*) {
    _Log->push_back("display");
    return 1;
  }

  ZelPLMComponentAgent_var agent;
  ZelDlgAgentBehavior behavior = 0;

 private:
  bool _Provided;
  bool _Valid;
  std::vector<std::string>* _Log;
};

struct FlowCase {
  const char* name;
  bool provided;
  bool valid;
  int objectsChosen;  // -1: the user chooses nothing
  std::vector<std::string> log;
};

class StateFlowTest : public FrameworkTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(StateFlowTest, TakesTheTransitionOfTheCase) {
  const FlowCase& c = GetParam();
  std::vector<std::string> log;
  RunAsTask([&] {
    auto command = ZelNew<SelectionCommand>(c.provided, c.valid, &log);
    command->Start();
  });
  // With objects provided the command has already ended inside the first task, so no agent waits
  // and nothing is played.
  if (c.objectsChosen >= 0) {
    ASSERT_NE(ZelGetWaitingAgent(), nullptr);
    ZelListValZelBaseUnknown_var chosen;
    // For "Validated" this makes two components, and the plain object below brings the list to
    // three; the log must still say "validate 2".
    for (int i = 0; i < c.objectsChosen; ++i) chosen.Append(ZelNew<TestComponent>());
    chosen.Append(ZelNew<ZelBaseUnknown>());  // not a component: left out by the agent
    RunAsTask([&] { EXPECT_EQ(ZelPlayUserSelection(chosen), S_OK); });
  }
  EXPECT_EQ(ZelGetWaitingAgent(), nullptr);
  EXPECT_EQ(log, c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, StateFlowTest,
    ::testing::Values(
        FlowCase{"Provided", true, true, -1, {"display", "destroyed"}},
        FlowCase{"Validated", false, true, 2, {"validate 2", "display", "destroyed"}},
        FlowCase{"Refused", false, false, 1, {"validate 1", "destroyed"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(FrameworkTest, CommandWithoutSelectionWaitsUntilTheUserChooses) {
  std::vector<std::string> log;
  ZelStateCommand* raw = nullptr;
  RunAsTask([&] {
    auto command = ZelNew<SelectionCommand>(false, true, &log);
    raw = command.Get();
    command->Start();
  });
  // An empty log also means the destructor has not run, so the raw pointer may still be used
  // below.
  ASSERT_TRUE(log.empty());
  ASSERT_NE(raw->GetCurrentState(), nullptr);
  EXPECT_EQ(raw->GetCurrentState()->GetName(), "Acquisition");
  // An empty choice values nothing.
  EXPECT_EQ(ZelPlayUserSelection(ZelListValZelBaseUnknown_var{}), S_FALSE);
  EXPECT_TRUE(log.empty());
  raw->Cancel();
  // The cancelled command is released once the loop has run. From here on the raw pointer must not
  // be touched.
  ZelEventLoop::Get().RunUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"destroyed"}));
  // The same empty choice gave S_FALSE while an agent was waiting; with no agent left it is
  // E_FAIL.
  EXPECT_EQ(ZelPlayUserSelection(ZelListValZelBaseUnknown_var{}), E_FAIL);
}

TEST_F(FrameworkTest, CurrentSelectionValuesACSOClientAgent) {
  ZelCSO* cso = ZelFrmEditor::GetCurrentEditor()->GetCSO();
  std::vector<std::string> log;
  // Selected before the command starts: the agent takes it when it is armed.
  cso->AddElement(ZelNew<ZelPathElement>(ZelNew<TestComponent>().Get()), 1);
  RunAsTask([&] { ZelNew<SelectionCommand>(false, true, &log)->Start(); });
  EXPECT_EQ(log, (std::vector<std::string>{"validate 1", "display", "destroyed"}));

  // Selected while the agent waits.
  log.clear();
  // Without this the second command would take the component left from the first part as soon as
  // its agent is armed, and would never wait.
  cso->Empty(1);
  RunAsTask([&] { ZelNew<SelectionCommand>(false, true, &log)->Start(); });
  EXPECT_TRUE(log.empty());
  RunAsTask([&] {
    // The two calls differ in their last argument, and the agent is valued by both components
    // together: the log has one "validate 2", not a "validate 1" after the first call.
    cso->AddElement(ZelNew<ZelPathElement>(ZelNew<TestComponent>().Get()), 0);
    cso->AddElement(ZelNew<ZelPathElement>(ZelNew<TestComponent>().Get()), 1);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"validate 2", "display", "destroyed"}));
}

TEST_F(FrameworkTest, OneObjectAgentKeepsTheFirstChoice) {
  std::vector<std::string> log;
  RunAsTask([&] {
    auto command = ZelNew<SelectionCommand>(false, true, &log);
    // Set before Start, because BuildGraph hands the value to the agent.
    command->behavior = ZelDlgAgentOneObject;
    command->Start();
  });
  // Two components are offered and the log must show "validate 1".
  ZelListValZelBaseUnknown_var chosen{ZelNew<TestComponent>(), ZelNew<TestComponent>()};
  RunAsTask([&] { ZelPlayUserSelection(chosen); });
  EXPECT_EQ(log, (std::vector<std::string>{"validate 1", "display", "destroyed"}));
}

// A graph whose conditions always hold in a loop: ended instead of hanging the host.
class RunawayCommand : public ZelStateCommand {
 public:
  // Neither transition has a condition and neither state has an agent to wait for, so the command
  // would go from one state to the other without end.
  void BuildGraph() override {
    ZelDialogState* a = GetInitialState();
    ZelDialogState* b = AddDialogState("B");
    AddTransition(a, b);
    AddTransition(b, a);
  }
};

TEST_F(FrameworkTest, RunawayGraphIsEnded) {
  ZelWeak<ZelCommand> weak;
  RunAsTask([&] {
    auto command = ZelNew<RunawayCommand>();
    weak = command.Get();
    command->Start();
    // Checked directly after Start in the same task, so the loop has to be broken inside Start
    // itself and not by a later turn of the host.
    EXPECT_TRUE(command->HasEnded());
  });
  EXPECT_FALSE(weak.IsAlive());
}

TEST_F(FrameworkTest, TransitionsAreRefusedForStatesOfAnotherCommand) {
  auto one = ZelNew<ZelStateCommand>("one");
  auto other = ZelNew<ZelStateCommand>("other");
  // A foreign state is refused as source here and as target on the next line. A null target is no
  // foreign state: it means the end and is accepted.
  EXPECT_EQ(one->AddTransition(other->GetInitialState(), nullptr), nullptr);
  EXPECT_EQ(one->AddTransition(one->GetInitialState(), other->GetInitialState()), nullptr);
  EXPECT_NE(one->AddTransition(one->GetInitialState(), nullptr), nullptr);
  // Asking for the same name twice answers one state and does not add a second.
  EXPECT_EQ(one->AddDialogState("S"), one->AddDialogState("S"));
  EXPECT_EQ(one->GetResourceFilename(0), "ZelDialogAgent");
  EXPECT_EQ(one->GetResourceFilename(1), "");
}

}  // namespace
