// The lifecycle widget command: a state command that collects the PLM objects to work on and
// asks the panel manager to show a web widget (a panel) for them.
//
// Objects come from the command header that started the command — its arguments whose
// identifier begins with "SelectedObject" carry physical-identifier texts, resolved at
// construction into query objects — or, when the header gives none, from the acquisition
// agent "ObjectSelection" that lets the user select objects. Every header argument whose
// value is a text also becomes a widget option (key = argument identifier); a repeated
// identifier keeps its first value. The options reach the page as URL parameters.
//
// State graph (built by BuildGraph when the host starts the command):
//   Start --IsSelectionProvided / DisplayWidget--> end
//   Start --not IsSelectionProvided--> Acquisition --agent valued--> AcquisitionValidation
//   AcquisitionValidation --IsValidSelection / DisplayWidget--> end
//   AcquisitionValidation --> end (refused: no panel)
//
// Customising it (commands of other modules derive from it): override the hooks below; each
// has a do-nothing default. ManageSelection (two arguments, then three) and ManageControl
// decide whether an acquired selection is accepted; ManageOptions and ManageActions adjust
// what the panel gets; ClearCSO_OnExit asks for the current selection to be emptied when the
// panel goes; ManageSelectionOnCSO and PanelClosed are called by the panel while it lives.
//
// Ownership: the command owns its agent (a copy of the command starts without one and builds
// its own). After the display the panel's controller holds a reference on the command, so a
// command outlives its end for as long as its panel shows.
#pragma once

#include <cstdint>

#include "ZelBaseUnknown.h"
#include "ZelCkePLMObjectOperationsServices.h"
#include "ZelIPLMComponent.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelListVal.h"
#include "ZelOmxAny.h"
#include "ZelOmxMaps.h"
#include "ZelPLMBaseLifeCycleCmdWidgetExport.h"
#include "ZelPLMID.h"
#include "ZelStateCommand.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"
#include "ZelWidgetLifeCycle.h"

class ZEL_LIFECYCLE_WIDGET_API ZelPLMBaseLifeCycleCmdWidgetCmd : public ZelStateCommand {
 public:
  using PLMOperation = ZelCkePLMObjectOperationsServices::PLMOperation;
  using WidgetOptions = ZelOmxOHMap<ZelString, ZelString>;
  using SelectionData = ZelOmxOHMap<ZelPLMID, ZelOmxAny>;

  // Behaviour bit: one object only is acquired (and the panel refuses more).
  static constexpr std::uint64_t kOneObjectOnly = 0x20000;

  // Reads the arguments of the command header being started (ZelAfrGetArguments) into the
  // widget options and the provided objects.
  ZelPLMBaseLifeCycleCmdWidgetCmd(const ZelString& widgetName, PLMOperation operation,
                                  const ZelString& commandName, const ZelString& panelName,
                                  ZelWidgetLifeCycle lifeCycle, std::uint64_t agentBehavior,
                                  unsigned char updateCSO);
  // Copies every value; the copy has no agent and no graph until it is started.
  ZelPLMBaseLifeCycleCmdWidgetCmd(const ZelPLMBaseLifeCycleCmdWidgetCmd& other);
  ZelPLMBaseLifeCycleCmdWidgetCmd& operator=(const ZelPLMBaseLifeCycleCmdWidgetCmd&) = delete;
  ~ZelPLMBaseLifeCycleCmdWidgetCmd() override;

  // Level 0 or less: "ZelPLMBaseLifeCycleCmdWidgetCmd"; level n: the base's level n - 1.
  ZelString GetResourceFilename(int level) const override;
  void BuildGraph() override;

  // --- Hooks called by the panel while it lives -------------------------------------------
  // The components of the current selection -> the components the page is to show. The
  // default answers E_NOTIMPL: the panel then finds the targets itself.
  [[nodiscard]] virtual HRESULT ManageSelectionOnCSO(ZelListPtrZelIPLMComponent& selected,
                                       ZelListPtrZelIPLMComponent& targets);
  // The page or the panel closed. The answer is not used; the default answers E_NOTIMPL.
  [[nodiscard]] virtual HRESULT PanelClosed();

  // --- Conditions and action of the state graph (their argument is not used) ---------------
  // TRUE when the header provided at least one object; makes them the selection.
  unsigned char IsSelectionProvided(void* data);
  // Runs ManageSelection (two, then three arguments) and ManageControl on the acquired
  // selection; replaces the current selection by what the agent acquired when asked to.
  unsigned char IsValidSelection(void* data);
  // Completes the options and asks the panel manager for the panel; always TRUE.
  unsigned char DisplayWidget(void* data);

  // --- What the command holds (read-only) -------------------------------------------------
  const ZelString& GetWidgetName() const { return _WidgetName; }
  const ZelString& GetPanelName() const { return _PanelName; }
  PLMOperation GetOperation() const { return _Operation; }
  ZelWidgetLifeCycle GetLifeCycle() const { return _LifeCycle; }
  std::uint64_t GetAgentBehavior() const { return _AgentBehavior; }
  bool GetUpdateCSO() const { return _UpdateCSO != 0; }
  const WidgetOptions& GetWidgetOptions() const { return _WidgetOptions; }
  const ZelListValZelBaseUnknown_var& GetProvidedObjects() const { return _ProvidedObjects; }
  const ZelListValZelBaseUnknown_var& GetSelection() const { return _Selection; }
  const SelectionData& GetSelectionData() const { return _SelectionData; }
  // Null before BuildGraph.
  ZelPLMComponentAgent* GetSelectionAgent() const { return _SelectionAgent.Get(); }

 protected:
  // --- Hooks with do-nothing defaults ---------------------------------------------------
  // The working copy of the options, before the client-application defaults are added.
  [[nodiscard]] virtual HRESULT ManageOptions(WidgetOptions& options);
  // An empty list to fill with the panel's web-to-win actions.
  [[nodiscard]] virtual HRESULT ManageActions(ZelListValZelBaseUnknown_var& actions);
  // The acquired selection: fill `selection` (and `data`, per object) from the agent. A
  // failure refuses the selection. `agent` is the command's own agent; rebinding it has no
  // effect on the command.
  [[nodiscard]] virtual HRESULT ManageSelection(ZelPLMComponentAgent*& agent,
                                  ZelListValZelBaseUnknown_var& selection, SelectionData& data);
  [[nodiscard]] virtual HRESULT ManageSelection(ZelPLMComponentAgent*& agent,
                                  ZelListValZelBaseUnknown_var& selection);
  // Exactly 1 (S_FALSE) refuses the selection.
  [[nodiscard]] virtual HRESULT ManageControl(ZelListValZelBaseUnknown_var& selection);
  // TRUE: empty the current selection when the panel is deleted.
  virtual unsigned char ClearCSO_OnExit();

  // --- Resolution of identifier texts over the command's cache ---------------------------------
  // Appends one PLMID per identifier, in order (null for what cannot be resolved). S_OK.
  [[nodiscard]] HRESULT PLMIDCompletion(const ZelListValZelUnicodeString& identifiers, ZelListValZelPLMID& plmids);
  // Sets the PLMID of every key of `working` from the cache or one server request. S_OK.
  [[nodiscard]] HRESULT GetPLMIDs(ZelOmxOMap<ZelUnicodeString, ZelPLMID>& working);
  // Replaces `objects` by one query object per PLMID (left out where none can be made), then
  // fetches their attributes. E_FAIL, with the check reported, when the lists differ in length.
  [[nodiscard]] HRESULT CreateModelObjects(const ZelListValZelUnicodeString& identifiers,
                             ZelListValZelPLMID& plmids, ZelListPtrZelIQDMNavObjAttrRead& objects);
  // Appends each query object, as a counted handle, to `list`.
  static void GetListOfBU(const ZelListPtrZelIQDMNavObjAttrRead& objects,
                          ZelListValZelBaseUnknown_var& list);

 private:
  void ReadHeaderArguments();
  void ReplaceCurrentSelection();
  void AddChangeActionOption(WidgetOptions& options) const;

  WidgetOptions _WidgetOptions;
  PLMOperation _Operation;
  ZelString _WidgetName;
  ZelString _PanelName;
  ZelPLMComponentAgent_var _SelectionAgent;
  ZelListValZelBaseUnknown_var _Selection;
  SelectionData _SelectionData;
  ZelWidgetLifeCycle _LifeCycle;
  std::uint64_t _AgentBehavior;
  unsigned char _UpdateCSO;
  ZelOmxOMap<ZelUnicodeString, ZelPLMID> _PLMIDCache;
  ZelListValZelBaseUnknown_var _ProvidedObjects;
};
ZEL_DECLARE_VAR(ZelPLMBaseLifeCycleCmdWidgetCmd)
