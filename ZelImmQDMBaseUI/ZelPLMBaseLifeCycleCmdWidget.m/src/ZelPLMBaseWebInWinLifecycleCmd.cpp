// The web-in-win lifecycle command: its arguments, its selection validation and the panel
// it opens with its two web-to-win actions.
#include "ZelPLMBaseWebInWinLifecycleCmd.h"

#include <memory>

#include "ZelApplicationFrame.h"
#include "ZelDlgNotify.h"
#include "ZelIAlias.h"
#include "ZelICkeObject.h"
#include "ZelMsgCatalog.h"
#include "ZelPLMBaseHostBoundary.h"
#include "ZelPLMBaseInformationBox.h"
#include "ZelPLMBaseWebInWinLifecycleExecuteOnOk.h"
#include "ZelPLMBaseWebInWinLifecyclePostTreatments.h"
#include "ZelPLMCommandPropagationServices.h"
#include "ZelPLMExtendedNavigationUnlocker.h"
#include "ZelPLMGenericServices.h"
#include "ZelPLMMngtSaveServices.h"
#include "ZelPLMSecurityServices.h"
#include "ZelPLMUIManagementServices.h"
#include "ZelQDMNavPLMServices.h"
#include "ZelSkarvoBrowserServices.h"
#include "ZelTrace.h"

namespace {
// Fixed values of the widget command for a web-in-win command.
constexpr std::uint64_t kWebInWinAgentBehavior = 0x840800;
constexpr unsigned char kReplaceCurrentSelection = 1;


const char* const kManagerCatalog = "ZelPLMBaseLifeCycleCmdManager";
const char* const kEvolutionCatalog = "ZelPLMEvolution";
const char* const kBehaviourErrorCatalog = "ZelPLMCommandBehaviourError";
const char* const kSummarySeparator = "\n======================================\n";

ZelUnicodeString ManagerMessage(const char* key, const char* defaultText) {
  return ZelMsgCatalog::BuildMessage(ZelString(kManagerCatalog), ZelString(key),
                                     ZelUnicodeString(defaultText));
}

// Calls the lifecycle command controls' clean-up once when the module is unloaded, however
// often the services say they have just built their implementations.
class ControlsCleanUpAtUnload {
 public:
  // Only Arm() reaches Instance(), so without a call to it no handle exists and no clean-up runs.
  // Later calls set the same flag again, and the one static object is destroyed once.
  static void Arm() { Instance()._Armed = true; }
  ~ControlsCleanUpAtUnload() {
    if (_Armed) ZelIPLMLifeCycleCommandControlServices::CleanAllLifeCycleCommandControlImplementations(3);
  }

 private:
  static ControlsCleanUpAtUnload& Instance() {
    static ControlsCleanUpAtUnload handle;
    return handle;
  }
  bool _Armed = false;
};
}  // namespace

ZelPLMBaseWebInWinLifecycleCmd::ZelPLMBaseWebInWinLifecycleCmd(const ZelString& widgetName,
                                                               PLMOperation operation,
                                                               const ZelString& commandName,
                                                               const ZelString& panelName)
    : ZelPLMBaseLifeCycleCmdWidgetCmd(widgetName, operation, commandName, panelName,
                                      ZelWidgetApplicationLC, kWebInWinAgentBehavior,
                                      kReplaceCurrentSelection),
      _PLMOperation(operation) {
  // The services set this to 1 when the call has just built the implementations. Only then is the
  // clean-up armed; a command that finds them already built adds nothing. The list handed back
  // belongs to this command.
  int justBuilt = 0;
  _LifeCycleControls =
      ZelIPLMLifeCycleCommandControlServices::GetAllLifeCycleCommandControlImplementations(justBuilt);
  if (justBuilt == 1) ControlsCleanUpAtUnload::Arm();
}

// The list of controls is duplicated, not shared, since each command frees its own in its
// destructor. A null list stays null, which ManageControl takes as no controls to ask.
ZelPLMBaseWebInWinLifecycleCmd::ZelPLMBaseWebInWinLifecycleCmd(const ZelPLMBaseWebInWinLifecycleCmd& other)
    : ZelPLMBaseLifeCycleCmdWidgetCmd(other),
      _OperationName(other._OperationName),
      _PLMOperation(other._PLMOperation),
      _LifeCycleControlId(other._LifeCycleControlId),
      _SuccessCallbackCommand(other._SuccessCallbackCommand),
      _FailureCallbackCommand(other._FailureCallbackCommand),
      // The list holds a reference of its own on each component.
      _ListValidatedComponents(other._ListValidatedComponents),
      _ShowResultsInWindow(other._ShowResultsInWindow),
      _ObjectWindowStatus(other._ObjectWindowStatus),
      _SelectionFromBrowser(other._SelectionFromBrowser),
      _LifeCycleControls(other._LifeCycleControls
                             ? std::make_unique<ZelListPtrZelIPLMLifeCycleCommandControl>(*other._LifeCycleControls)
                             : nullptr) {}

ZelPLMBaseWebInWinLifecycleCmd::~ZelPLMBaseWebInWinLifecycleCmd() {
  _ListValidatedComponents.RemoveAll();
  _LifeCycleControls.reset();
}

// Level 0 names this class's own resource file. A higher level is passed on with one taken off, so
// level 1 asks ZelDialogAgent for its level 0.
ZelString ZelPLMBaseWebInWinLifecycleCmd::GetResourceFilename(int level) const {
  if (level <= 0) return ZelString("ZelPLMBaseWebInWinLifecycleCmd");
  return ZelDialogAgent::GetResourceFilename(level - 1);
}

// The access check on _OperationName comes before anything is built. When it refuses, the base
// class's graph is not built and the command asks for its own destruction, delayed because this
// method is still running on the object.
void ZelPLMBaseWebInWinLifecycleCmd::BuildGraph() {
  ZelPLMBaseHostCallVoid("ZelPLMBaseWebInWinLifecycleCmd::BuildGraph", [this] {
    bool granted = true;
    // A check that fails has not granted anything: it counts as a refusal.
    if (FAILED(ZelPLMSecurityServices::CheckAccess(_OperationName, granted, 1, nullptr))) granted = false;
    if (granted) {
      ZelPLMBaseLifeCycleCmdWidgetCmd::BuildGraph();
      return;
    }
    ZelTrace("ZelPLMBaseWebInWinLifecycleCmd CheckAccess %s FAILED\n", _OperationName.c_str());
    RequestDelayedDestruction();
  });
}

// Hands over the two actions that share one post-treatment. The validated components, window
// status and browser flag given to it are set by _ValidateSelection; called before that, this
// method would pass their earlier values.
HRESULT ZelPLMBaseWebInWinLifecycleCmd::ManageActions(ZelListValZelBaseUnknown_var& actions) {
  const ZelUnicodeString resultsTitle = ZelMsgCatalog::BuildMessage(
      ZelString(kEvolutionCatalog), ZelString("NewEvolutionResults"), ZelUnicodeString());

  ZelVar<ZelPLMBaseWebInWinLifecyclePostTreatments> postTreatment =
      ZelNew<ZelPLMBaseWebInWinLifecyclePostTreatments>(
          ZelUnicodeString("WebToWinAction_PostTreatment"), _ListValidatedComponents, resultsTitle,
          _ObjectWindowStatus, _SelectionFromBrowser, _OperationName, _SuccessCallbackCommand,
          _FailureCallbackCommand, _ShowResultsInWindow);
  // Takes the post-treatment as an argument, so that action has to be created first.
  ZelVar<ZelPLMBaseWebInWinLifecycleExecuteOnOk> onOk =
      ZelNew<ZelPLMBaseWebInWinLifecycleExecuteOnOk>(ZelUnicodeString("WebToWinAction_OnOKButton"),
                                                     postTreatment.Get());
  // The handles appended here keep the actions alive once the two local ones go out of scope.
  actions.Append(ZelBaseUnknown_var(postTreatment.Get()));
  actions.Append(ZelBaseUnknown_var(onOk.Get()));
  return S_OK;
}

// Runs the validation and passes its accepted components on as general objects. On a failure
// `selection` is left as it was given, and the failure status goes back to the caller.
HRESULT ZelPLMBaseWebInWinLifecycleCmd::ManageSelection(ZelPLMComponentAgent*& agent,
                                                        ZelListValZelBaseUnknown_var& selection,
                                                        SelectionData&) {
  ZelListPtrZelIPLMComponent validated;
  const HRESULT rc = _ValidateSelection(agent, validated);
  if (SUCCEEDED(rc)) {
    for (const ZelIPLMComponent_var& component : validated.Items())
      if (component) selection.Append(ZelBaseUnknown_var(component.Get()));
  }
  validated.RemoveAll();
  return rc;
}

// Asks the registered lifecycle controls whether the command may go on with this selection.
// Objects that are not PLM components are left out of what the controls receive. The other three
// lists start empty and are shared by the successive controls, so what one control writes there is
// seen by the next.
HRESULT ZelPLMBaseWebInWinLifecycleCmd::ManageControl(ZelListValZelBaseUnknown_var& selection) {
  ZelListPtrZelIPLMComponent components;
  for (const ZelBaseUnknown_var& object : selection) {
    if (!object) continue;
    if (ZelIPLMComponent_var component = ZelQueryInterface<ZelIPLMComponent>(object))
      components.Append(component);
  }
  ZelListValZelPLMID plmids;
  ZelRawCollint values;
  ZelListValZelUnicodeString texts;
  int answer = 0;

  bool refused = false;
  if (_LifeCycleControls) {
    // Walk a copy: a control may change what the services registered.
    const ZelListPtrZelIPLMLifeCycleCommandControl controls = *_LifeCycleControls;
    for (const ZelIPLMLifeCycleCommandControl_var& control : controls.Items()) {
      if (!control) continue;
      if (FAILED(control->IsCommandControlled(_LifeCycleControlId, answer))) continue;
      // S_FALSE alone refuses, and the first refusal ends the walk, so later controls are not
      // called. Any other status, a failure code included, lets the walk continue.
      if (control->ControlCommand(_LifeCycleControlId, components, plmids, values, texts) == S_FALSE) {
        refused = true;
        break;
      }
    }
  }
  components.RemoveAll();
  // S_FALSE is a success code, so SUCCEEDED() does not tell a refusal from an acceptance: the
  // result has to be compared with S_FALSE itself.
  return refused ? S_FALSE : S_OK;
}

// Type 1 gives the sticky box, any other value the notice. The outcome of the display is dropped,
// so the S_OK says nothing about whether the box was shown.
HRESULT ZelPLMBaseWebInWinLifecycleCmd::_sendErrorSel(const ZelUnicodeString& message, int type) {
  (void)ZelPLMBaseInformationBox::Show(message, type == 1 ? ZelPLMBaseBoxStyle::Sticky : ZelPLMBaseBoxStyle::Notice);
  return S_OK;
}

// Shows a text of the evolution catalogue and waits for the answer. Without an application frame
// there is no parent window, and 0 comes back with nothing shown; _ValidateSelection therefore
// tests for the frame before it calls, so that this 0 is not read as a user's answer.
int ZelPLMBaseWebInWinLifecycleCmd::ShowEvolutionBox(int style, const char* textKey) {
  ZelApplicationFrame* frame = ZelApplicationFrame::GetFrame();
  if (!frame) return 0;
  const ZelUnicodeString text =
      ZelMsgCatalog::BuildMessage(ZelString(kEvolutionCatalog), ZelString(textKey), ZelUnicodeString());
  const ZelUnicodeString title =
      ZelMsgCatalog::BuildMessage(ZelString(kEvolutionCatalog), ZelString("MsgTitle"), ZelUnicodeString());
  ZelDlgNotify_var box = ZelNew<ZelDlgNotify>(frame->GetMainWindow(), ZelString("Notif"), style);
  // Blocks until the user has answered; the box is released only afterwards.
  const int answer = box->DisplayBlocked(text, title);
  box->RequestDelayedDestruction();
  return answer;
}

// Adds the entry of one refused component to a summary shown once for all of them. The separator
// goes in only when the summary already has text, so three entries get two separators. A component
// without an alias, or with an empty one, is reported by the message alone.
void ZelPLMBaseWebInWinLifecycleCmd::AppendUPSEntry(ZelUnicodeString& summary,
                                                    ZelIPLMComponent* component,
                                                    const ZelUnicodeString& upsText) {
  if (!summary.IsEmpty()) summary += kSummarySeparator;
  if (ZelIAlias_var alias = ZelQueryInterface<ZelIAlias>(component)) {
    const ZelUnicodeString name = alias->GetAlias();
    if (!name.IsEmpty()) summary += name;
  }
  summary += ZelMsgCatalog::BuildMessage(ZelString(kBehaviourErrorCatalog), ZelString("NotValidUPSObj"),
                                         ZelListValZelUnicodeString{upsText, upsText},
                                         ZelUnicodeString());
}

// Tells whether the selection came from a browser: the flag becomes 1 when there are results and
// falls back to 0 if a result lacks ZelIQDMNavObjAttrRead. With two results of which the second
// lacks it, the flag goes to 1 and then to 0. Null results are passed over.
void ZelPLMBaseWebInWinLifecycleCmd::ReadSelectionFromBrowser() {
  ZelListValZelBaseUnknown_var results;
  (void)ZelSkarvoBrowserServices::GetSelectedResults(results, ZelString("NotDefined_Browser"), 0);
  if (results.Size() >= 1) _SelectionFromBrowser = 1;
  for (const ZelBaseUnknown_var& result : results) {
    if (result && !ZelQueryInterface<ZelIQDMNavObjAttrRead>(result)) _SelectionFromBrowser = 0;
  }
}

namespace {
// Pointers are compared first, then IsEqual, because one object can be reached through different
// pointers. A null on either side does not match.
bool ContainsComponent(const ZelListPtrZelIPLMComponent& list, ZelIPLMComponent* component) {
  for (const ZelIPLMComponent_var& held : list.Items())
    if (held && component && (held.Get() == component || held->IsEqual(component))) return true;
  return false;
}
}  // namespace

// Works in two stages. First each selected component is checked, and a single refusal there fails
// the whole selection. Then the components holding UPS data are taken out one by one, and the rest
// is accepted. `validated` and _ListValidatedComponents are filled only after the first stage has
// passed for all, so a failure gives the caller no partial list.
HRESULT ZelPLMBaseWebInWinLifecycleCmd::_ValidateSelection(ZelPLMComponentAgent* agent,
                                                           ZelListPtrZelIPLMComponent& validated) {
  if (!agent) return E_FAIL;

  // Emptied before any check, so that a refused selection does not leave the components of an
  // earlier validation to the actions.
  _ListValidatedComponents.RemoveAll();
  ZelListPtrZelIPLMComponent selected;
  (void)agent->GetSelectedComponents(selected, 1);
  if (selected.Size() == 0) {
    (void)_sendErrorSel(ManagerMessage("NoSelection", "No Selection"), 0);
    return E_FAIL;
  }
  // Held until the method returns, so it covers the navigation to references, the identification
  // and the loading for the whole selection.
  const ZelPLMExtendedNavigationUnlocker unlock;

  HRESULT result = S_OK;
  // Also chooses between the single and the multiple selection wording below, so it is the number
  // selected, not the number still valid.
  const int count = selected.Size();
  ZelListPtrZelIPLMComponent checked;
  // List positions start at 1, hence the bound `<= count`.
  for (int position = 1; position <= count && SUCCEEDED(result); ++position) {
    // A plain pointer: `selected` keeps the component alive, so that list must not be emptied
    // before the loop ends.
    ZelIPLMComponent* component = selected[position];
    ZelIPLMComponent_var reference;
    (void)ZelPLMCommandPropagationServices::GetReference(component, reference.Put());

    // Without a reference the selected component itself is checked for the operation, so the user
    // gets the more precise message if it is not supported. If it is supported, the missing
    // reference is still refused just below.
    ZelBaseUnknown* toCheck = reference ? static_cast<ZelBaseUnknown*>(reference.Get()) : component;
    if (ZelICkeObject_var object = ZelQueryInterface<ZelICkeObject>(toCheck)) {
      // Starts at 0, so a query that fails without setting it counts as not supported. Objects
      // that are not ZelICkeObject skip this check.
      int supported = 0;
      (void)ZelCkePLMObjectOperationsServices::SupportsOperation(object, _PLMOperation, supported);
      if (!supported) {
        (void)_sendErrorSel(count == 1 ? ManagerMessage("InvalidSelectionSupportsOperationMonosel", "Invalid Selection")
                                       : ManagerMessage("InvalidSelectionSupportsOperationMultisel", "Invalid Selection"),
                            0);
        result = E_FAIL;
        break;
      }
    }
    if (!reference || ZelPLMGenericServices::IsEmbeddedComponent(reference)) {
      (void)_sendErrorSel(ManagerMessage("InvalidSelection", "Invalid Selection"), 0);
      result = E_FAIL;
      break;
    }

    ZelPLMID plmid;
    const HRESULT identified = ZelQDMNavPLMServices::GetPLMID(reference, plmid, 1, 0);
    ZelListValZelPLMID plmids;
    plmids.Append(plmid);
    if (FAILED(identified)) {
      ZelTrace("LoadObjectsInSession FAILED %d\n", static_cast<int>(identified));
      // Without a frame nobody can be asked: the loading below decides.
      if (ZelApplicationFrame::GetFrame()) {
        (void)ShowEvolutionBox(static_cast<int>(ZelPLMBaseBoxStyle::Warning), "WarningMsgTitle_NotSaved");
        result = E_FAIL;
        break;
      }
    }

    ZelListPtrZelIPLMComponent loaded;
    // Only what could be loaded is checked for unsaved changes. A failed loading does not refuse
    // the component: it goes on to `checked` like the others.
    if (SUCCEEDED(ZelPLMGenericServices::LoadObjectsInSession(plmids, loaded))) {
      std::unique_ptr<ZelUnicodeString> returnedText;
      const HRESULT modified =
          ZelPLMMngtSaveServices::HasBeenModified(loaded, returnedText, ZelString("ZelPLMEvolutionCmd"));
      // The text handed back is ours: copied once and freed here, on every path.
      const ZelUnicodeString modifiedText = returnedText ? *returnedText : ZelUnicodeString();
      returnedText.reset();
      // A failure status is what leads to the question about unsaved changes. Only the answer No
      // refuses the selection; with any other answer, or with no frame to ask in, the component is
      // kept.
      if (FAILED(modified)) {
        ZelTrace("HasBeenModified => %s\n", modifiedText.ConvertToChar());
        if (ZelApplicationFrame::GetFrame() &&
            ShowEvolutionBox(static_cast<int>(ZelPLMBaseBoxStyle::Question), "WarningMsgTitle_ModifiedNotSaved") == ZelDlgNotify::kAnswerNo) {
          result = E_FAIL;
          break;
        }
      }
    }
    loaded.RemoveAll();
    // From here on it is the reference that counts, not the component selected. Two selected
    // components with the same reference append it twice.
    checked.Append(reference);
  }
  selected.RemoveAll();

  // One text describes the UPS data of the whole set, so each refused component's entry in the
  // summary repeats it.
  ZelUnicodeString upsText;
  ZelListPtrZelIPLMComponent upsComponents;
  (void)ZelPLMGenericServices::ContainsUPSData(checked, 7, upsText, upsComponents);

  ZelUnicodeString summary;
  int accepted = 0;
  if (SUCCEEDED(result)) {
    for (const ZelIPLMComponent_var& component : checked.Items()) {
      // A component with UPS data is dropped without failing the rest: with three checked and one
      // of them refused, two are accepted, the summary is shown and the result stays a success.
      if (ContainsComponent(upsComponents, component)) {
        AppendUPSEntry(summary, component, upsText);
        continue;
      }
      // Both lists get the same components in the same order: `validated` goes to the caller, the
      // member stays for ManageActions.
      validated.Append(component);
      _ListValidatedComponents.Append(component);
      ++accepted;
    }
  }
  checked.RemoveAll();
  upsComponents.RemoveAll();

  if (SUCCEEDED(result)) {
    if (!summary.IsEmpty()) (void)_sendErrorSel(summary, 0);
    // When UPS data removed everything, the summary has already told the user why, so "No
    // Selection" is shown only if the summary is empty. In the other branch at least one component
    // was accepted, so reading position 1 of the list is valid.
    if (accepted == 0) {
      if (summary.IsEmpty()) (void)_sendErrorSel(ManagerMessage("NoSelection", "No Selection"), 0);
      result = E_FAIL;
    } else {
      (void)ZelPLMUIManagementServices::CheckObjectWindow(_ListValidatedComponents[1], _ObjectWindowStatus);
    }
  }
  // Done last and only for an accepted selection, so a refused one does not change the browser
  // flag.
  if (SUCCEEDED(result)) ReadSelectionFromBrowser();
  return result;
}
