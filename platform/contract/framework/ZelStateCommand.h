// State commands and their agents.
//
// A ZelStateCommand is a command whose behaviour is a graph of states. When the host starts
// it (ZelCommand::Start), the engine calls BuildGraph(), makes the initial state "Start"
// current and tries its transitions. Transitions of the current state are tried in the
// order they were added: the first whose condition holds (no condition always holds) runs
// its action and moves to its target state, whose transitions are tried at once in the same
// way; a transition without target state ends the command (RequestDelayedDestruction).
// When no transition of the current state holds, the command waits; it tries again each time
// an agent of the current state is valued.
//
// Entering a state arms its agents: their earlier output is cleared and they wait for the
// user. Leaving it disarms them (their values stay readable). A command that takes more than
// kMaxStepsWithoutWait transitions without waiting (a loop of conditions that always hold)
// is ended with a trace instead of hanging the host.
//
// Conditions and actions are made with Condition, NotCondition, IsOutputSetCondition and
// Action over member-function pointers of the command's class:
//   unsigned char T::Check(void* data);     // a condition: TRUE (non-zero) holds
//   unsigned char T::DoSomething(void* data);  // an action: its answer is not used
// They answer counted handles; AddTransition keeps them.
//
// Agents (ZelDialogAgent) are commands too and counted: a state keeps a reference on each of
// its agents, and whoever creates an agent keeps its own (RequestDelayedDestruction does not
// release it, see ZelCommand.h).
//
// ZelPLMComponentAgent acquires PLM objects chosen by the user. Tests and the simulator play
// the user's choice with ZelPlayUserSelection(objects) (host controls), which values the
// most recently armed component agent; an agent registered as a client of the current
// selection (AddCSOClient) is also valued from the current selection when it is armed while
// the selection is not empty, and whenever the selection changes while it is armed.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

#include "ZelBaseUnknown.h"
#include "ZelCSO.h"
#include "ZelCommand.h"
#include "ZelIPLMComponent.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"
#include "ZelString.h"

class ZelStateCommand;

using ZelDlgAgentBehavior = std::uint64_t;
// Behaviour bit of a component agent: one object only (the first one chosen is kept).
constexpr ZelDlgAgentBehavior ZelDlgAgentOneObject = 0x20000;

class ZEL_PLATFORM_API ZelDialogAgent : public ZelCommand {
  ZEL_DECLARE_CLASS(ZelDialogAgent)
 public:
  explicit ZelDialogAgent(const ZelString& name = ZelString(), ZelDlgAgentBehavior behavior = 0);
  ZelDialogAgent(const ZelDialogAgent& other);
  ~ZelDialogAgent() override;

  virtual void SetBehavior(ZelDlgAgentBehavior behavior) { _Behavior = behavior; }
  virtual ZelDlgAgentBehavior GetBehavior() const { return _Behavior; }

  // The resource files of the agent, most specific first: level 0 or less answers
  // "ZelDialogAgent", higher levels the empty text (no more files).
  virtual ZelString GetResourceFilename(int level) const;

  // The agent has been given a value since it was last armed.
  bool IsOutputSet() const { return _OutputSet; }
  // Clears the output (done when the agent is armed).
  virtual void InitializeAcquisition();
  bool IsArmed() const { return _Armed; }

  // Marks the agent valued and lets the state command that armed it try its transitions.
  void SetOutputSet();

 protected:
  // Called when the agent is armed / disarmed by a state command.
  virtual void OnArmed() {}
  virtual void OnDisarmed() {}

 private:
  friend class ZelStateCommand;
  void Arm(ZelStateCommand* owner);
  void Disarm();

  ZelDlgAgentBehavior _Behavior = 0;
  bool _OutputSet = false;
  bool _Armed = false;
  ZelWeak<ZelStateCommand> _Owner;
};
ZEL_DECLARE_VAR(ZelDialogAgent)

class ZEL_PLATFORM_API ZelPLMComponentAgent : public ZelDialogAgent {
  ZEL_DECLARE_CLASS(ZelPLMComponentAgent)
 public:
  explicit ZelPLMComponentAgent(const ZelString& name = ZelString(),
                                ZelDlgAgentBehavior behavior = 0);
  // A copy has the same behaviour, client registration and values, and is not armed.
  ZelPLMComponentAgent(const ZelPLMComponentAgent& other);
  ZelPLMComponentAgent& operator=(const ZelPLMComponentAgent&) = delete;
  ~ZelPLMComponentAgent() override;

  // Registers the agent as a client of the current selection (see the header comment).
  void AddCSOClient();
  bool IsCSOClient() const { return _CSOClient; }

  // The first value (shared with the agent), null when not valued.
  ZelPathElement_var GetValue() const;
  // Every value, null when the agent has none. Valid while the agent holds it.
  ZelSO* GetListOfValues() const;
  // Appends to `components` the ZelIPLMComponent of each value's selected object, in order;
  // values without that interface are left out. `flag` is accepted for the callers' sake.
  // Answers S_OK, or S_FALSE when no component was appended.
  HRESULT GetSelectedComponents(ZelListPtrZelIPLMComponent& components, int flag = 1) const;

  void InitializeAcquisition() override;

  // Values the agent with these elements (the first only with ZelDlgAgentOneObject).
  // An empty set values nothing and answers S_FALSE.
  HRESULT Valuate(const ZelSO& values);
  // Values the agent with no object (the user confirmed an empty choice).
  HRESULT ValuateEmpty();

 protected:
  void OnArmed() override;
  void OnDisarmed() override;

 private:
  void ValuateFromCSO(ZelCSO* cso);

  ZelSO_var _Values;
  bool _CSOClient = false;
  ZelCSO_var _WatchedCSO;
  ZelCallback _CSOCallback = 0;
};
ZEL_DECLARE_VAR(ZelPLMComponentAgent)

// A condition of a transition.
class ZEL_PLATFORM_API ZelStateCondition : public ZelBaseUnknown {
 public:
  using Test = std::function<bool()>;
  explicit ZelStateCondition(Test test) : _Test(std::move(test)) {}
  bool Evaluate() const { return _Test && _Test(); }

 private:
  Test _Test;
};
ZEL_DECLARE_VAR(ZelStateCondition)

// An action of a transition.
class ZEL_PLATFORM_API ZelDialogAction : public ZelBaseUnknown {
 public:
  using Run = std::function<void()>;
  explicit ZelDialogAction(Run run) : _Run(std::move(run)) {}
  void Execute() const {
    if (_Run) _Run();
  }

 private:
  Run _Run;
};
ZEL_DECLARE_VAR(ZelDialogAction)

class ZelDialogState;

class ZEL_PLATFORM_API ZelDialogTransition : public ZelBaseUnknown {
 public:
  ZelDialogTransition(ZelDialogState* target, ZelStateCondition_var condition,
                      ZelDialogAction_var action)
      : _Target(target), _Condition(std::move(condition)), _Action(std::move(action)) {}
  // Null: the transition ends the command.
  ZelDialogState* GetTarget() const { return _Target; }
  ZelStateCondition* GetCondition() const { return _Condition.Get(); }
  ZelDialogAction* GetAction() const { return _Action.Get(); }

 private:
  ZelDialogState* _Target;  // owned by the same command
  ZelStateCondition_var _Condition;
  ZelDialogAction_var _Action;
};
ZEL_DECLARE_VAR(ZelDialogTransition)

class ZEL_PLATFORM_API ZelDialogState : public ZelBaseUnknown {
 public:
  explicit ZelDialogState(const ZelString& name) : _Name(name) {}
  const ZelString& GetName() const { return _Name; }
  // Keeps a reference on the agent; an agent already there is not added again.
  void AddDialogAgent(ZelDialogAgent* agent);
  const ZelListPtr<ZelDialogAgent>& GetAgents() const { return _Agents; }
  const ZelListPtr<ZelDialogTransition>& GetTransitions() const { return _Transitions; }

 private:
  friend class ZelStateCommand;
  ZelString _Name;
  ZelListPtr<ZelDialogAgent> _Agents;
  ZelListPtr<ZelDialogTransition> _Transitions;
};
ZEL_DECLARE_VAR(ZelDialogState)

class ZEL_PLATFORM_API ZelStateCommand : public ZelDialogAgent {
  ZEL_DECLARE_CLASS(ZelStateCommand)
 public:
  static constexpr int kMaxStepsWithoutWait = 1000;

  // `behavior` and `mode` are kept for whoever reads them.
  explicit ZelStateCommand(const ZelString& name = ZelString(), ZelDlgAgentBehavior behavior = 0,
                           int mode = 0);
  // A copy has no graph: it builds its own when started.
  ZelStateCommand(const ZelStateCommand& other);
  ~ZelStateCommand() override;

  // Builds the states and transitions; called once when the command starts.
  virtual void BuildGraph() {}

  // The initial state, created on first call under the name "Start" (the name given on the
  // first call is kept; later calls answer the same state).
  ZelDialogState* GetInitialState(const ZelString& name = ZelString("Start"));
  // Adds a state (answers the existing one for a name already used).
  ZelDialogState* AddDialogState(const ZelString& name);
  ZelDialogState* FindState(const ZelString& name) const;
  // Adds a transition from `from` to `to` (null: to the end of the command). Answers null
  // without `from` or when `from` or `to` is not a state of this command.
  ZelDialogTransition* AddTransition(ZelDialogState* from, ZelDialogState* to,
                                     ZelStateCondition_var condition = nullptr,
                                     ZelDialogAction_var action = nullptr);

  template <class T>
  using ZelStateMethod = unsigned char (T::*)(void*);

  template <class T>
  ZelStateCondition_var Condition(ZelStateMethod<T> method, void* data = nullptr) {
    T* self = Self<T>();
    if (!self || !method) return {};
    return ZelNew<ZelStateCondition>([self, method, data] { return (self->*method)(data) != 0; });
  }
  template <class T>
  ZelStateCondition_var NotCondition(ZelStateMethod<T> method, void* data = nullptr) {
    T* self = Self<T>();
    if (!self || !method) return {};
    return ZelNew<ZelStateCondition>([self, method, data] { return (self->*method)(data) == 0; });
  }
  // Holds while the agent has been valued since it was armed.
  ZelStateCondition_var IsOutputSetCondition(ZelDialogAgent* agent);
  // `undo` and `redo` are accepted for the callers' sake: the host has no undo.
  template <class T>
  ZelDialogAction_var Action(ZelStateMethod<T> method, ZelStateMethod<T> undo = nullptr,
                             ZelStateMethod<T> redo = nullptr, void* data = nullptr) {
    (void)undo;
    (void)redo;
    T* self = Self<T>();
    if (!self || !method) return {};
    return ZelNew<ZelDialogAction>([self, method, data] { (void)(self->*method)(data); });
  }

  // The current state, null before the start and after the end.
  ZelDialogState* GetCurrentState() const { return _Current; }

  HRESULT BeginCommand() override;
  void RequestDelayedDestruction() override;

 private:
  friend class ZelDialogAgent;
  template <class T>
  T* Self() {
    static_assert(std::is_base_of_v<ZelStateCommand, T>);
    return dynamic_cast<T*>(this);
  }
  bool OwnsState(const ZelDialogState* state) const;
  void Enter(ZelDialogState* state);
  void LeaveCurrent();
  // Tries the current state's transitions until the command waits or ends.
  void Run();
  void OnAgentValued(ZelDialogAgent* agent);

  ZelDialogState_var _Initial;
  ZelListPtr<ZelDialogState> _States;
  ZelDialogState* _Current = nullptr;
  bool _InRun = false;
  bool _RunAgain = false;
  bool _GraphBuilt = false;
};
ZEL_DECLARE_VAR(ZelStateCommand)
