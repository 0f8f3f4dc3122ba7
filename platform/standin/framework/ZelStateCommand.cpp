// The stand-in's state commands (ZelStateCommand.h): dialog states, transitions, agents and the
// user's choices that value them.
#include "ZelStateCommand.h"

#include <algorithm>
#include <vector>

#include "ZelHostControls.h"
#include "ZelHostObservation.h"
#include "ZelPlatformReset.h"
#include "ZelTrace.h"

// Runs a command as a graph of dialog states. Entering a state arms its agents, and an armed agent
// that gets a value makes its owning command test the current state's transitions in order. The
// first one whose condition holds disarms the agents, runs its action and enters the target state,
// or ends the command when it has no target. Component agents take values from the current
// selection they watch, or from played selections, which go to the latest armed agent on a shared
// waiting list. BeginCommand has to come first, as it builds the graph and enters the initial
// state.
ZEL_DEFINE_CLASS(ZelDialogAgent, ZelCommand, "ZelFramework")
ZEL_DEFINE_CLASS(ZelPLMComponentAgent, ZelDialogAgent, "ZelFramework")
ZEL_DEFINE_CLASS(ZelStateCommand, ZelDialogAgent, "ZelFramework")

namespace {

// The component agents that wait for the user, in the order they were armed. Plain
// pointers: an agent leaves the list when it is disarmed or destroyed.
std::vector<ZelPLMComponentAgent*>& WaitingAgents() {
  // Allocated once and not freed, so an agent destroyed during process exit can still take itself
  // off the list.
  static auto* agents = new std::vector<ZelPLMComponentAgent*>;
  return *agents;
}

struct Settings {
  bool takesCSO = true;  // an agent armed over a non-empty current selection takes it
};

Settings& AgentSettings() {
  static Settings settings;
  return settings;
}

// Registers the reset while this source loads. The reset only empties the list and restores the
// settings; it does not disarm the agents.
const bool g_ResetRegistered = [] {
  ZelRegisterReset([] {
    WaitingAgents().clear();
    AgentSettings() = Settings();
  });
  return true;
}();

void RemoveWaiting(const ZelPLMComponentAgent* agent) {
  std::erase(WaitingAgents(), agent);
}

}  // namespace

// Dialog agents

ZelDialogAgent::ZelDialogAgent(const ZelString& name, ZelDlgAgentBehavior behavior)
    : ZelCommand(name), _Behavior(behavior) {}

// A copy is a new agent that nobody has armed.
ZelDialogAgent::ZelDialogAgent(const ZelDialogAgent& other)
    : ZelCommand(other), _Behavior(other._Behavior) {}

ZelDialogAgent::~ZelDialogAgent() = default;

ZelString ZelDialogAgent::GetResourceFilename(int level) const {
  return level <= 0 ? ZelString("ZelDialogAgent") : ZelString();
}

void ZelDialogAgent::InitializeAcquisition() { _OutputSet = false; }

// The flag is set before the owner is told, because the owner may test its conditions within this
// very call. An agent that is not armed just records the flag.
void ZelDialogAgent::SetOutputSet() {
  _OutputSet = true;
  if (!_Armed) return;
  if (ZelVar<ZelStateCommand> owner = _Owner.Get()) owner->OnAgentValued(this);
}

// Old output is cleared first. Owner and armed flag must be set before OnArmed, which may value
// the agent at once and reach the owner through SetOutputSet.
void ZelDialogAgent::Arm(ZelStateCommand* owner) {
  InitializeAcquisition();
  _Owner = owner;
  _Armed = true;
  OnArmed();
}

// A second call does nothing. Output flag and values stay, so an action that runs after its state
// was left can still read them.
void ZelDialogAgent::Disarm() {
  if (!_Armed) return;
  _Armed = false;
  OnDisarmed();
}

// Component agents

ZelPLMComponentAgent::ZelPLMComponentAgent(const ZelString& name, ZelDlgAgentBehavior behavior)
    : ZelDialogAgent(name, behavior) {}

ZelPLMComponentAgent::ZelPLMComponentAgent(const ZelPLMComponentAgent& other)
    : ZelDialogAgent(other), _CSOClient(other._CSOClient) {
  if (other._Values) {
    _Values = ZelNew<ZelSO>();
    for (int i = 1; i <= other._Values->GetSize(); ++i)
      _Values->AddElement(ZelPathElement_var(other._Values->GetElement(i)));
  }
}

// An agent may be destroyed while armed, so the list's plain pointer and the callback that
// captured this are removed here as well.
ZelPLMComponentAgent::~ZelPLMComponentAgent() {
  RemoveWaiting(this);
  if (_WatchedCSO && _CSOCallback) RemoveCallback(_WatchedCSO, _CSOCallback);
}

void ZelPLMComponentAgent::AddCSOClient() { _CSOClient = true; }

ZelPathElement_var ZelPLMComponentAgent::GetValue() const {
  if (!_Values || _Values->GetSize() == 0) return {};
  return ZelPathElement_var(_Values->GetElement(1));
}

ZelSO* ZelPLMComponentAgent::GetListOfValues() const { return _Values.Get(); }

// Appends to what the caller passes and skips elements whose leaf lacks the interface. S_OK means
// this call added something: a list of 2 that grows to 3 gives S_OK, one that stays at 2 gives
// S_FALSE.
HRESULT ZelPLMComponentAgent::GetSelectedComponents(ZelListPtrZelIPLMComponent& components,
                                                    int) const {
  const int before = components.Size();
  if (_Values)
    for (int i = 1; i <= _Values->GetSize(); ++i) {
      ZelPathElement* element = _Values->GetElement(i);
      if (ZelIPLMComponent_var component = ZelQueryInterface<ZelIPLMComponent>(element->GetLeaf()))
        components.Append(std::move(component));
    }
  return components.Size() > before ? S_OK : S_FALSE;
}

void ZelPLMComponentAgent::InitializeAcquisition() {
  ZelDialogAgent::InitializeAcquisition();
  _Values = nullptr;
}

// An empty answer still counts as output: an IsOutputSetCondition on this agent is met while
// GetValue returns an empty handle.
HRESULT ZelPLMComponentAgent::ValuateEmpty() {
  _Values = ZelNew<ZelSO>();
  ZelPLMComponentAgent_var hold(this);
  SetOutputSet();
  return S_OK;
}

// An empty selection returns S_FALSE and keeps the earlier value. With the one-object behavior,
// only the first of, say, three elements is kept.
HRESULT ZelPLMComponentAgent::Valuate(const ZelSO& values) {
  if (values.GetSize() == 0) return S_FALSE;
  ZelSO_var chosen = ZelNew<ZelSO>();
  const bool oneObject = (GetBehavior() & ZelDlgAgentOneObject) != 0;
  for (int i = 1; i <= values.GetSize(); ++i) {
    chosen->AddElement(ZelPathElement_var(values.GetElement(i)));
    if (oneObject) break;
  }
  _Values = std::move(chosen);
  // Telling the owner can run transitions and actions that drop other references to this agent, so
  // one is held until the call returns.
  ZelPLMComponentAgent_var hold(this);
  SetOutputSet();
  return S_OK;
}

HRESULT ZelPlayUserSelection(const ZelListValZelBaseUnknown_var& objects) {
  ZelSO values;
  for (const ZelBaseUnknown_var& object : objects)
    if (object) values.AddElement(ZelNew<ZelPathElement>(object.Get()));
  return ZelPlayUserSelection(values);
}

HRESULT ZelPlayEmptyUserSelection() {
  ZelPLMComponentAgent_var agent(ZelGetWaitingAgent());
  if (!agent) return E_FAIL;
  return agent->ValuateEmpty();
}

void ZelSetAgentTakesCurrentSelection(bool takes) { AgentSettings().takesCSO = takes; }

HRESULT ZelPlayUserSelection(const ZelSO& values) {
  ZelPLMComponentAgent_var agent(ZelGetWaitingAgent());
  if (!agent) return E_FAIL;
  return agent->Valuate(values);
}

// The latest armed agent wins. Agents with a count of 0 are passed over, since callers wrap the
// result in a handle whose release would delete them.
ZelPLMComponentAgent* ZelGetWaitingAgent() {
  auto& waiting = WaitingAgents();
  for (auto it = waiting.rbegin(); it != waiting.rend(); ++it)
    if ((*it)->GetRefCount() > 0) return *it;
  return nullptr;
}

void ZelPLMComponentAgent::OnArmed() {
  // Arming again moves the agent to the end of the list instead of listing it twice.
  RemoveWaiting(this);
  WaitingAgents().push_back(this);
  if (!_CSOClient) return;
  ZelFrmEditor* editor = ZelFrmEditor::GetCurrentEditor();
  ZelCSO* cso = editor ? editor->GetCSO() : nullptr;
  if (!cso) return;
  _WatchedCSO = cso;
  _CSOCallback = AddCallbackHandler(
      cso, ZelCSOChangeNotification::ClassName(),
      [this](ZelCallbackEvent, ZelEventSubscriber* publisher, ZelNotification*, ZelSubscriberData,
             ZelCallback) {
        if (IsArmed()) ValuateFromCSO(static_cast<ZelCSO*>(publisher));
      });
  // What the user selected before the agent was armed is its first value (unless the host
  // controls say the host does not do that).
  if (cso->GetSize() > 0 && AgentSettings().takesCSO) ValuateFromCSO(cso);
}

void ZelPLMComponentAgent::OnDisarmed() {
  RemoveWaiting(this);
  if (_WatchedCSO && _CSOCallback) RemoveCallback(_WatchedCSO, _CSOCallback);
  _CSOCallback = 0;
  _WatchedCSO = nullptr;
}

// When the user clears the selection, Valuate gets an empty list and the agent keeps its value.
void ZelPLMComponentAgent::ValuateFromCSO(ZelCSO* cso) {
  ZelSO values;
  for (int i = 1; i <= cso->GetSize(); ++i) values.AddElement(ZelPathElement_var(cso->GetElement(i)));
  (void)Valuate(values);
}

// States

void ZelDialogState::AddDialogAgent(ZelDialogAgent* agent) {
  if (agent && _Agents.Locate(agent) == 0) _Agents.Append(agent);
}

// State commands

ZelStateCommand::ZelStateCommand(const ZelString& name, ZelDlgAgentBehavior behavior, int mode)
    : ZelDialogAgent(name, behavior) {
  (void)mode;
}

ZelStateCommand::ZelStateCommand(const ZelStateCommand& other) : ZelDialogAgent(other) {}

// An agent held elsewhere can outlive the command, so those of every state are disarmed, not just
// the current one's.
ZelStateCommand::~ZelStateCommand() {
  for (const ZelDialogState_var& state : _States)
    for (const ZelDialogAgent_var& agent : state->GetAgents()) agent->Disarm();
}

ZelDialogState* ZelStateCommand::GetInitialState(const ZelString& name) {
  if (!_Initial) {
    _Initial = ZelNew<ZelDialogState>(name);
    _States.Append(_Initial);
  }
  return _Initial.Get();
}

ZelDialogState* ZelStateCommand::FindState(const ZelString& name) const {
  for (const ZelDialogState_var& state : _States)
    if (state->GetName() == name) return state.Get();
  return nullptr;
}

ZelDialogState* ZelStateCommand::AddDialogState(const ZelString& name) {
  if (ZelDialogState* existing = FindState(name)) return existing;
  ZelDialogState_var state = ZelNew<ZelDialogState>(name);
  _States.Append(state);
  return state.Get();
}

bool ZelStateCommand::OwnsState(const ZelDialogState* state) const {
  return state && _States.Locate(state) > 0;
}

// Both states must belong to this command, or nothing is added. A null target is allowed and makes
// the transition end the command.
ZelDialogTransition* ZelStateCommand::AddTransition(ZelDialogState* from, ZelDialogState* to,
                                                   ZelStateCondition_var condition,
                                                   ZelDialogAction_var action) {
  if (!OwnsState(from) || (to && !OwnsState(to))) return nullptr;
  ZelDialogTransition_var transition =
      ZelNew<ZelDialogTransition>(to, std::move(condition), std::move(action));
  from->_Transitions.Append(transition);
  return transition.Get();
}

// The weak reference keeps the condition from prolonging the agent's life; once the agent is gone
// the condition is false. A null agent yields an empty condition, which Run treats as met.
ZelStateCondition_var ZelStateCommand::IsOutputSetCondition(ZelDialogAgent* agent) {
  if (!agent) return {};
  ZelWeak<ZelDialogAgent> weak(agent);
  return ZelNew<ZelStateCondition>([weak] {
    ZelDialogAgent_var held = weak.Get();
    return held && held->IsOutputSet();
  });
}

HRESULT ZelStateCommand::BeginCommand() {
  ZelStateCommand_var hold(this);
  if (!_GraphBuilt) {
    _GraphBuilt = true;
    BuildGraph();
  }
  if (HasEnded()) return S_OK;  // BuildGraph may end the command at once
  ZelDialogState* start = _Initial.Get();
  if (!start) return S_OK;      // no graph: the command waits until it is stopped
  // Arming may value an agent at once (from the current selection): the first run sees it.
  _InRun = true;
  Enter(start);
  _InRun = false;
  Run();
  return S_OK;
}

void ZelStateCommand::Enter(ZelDialogState* state) {
  _Current = state;
  // The list is copied: arming may value an agent, whose owner then only notes a new try.
  ZelListPtr<ZelDialogAgent> agents = state->GetAgents();
  for (const ZelDialogAgent_var& agent : agents) agent->Arm(this);
}

// The current state is cleared before disarming, so OnAgentValued ignores a value set meanwhile.
void ZelStateCommand::LeaveCurrent() {
  if (!_Current) return;
  ZelListPtr<ZelDialogAgent> agents = _Current->GetAgents();
  _Current = nullptr;
  for (const ZelDialogAgent_var& agent : agents) agent->Disarm();
}

// A nested call only asks the running loop for another pass. The loop stops when a pass takes no
// transition and no new try was noted. For example, with an unconditional transition from A to B,
// pass one enters B, and pass two finds nothing met and leaves the command waiting there.
void ZelStateCommand::Run() {
  if (_InRun) {
    _RunAgain = true;
    return;
  }
  ZelStateCommand_var hold(this);
  const ZelRunningCommandScope running(GetName().c_str());
  _InRun = true;
  int steps = 0;
  bool moved = true;
  while (_Current && !HasEnded() && (moved || _RunAgain)) {
    moved = false;
    _RunAgain = false;
    ZelDialogState_var state(_Current);
    // Copied: an action may add transitions.
    ZelListPtr<ZelDialogTransition> transitions = state->GetTransitions();
    for (const ZelDialogTransition_var& transition : transitions) {
      ZelStateCondition* condition = transition->GetCondition();
      if (condition && !condition->Evaluate()) continue;
      if (HasEnded() || _Current != state.Get()) break;  // a condition ended or moved it
      // Steps add up over the whole run, so a cycle of transitions that are always met ends the
      // command instead of looping forever.
      if (++steps > kMaxStepsWithoutWait) {
        ZelTrace("ZelStateCommand %s: too many transitions without a wait, command ended\n",
                 GetName().c_str());
        RequestDelayedDestruction();
        break;
      }
      ZelDialogState* target = transition->GetTarget();
      LeaveCurrent();
      if (ZelDialogAction* action = transition->GetAction()) action->Execute();
      if (HasEnded()) break;
      if (!target) {
        RequestDelayedDestruction();
        break;
      }
      Enter(target);
      moved = true;
      break;
    }
  }
  _InRun = false;
}

void ZelStateCommand::OnAgentValued(ZelDialogAgent* agent) {
  if (HasEnded() || !_Current || _Current->GetAgents().Locate(agent) == 0) return;
  Run();
}

// Leaving the state first takes its agents off the waiting list and stops the loop in Run.
void ZelStateCommand::RequestDelayedDestruction() {
  LeaveCurrent();
  ZelDialogAgent::RequestDelayedDestruction();
}
