// The web-in-win lifecycle command: a lifecycle widget command for operations that make new
// objects out of the selected ones (a new evolution, a branch, a duplicate) and report them.
//
// On top of the widget command it
//   - checks the user's access to the operation (named by SetOperationName) before building
//     its graph: a refused or failed check ends the command without showing anything;
//   - validates the user's selection: every object must support the operation, have a
//     reference object that is not embedded, be known to the server and have no unsaved
//     changes the user does not accept; objects carrying UPS data are dropped and reported;
//   - lets the registered lifecycle command controls veto the command;
//   - hands the panel two web-to-win actions: the post-treatment, which reads the page's
//     result, shows its messages, opens the results window and starts the follow-up command,
//     and the OK-button action, which runs the page's operation and hands its result on.
//
// It is meant to be started interactively: the selection is validated only when it is
// acquired from the user. Started from a command header with "SelectedObject" arguments, it
// displays its panel for those objects at once, without that validation.
//
// The creating module sets the operation's name, the follow-up commands, whether the results
// window opens and the identifier passed to the lifecycle command controls, before the
// command starts (a derived command typically does it in its constructor). The actions take
// the values these hold when the panel is displayed.
//
// Ownership: the command holds one reference on each validated component and owns its list
// of lifecycle command controls; a copy holds its own references and its own list.
#pragma once

#include <memory>

#include "ZelIPLMLifeCycleCommandControlServices.h"
#include "ZelPLMBaseLifeCycleCmdWidgetCmd.h"
#include "ZelPLMBaseLifeCycleCmdWidgetExport.h"

class ZEL_LIFECYCLE_WIDGET_API ZelPLMBaseWebInWinLifecycleCmd : public ZelPLMBaseLifeCycleCmdWidgetCmd {
 public:
  // Lifecycle ZelWidgetApplicationLC, agent behaviour 0x840800 (several objects), and the
  // current selection replaced by the acquired objects.
  ZelPLMBaseWebInWinLifecycleCmd(const ZelString& widgetName, PLMOperation operation,
                                 const ZelString& commandName, const ZelString& panelName);
  ZelPLMBaseWebInWinLifecycleCmd(const ZelPLMBaseWebInWinLifecycleCmd& other);
  ZelPLMBaseWebInWinLifecycleCmd& operator=(const ZelPLMBaseWebInWinLifecycleCmd&) = delete;
  ~ZelPLMBaseWebInWinLifecycleCmd() override;

  // Level 0 or less: "ZelPLMBaseWebInWinLifecycleCmd"; level n: the dialog agent's n - 1.
  ZelString GetResourceFilename(int level) const override;
  // Builds the widget command's graph when access to the operation is granted; otherwise
  // traces the refusal and ends the command.
  void BuildGraph() override;

  // --- Settings of the creating module ----------------------------------------------------
  // Key of the access check; handed to the post-treatment ("NewBranch" changes its results).
  void SetOperationName(const ZelString& name) { _OperationName = name; }
  // Command headers started after a successful / failed operation (empty: none).
  void SetSuccessCallbackCommand(const ZelString& header) { _SuccessCallbackCommand = header; }
  void SetFailureCallbackCommand(const ZelString& header) { _FailureCallbackCommand = header; }
  // Whether the post-treatment opens the results window (true at construction).
  void SetShowResultsInWindow(bool show) { _ShowResultsInWindow = show ? 1 : 0; }
  // Identifier of this command for the lifecycle command controls (0 at construction).
  void SetLifeCycleControlId(int id) { _LifeCycleControlId = id; }

  const ZelString& GetOperationName() const { return _OperationName; }
  const ZelString& GetSuccessCallbackCommand() const { return _SuccessCallbackCommand; }
  const ZelString& GetFailureCallbackCommand() const { return _FailureCallbackCommand; }
  bool GetShowResultsInWindow() const { return _ShowResultsInWindow != 0; }
  int GetLifeCycleControlId() const { return _LifeCycleControlId; }
  PLMOperation GetPLMOperation() const { return _PLMOperation; }

  // What the last validation found.
  const ZelListPtrZelIPLMComponent& GetValidatedComponents() const { return _ListValidatedComponents; }
  int GetObjectWindowStatus() const { return _ObjectWindowStatus; }
  bool IsSelectionFromBrowser() const { return _SelectionFromBrowser != 0; }
  const ZelListPtrZelIPLMLifeCycleCommandControl* GetLifeCycleControls() const {
    return _LifeCycleControls.get();
  }

 protected:
  // Appends the post-treatment action, then the OK-button action. 0.
  [[nodiscard]] HRESULT ManageActions(ZelListValZelBaseUnknown_var& actions) override;
  // Validates the agent's selection and appends the accepted components to `selection`.
  // Answers the validation's status.
  [[nodiscard]] HRESULT ManageSelection(ZelPLMComponentAgent*& agent, ZelListValZelBaseUnknown_var& selection,
                          SelectionData& data) override;
  using ZelPLMBaseLifeCycleCmdWidgetCmd::ManageSelection;
  // 1 when a lifecycle command control refuses the command on these objects, 0 otherwise.
  [[nodiscard]] HRESULT ManageControl(ZelListValZelBaseUnknown_var& selection) override;

  // Shows `message` in a blocking box titled "Information" (type 1: the sticky style).
  // Nothing without application frame or main window. 0.
  [[nodiscard]] virtual HRESULT _sendErrorSel(const ZelUnicodeString& message, int type);
  // 0 when the selection is accepted (then `validated` holds the accepted components, in
  // selection order, each with a reference), 0x80004005 when it is refused.
  [[nodiscard]] virtual HRESULT _ValidateSelection(ZelPLMComponentAgent* agent, ZelListPtrZelIPLMComponent& validated);

 private:
  // Shows a box of catalog "ZelPLMEvolution" (text key, title "MsgTitle") and answers the
  // user's answer.
  static int ShowEvolutionBox(int style, const char* textKey);
  // The summary entry of a component dropped for its UPS data.
  static void AppendUPSEntry(ZelUnicodeString& summary, ZelIPLMComponent* component,
                             const ZelUnicodeString& upsText);
  void ReadSelectionFromBrowser();

  ZelString _OperationName;
  PLMOperation _PLMOperation;
  int _LifeCycleControlId = 0;
  ZelString _SuccessCallbackCommand;
  ZelString _FailureCallbackCommand;
  ZelListPtrZelIPLMComponent _ListValidatedComponents;
  unsigned char _ShowResultsInWindow = 1;
  int _ObjectWindowStatus = 0;
  unsigned char _SelectionFromBrowser = 0;
  std::unique_ptr<ZelListPtrZelIPLMLifeCycleCommandControl> _LifeCycleControls;
};
ZEL_DECLARE_VAR(ZelPLMBaseWebInWinLifecycleCmd)
