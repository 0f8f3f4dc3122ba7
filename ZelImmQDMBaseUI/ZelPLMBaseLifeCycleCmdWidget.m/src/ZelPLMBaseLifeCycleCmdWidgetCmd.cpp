// The lifecycle widget command: its arguments, its state graph, the selection it gathers and
// completes, and the widget display request that opens the panel.
#include "ZelPLMBaseLifeCycleCmdWidgetCmd.h"

#include "ZelApplicationFrame.h"
#include "ZelBinary.h"
#include "ZelBoxing.h"
#include "ZelCSO.h"
#include "ZelCheck.h"
#include "ZelCommandHeader.h"
#include "ZelPLMBaseHostBoundary.h"
#include "ZelPLMBaseLifeCycleCmdMngr.h"
#include "ZelPLMBasePLMIDResolver.h"
#include "ZelPLMBasePhysicalIdText.h"
#include "ZelPLMChangeActionServices.h"
#include "ZelQDMNavConnectionServices.h"
#include "ZelQDMNavQueryServices.h"
#include "ZelQDMNavSearchServices.h"
#include "ZelTrace.h"

namespace {
// Command mode of the base state command, and the behaviour of the state command itself.
constexpr int kCommandMode = 1;
constexpr ZelDlgAgentBehavior kCommandBehavior = 0;

// Header arguments whose identifier starts with this text carry object identifiers.
constexpr std::string_view kSelectedObjectPrefix = "SelectedObject";

bool IsChangeActionOperation(int operation) {
  return operation == 1 || operation == 2 || operation == 7 || operation == 10;
}
// Operation 10 belongs to both sets, so both additions are attempted for it; operation 1 concerns
// the change action alone and operation 6 the security context alone.
bool IsSecurityContextOperation(int operation) { return operation == 6 || operation == 10; }

const char* const kClientAppDomainKey = "client_app_domain";
const char* const kClientAppDomainDefault = "TALVERON Native";
const char* const kClientAppNameKey = "client_app_name";
}  // namespace

ZelPLMBaseLifeCycleCmdWidgetCmd::ZelPLMBaseLifeCycleCmdWidgetCmd(
    const ZelString& widgetName, PLMOperation operation, const ZelString& commandName,
    const ZelString& panelName, ZelWidgetLifeCycle lifeCycle, std::uint64_t agentBehavior,
    unsigned char updateCSO)
    : ZelStateCommand(commandName, kCommandBehavior, kCommandMode),
      _Operation(operation),
      _WidgetName(widgetName),
      _PanelName(panelName),
      _LifeCycle(lifeCycle),
      _AgentBehavior(agentBehavior),
      _UpdateCSO(updateCSO) {
  // Runs last because it fills _WidgetOptions, _PLMIDCache and _ProvidedObjects, which must
  // already be constructed.
  ReadHeaderArguments();
}

// The copy takes over the options, provided objects and identifier cache already worked out, so
// the header's arguments are not read a second time.
ZelPLMBaseLifeCycleCmdWidgetCmd::ZelPLMBaseLifeCycleCmdWidgetCmd(
    const ZelPLMBaseLifeCycleCmdWidgetCmd& other)
    : ZelStateCommand(other),
      _WidgetOptions(other._WidgetOptions),
      _Operation(other._Operation),
      _WidgetName(other._WidgetName),
      _PanelName(other._PanelName),
      // The agent belongs to the command that built it: the copy builds its own graph, and
      // its own agent with it, when it is started.
      _SelectionAgent(nullptr),
      _Selection(other._Selection),
      _SelectionData(other._SelectionData),
      _LifeCycle(other._LifeCycle),
      _AgentBehavior(other._AgentBehavior),
      _UpdateCSO(other._UpdateCSO),
      _PLMIDCache(other._PLMIDCache),
      _ProvidedObjects(other._ProvidedObjects) {}

ZelPLMBaseLifeCycleCmdWidgetCmd::~ZelPLMBaseLifeCycleCmdWidgetCmd() {
  if (_SelectionAgent) {
    // The request must precede the null assignment, after which the command has no pointer left to
    // send it through.
    _SelectionAgent->RequestDelayedDestruction();
    _SelectionAgent = nullptr;
  }
}

// Stores text arguments as options and resolves those that name objects. For example,
// SelectedObject1 and Mode both become options, but only the value of SelectedObject1 goes on to
// the identifier resolution. Without arguments, the provided objects stay empty and the graph
// takes the acquisition route.
void ZelPLMBaseLifeCycleCmdWidgetCmd::ReadHeaderArguments() {
  ZelVar<ZelAfrCommandHeaderArgs> arguments = ZelAfrGetArguments();
  if (!arguments) return;
  ZelVar<ZelAfrCommandHeaderArgsIterator> iterator = arguments->CreateIterator();
  if (!iterator) return;

  ZelListValZelUnicodeString objectIds;
  for (HRESULT rc = iterator->First(); SUCCEEDED(rc); rc = iterator->Next()) {
    ZelUnicodeString value;
    const ZelBaseUnknown_var boxed = iterator->GetValue();
    // An argument that does not unbox as text is passed over; the loop still advances, so later
    // arguments are read.
    if (FAILED(ZelBoxingOfZelUnicodeString::Unbox(boxed, value))) continue;
    const ZelString id = iterator->GetID();
    (void)_WidgetOptions.Insert(id, value.ToZelString());
    if (id.View().starts_with(kSelectedObjectPrefix)) objectIds.Append(value);
  }
  iterator = nullptr;

  ZelListValZelPLMID plmids;
  (void)PLMIDCompletion(objectIds, plmids);
  // The completion's status is dropped, so the counts are what reveals an incomplete resolution.
  // On a mismatch the options read so far are kept but no object is provided, and the user is
  // asked to select instead.
  if (objectIds.Size() != plmids.Size()) {
    Check_TRUE_Failed__("iListOfObjectIDs.Size() == iListOfPLMID.Size()",
                        "ZelPLMBaseLifeCycleCmdWidgetCmd", __LINE__);
    return;
  }
  // Identifiers without a query object are simply left out of the provided objects.
  ZelListPtrZelIQDMNavObjAttrRead objects;
  (void)CreateModelObjects(objectIds, plmids, objects);
  GetListOfBU(objects, _ProvidedObjects);
}

ZelString ZelPLMBaseLifeCycleCmdWidgetCmd::GetResourceFilename(int level) const {
  if (level <= 0) return ZelString("ZelPLMBaseLifeCycleCmdWidgetCmd");
  // Each class up the chain counts from its own zero: level 0 is this class's file, and level 1
  // here becomes level 0 for ZelDialogAgent.
  return ZelDialogAgent::GetResourceFilename(level - 1);
}

// Builds two routes: Start directly to the end with the display, or Start, Acquisition,
// AcquisitionValidation and then the end. A null target ends the command.
void ZelPLMBaseLifeCycleCmdWidgetCmd::BuildGraph() {
  ZelPLMBaseHostCallVoid("ZelPLMBaseLifeCycleCmdWidgetCmd::BuildGraph", [this] {
    ZelDialogState* start = GetInitialState("Start");
    (void)AddDialogState("PreProcess");
    ZelDialogState* acquisition = AddDialogState("Acquisition");
    ZelDialogState* validation = AddDialogState("AcquisitionValidation");
    if (!start) return;

    // A command started again after a graph was built keeps the agent it already owns.
    if (!_SelectionAgent) {
      _SelectionAgent = ZelNew<ZelPLMComponentAgent>(ZelString("ObjectSelection"), 0);
      _SelectionAgent->SetBehavior(_AgentBehavior);
      _SelectionAgent->AddCSOClient();
    }
    if (acquisition) acquisition->AddDialogAgent(_SelectionAgent);

    using Self = ZelPLMBaseLifeCycleCmdWidgetCmd;
    // The same condition is used plain here and negated in the next transition, so its answer
    // selects between the direct display and the acquisition.
    AddTransition(start, nullptr, Condition<Self>(&Self::IsSelectionProvided),
                  Action<Self>(&Self::DisplayWidget));
    AddTransition(start, acquisition, NotCondition<Self>(&Self::IsSelectionProvided));
    AddTransition(acquisition, validation, IsOutputSetCondition(_SelectionAgent));
    AddTransition(validation, nullptr, Condition<Self>(&Self::IsValidSelection),
                  Action<Self>(&Self::DisplayWidget));
    // Catches a selection that IsValidSelection refused: the command ends without displaying the
    // panel.
    AddTransition(validation, nullptr);
  });
}

unsigned char ZelPLMBaseLifeCycleCmdWidgetCmd::IsSelectionProvided(void*) {
  return ZelPLMBaseHostCallOr("ZelPLMBaseLifeCycleCmdWidgetCmd::IsSelectionProvided", static_cast<unsigned char>(0),
                              [this]() -> unsigned char {
    // Assigned even when the provided list is empty, so a restarted command does not keep the
    // selection of its previous run. Assigning rather than appending also lets both Start
    // transitions evaluate this without doubling the objects.
    _Selection = _ProvidedObjects;
    return _ProvidedObjects.Size() >= 1 ? 1 : 0;
  });
}

// Passes the acquired selection through the hooks in order: the two ManageSelection forms, then
// ManageControl. A failure of the first form skips the second, and a failure of either refuses the
// selection.
unsigned char ZelPLMBaseLifeCycleCmdWidgetCmd::IsValidSelection(void*) {
  return ZelPLMBaseHostCallOr("ZelPLMBaseLifeCycleCmdWidgetCmd::IsValidSelection", static_cast<unsigned char>(0),
                              [this]() -> unsigned char {
    ZelPLMComponentAgent* agent = _SelectionAgent.Get();
    HRESULT rc = ManageSelection(agent, _Selection);
    if (SUCCEEDED(rc)) {
      // The first hook receives the pointer by reference and may have changed it, so the second
      // starts again from the agent the command owns.
      agent = _SelectionAgent.Get();
      rc = ManageSelection(agent, _Selection, _SelectionData);
    }
    // Done before the status is tested, so the editor's selection follows the agent even when the
    // hooks refuse what was acquired.
    ReplaceCurrentSelection();
    if (FAILED(rc)) return 0;
    // S_FALSE is the refusal. It counts as a success for SUCCEEDED and FAILED, hence the direct
    // comparison.
    return ManageControl(_Selection) == S_FALSE ? 0 : 1;
  });
}

// Puts the agent's values in place of the editor's current selection. Nothing is touched unless
// _UpdateCSO is set and an agent, an editor and its selection exist.
void ZelPLMBaseLifeCycleCmdWidgetCmd::ReplaceCurrentSelection() {
  if (!_UpdateCSO || !_SelectionAgent) return;
  ZelFrmEditor* editor = ZelFrmEditor::GetCurrentEditor();
  ZelCSO* cso = editor ? editor->GetCSO() : nullptr;
  if (!cso) return;

  // Emptied before anything is added, so an agent without values leaves the current selection
  // empty rather than as it was.
  cso->Empty(1);
  // The behaviour bit decides where the result is read: a single path element with kOneObjectOnly,
  // otherwise the agent's list.
  if (_SelectionAgent->GetBehavior() & kOneObjectOnly) {
    // An agent without value has nothing to put in: the selection is not given a null.
    if (ZelPathElement_var value = _SelectionAgent->GetValue()) cso->AddElement(value, 0);
    return;
  }
  const ZelSO* values = _SelectionAgent->GetListOfValues();
  if (values && values->GetSize() != 0) cso->AddSO(values, 1);
}

// Finds the change action by one of two ways: the one common to the selected objects when
// multi-change is active, otherwise the current action. A failed lookup is traced and does not
// stop the display.
void ZelPLMBaseLifeCycleCmdWidgetCmd::AddChangeActionOption(WidgetOptions& options) const {
  ZelPLMID changeAction;
  if (ZelPLMChangeActionServices::IsMultiChangeActivated()) {
    ZelOmxList<ZelBaseUnknown> objects;
    for (const ZelBaseUnknown_var& object : _Selection) objects.Append(object);
    if (FAILED(ZelPLMServicesForECA::GetUniqueChangeAction(objects, changeAction)))
      ZelTrace("calling ZelPLMServicesForECA::GetUniqueChangeAction in DisplayWidget FAILED\n");
  } else {
    ZelAdpChangeLogGetter changeLogGetter;
    if (FAILED(changeLogGetter.GetPLMIDOfTheCurrentAction(changeAction)))
      ZelTrace("calling ChangeLogGetter.GetPLMIDOfTheCurrentAction in DisplayWidget FAILED\n");
  }

  ZelUnicodeString physicalId;
  // Without a physical identifier text the option is left out, so the panel must cope with its
  // absence.
  if (FAILED(ZelPLMBasePhysicalIdText::Of(changeAction, physicalId))) return;
  (void)options.Insert(ZelString("ChangeActionId"), physicalId.ToZelString());
}

// Last step of both routes. The options are settled first, then the actions and the exit flag are
// collected, and finally the manager is requested and given the command's state.
unsigned char ZelPLMBaseLifeCycleCmdWidgetCmd::DisplayWidget(void*) {
  return ZelPLMBaseHostCallOr("ZelPLMBaseLifeCycleCmdWidgetCmd::DisplayWidget", static_cast<unsigned char>(1),
                              [this]() -> unsigned char {
    // Works on a copy, so values computed for this display do not pile up in the header options
    // used by the next start.
    WidgetOptions options = _WidgetOptions;

    if (IsChangeActionOperation(_Operation)) AddChangeActionOption(options);
    if (IsSecurityContextOperation(_Operation)) {
      ZelString securityContext;
      (void)ZelQDMNavConnectionServices::GetCurrentSecurityContext(securityContext);
      (void)options.Insert(ZelString("SecurityContext"), securityContext);
    }

    (void)ManageOptions(options);
    // The defaults come after the header and ManageOptions, so a value set by either is kept.
    if (!options.Contains(ZelString(kClientAppDomainKey)))
      (void)options.Insert(ZelString(kClientAppDomainKey), ZelString(kClientAppDomainDefault));
    if (!options.Contains(ZelString(kClientAppNameKey))) {
      // Without an application frame there is no workbench to name, and the option stays absent.
      if (ZelApplicationFrame* frame = ZelApplicationFrame::GetFrame())
        (void)options.Insert(ZelString(kClientAppNameKey), frame->GetCurrentWorkbench());
    }

    ZelListValZelBaseUnknown_var actions;
    (void)ManageActions(actions);
    const unsigned char clearCSOOnExit = ClearCSO_OnExit();

    ZelPLMBaseLifeCycleCmdMngr* manager = ZelPLMBaseLifeCycleCmdMngr::CreateBaseLifeCycleCmdDlg(
        _PanelName, _WidgetName, options, _LifeCycle, clearCSOOnExit);
    // Without a manager there is nothing to hand over; the action still answers 1, as it does
    // after a display.
    if (!manager) return 1;
    // The registry may let the manager go while the handover runs (a box, a callback).
    ZelVar<ZelPLMBaseLifeCycleCmdMngr> held(manager);
    (void)held->SetCommand(this);
    (void)held->SetOperation(_Operation);
    (void)held->SetSelection(_Selection, _SelectionData);
    (void)held->SetAgentBehavior(_AgentBehavior);
    (void)held->SetActions(actions);
    return 1;
  });
}

// --- Hooks -----------------------------------------------------------------------------------

HRESULT ZelPLMBaseLifeCycleCmdWidgetCmd::ManageSelectionOnCSO(ZelListPtrZelIPLMComponent&,
                                                              ZelListPtrZelIPLMComponent&) {
  // A failure code, as in PanelClosed, lets a caller that tests the status see that nothing was
  // handled.
  return E_NOTIMPL;
}
HRESULT ZelPLMBaseLifeCycleCmdWidgetCmd::PanelClosed() { return E_NOTIMPL; }
// DisplayWidget drops the status of this hook and of ManageActions, so an override acts through
// what it writes into its argument and cannot hold the panel back by failing.
HRESULT ZelPLMBaseLifeCycleCmdWidgetCmd::ManageOptions(WidgetOptions&) { return S_OK; }
HRESULT ZelPLMBaseLifeCycleCmdWidgetCmd::ManageActions(ZelListValZelBaseUnknown_var&) { return S_OK; }
HRESULT ZelPLMBaseLifeCycleCmdWidgetCmd::ManageSelection(ZelPLMComponentAgent*&,
                                                         ZelListValZelBaseUnknown_var&,
                                                         SelectionData&) {
  return S_OK;
}
HRESULT ZelPLMBaseLifeCycleCmdWidgetCmd::ManageSelection(ZelPLMComponentAgent*&,
                                                         ZelListValZelBaseUnknown_var&) {
  // Success keeps the validation going. On the acquisition route _Selection arrives here empty,
  // and no step of the command copies the agent's values into it: an override has to fill it.
  return S_OK;
}
HRESULT ZelPLMBaseLifeCycleCmdWidgetCmd::ManageControl(ZelListValZelBaseUnknown_var&) { return S_OK; }
unsigned char ZelPLMBaseLifeCycleCmdWidgetCmd::ClearCSO_OnExit() { return 0; }

// --- Identifier resolution -----------------------------------------------------------------

HRESULT ZelPLMBaseLifeCycleCmdWidgetCmd::PLMIDCompletion(const ZelListValZelUnicodeString& identifiers,
                                                         ZelListValZelPLMID& plmids) {
  // Shares _PLMIDCache with GetPLMIDs. The mode is AlwaysSuccess, so compare the list sizes, as
  // ReadHeaderArguments does, instead of relying on the status.
  return ZelPLMBasePLMIDResolver::PLMIDCompletion(_PLMIDCache, identifiers, plmids,
                                                  ZelPLMIDStatusMode::AlwaysSuccess);
}

HRESULT ZelPLMBaseLifeCycleCmdWidgetCmd::GetPLMIDs(ZelOmxOMap<ZelUnicodeString, ZelPLMID>& working) {
  return ZelPLMBasePLMIDResolver::GetPLMIDs(_PLMIDCache, working, ZelPLMIDStatusMode::AlwaysSuccess);
}

// Makes one query object per identifier and then has the missing attributes filled for all of them
// together. The texts serve only for the size check; a mismatch fails before the output list is
// cleared.
HRESULT ZelPLMBaseLifeCycleCmdWidgetCmd::CreateModelObjects(const ZelListValZelUnicodeString& identifiers,
                                                            ZelListValZelPLMID& plmids,
                                                            ZelListPtrZelIQDMNavObjAttrRead& objects) {
  if (identifiers.Size() != plmids.Size()) {
    Check_TRUE_Failed__("iListOfObjectIDs.Size() == iListOfPLMID.Size()",
                        "ZelPLMBaseLifeCycleCmdWidgetCmd", __LINE__);
    return E_FAIL;
  }
  objects.RemoveAll();
  // Refused identifiers leave no gap: if the second of three fails, the first and third end up at
  // positions one and two, so positions no longer match the input lists.
  for (const ZelPLMID& plmid : plmids) {
    ZelIQDMNavObjAttrRead_var object;
    if (SUCCEEDED(ZelQDMNavQueryServices::CreateEmptyQueryObj(plmid, object.Put())) && object)
      objects.Append(object);
  }
  // The answer is the status of the attribute update alone; objects that could not be created do
  // not show in it.
  return ZelQDMNavSearchServices::UpdateMissingAttributesForFTS(objects, ZelListValZelString(), 0,
                                                                nullptr);
}

// Appends without clearing, in the order of the query objects, so a caller wanting just these
// objects must pass an empty list.
void ZelPLMBaseLifeCycleCmdWidgetCmd::GetListOfBU(const ZelListPtrZelIQDMNavObjAttrRead& objects,
                                                  ZelListValZelBaseUnknown_var& list) {
  for (const ZelIQDMNavObjAttrRead_var& object : objects.Items())
    list.Append(ZelBaseUnknown_var(object.Get()));
}
