// The web-to-win action "WebToWinAction_PostTreatment": handles the result object of an
// operation that the page ran (called by the page directly, or by the OK-button action with
// the page's answer). It shows the result's errors and notices, matches the objects the
// operation created to the components the command validated, opens the results window,
// starts the command's success or failure follow-up command, shows the closing message and,
// when the result asks for it, closes the panel.
//
// A result key counts only when present and not null. A result is a failure when an "errors"
// entry has a message, when "errors" is not an array, when nothing was selected, when
// "created" is missing or not an array, when an entry lacks a text "physicalid" or
// "sourceObjectId", when a selected component cannot be identified, or when the server
// resolves no object for a created id that a selected component maps to.
//
// The command creates it when the panel is displayed, with the settings of that moment;
// they never change afterwards. It holds one reference on each validated component. The
// panel controller's action list holds it, and so does the OK-button action.
#pragma once

#include "ZelIPLMComponent.h"
#include "ZelPLMBaseWebToWinAction.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZelICAfrComponent;

class ZelPLMBaseWebInWinLifecyclePostTreatments : public ZelPLMBaseWebToWinAction<ZelPLMBaseWebInWinLifecyclePostTreatments> {
 public:
  static constexpr char kClassName[] = "ZelPLMBaseWebInWinLifecyclePostTreatments";

  // Null entries of `components` are left out.
  ZelPLMBaseWebInWinLifecyclePostTreatments(const ZelUnicodeString& actionName,
                                            ZelListPtrZelIPLMComponent& components,
                                            const ZelUnicodeString& resultsTitle,
                                            int objectWindowStatus,
                                            unsigned char selectionFromBrowser,
                                            ZelString operationName,
                                            ZelString successCallbackCommand,
                                            ZelString failureCallbackCommand,
                                            unsigned char showResultsInWindow);
  ~ZelPLMBaseWebInWinLifecyclePostTreatments() override;

  // Sends "PanelClosed" to the component's controller, through the entry by which the
  // panel's own events arrive. Nothing happens when the component has no controller.
  static void ClosePanel(ZelICAfrComponent* component);

  // The settings it was made with.
  const ZelListPtrZelIPLMComponent& GetSelectedObjects() const { return _ListSelectedObjects; }
  const ZelUnicodeString& GetResultsMessage() const { return _ResultsMessage; }
  int GetObjectWindowStatus() const { return _ObjectWindowStatus; }
  bool IsSelectionFromBrowser() const { return _SelectionFromBrowser != 0; }
  const ZelString& GetOperationName() const { return _OperationName; }
  const ZelString& GetSuccessCallbackCommand() const { return _SuccessCallbackCommand; }
  const ZelString& GetFailureCallbackCommand() const { return _FailureCallbackCommand; }
  bool IsShowResultsInWindow() const { return _ShowResultsInWindow != 0; }

 private:
  friend class ZelPLMBaseWebToWinAction<ZelPLMBaseWebInWinLifecyclePostTreatments>;
  // The body of ExecuteAction (ZelPLMBaseWebToWinAction.h), run inside the host boundary:
  // 0 when the result was accepted, a failure status otherwise (0x80004005 for a null
  // component, which shows nothing).
  [[nodiscard]] HRESULT RunAction(ZelICAfrComponent* component, JSON::JIStream& result);
  const ZelUnicodeString _ResultsMessage;
  ZelListPtrZelIPLMComponent _ListSelectedObjects;
  const int _ObjectWindowStatus;
  const unsigned char _SelectionFromBrowser;
  const ZelString _OperationName;
  const ZelString _SuccessCallbackCommand;
  const ZelString _FailureCallbackCommand;
  const unsigned char _ShowResultsInWindow;
};

ZEL_DECLARE_VAR(ZelPLMBaseWebInWinLifecyclePostTreatments)

// The adapter factory of the binding: answers the object itself, with a reference.
ZEL_PLMBASE_DECLARE_WEB_TO_WIN_ACTION_FACTORY(ZelPLMBaseWebInWinLifecyclePostTreatments);
