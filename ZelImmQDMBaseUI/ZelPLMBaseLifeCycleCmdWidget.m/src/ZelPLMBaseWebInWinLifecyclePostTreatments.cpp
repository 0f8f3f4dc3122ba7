// The post-treatment web-to-win action (ZelPLMBaseWebInWinLifecyclePostTreatments.h): an
// operation's result shown, matched to the validated components and followed up.
#include "ZelPLMBaseWebInWinLifecyclePostTreatments.h"

#include "JSON.h"
#include "ZelApplicationFrame.h"
#include "ZelBoxing.h"
#include "ZelCheck.h"
#include "ZelCommandHeader.h"
#include "ZelDlgNotify.h"
#include "ZelEnvironment.h"
#include "ZelICAfrComponent.h"
#include "ZelObjectModeler.h"
#include "ZelOmxMaps.h"
#include "ZelPLMBaseHostBoundary.h"
#include "ZelPLMBaseInformationBox.h"
#include "ZelPLMBaseLifeCycleCmdWidgetModule.h"
#include "ZelPLMBasePageMessageLimits.h"
#include "ZelPLMBasePhysicalIdText.h"
#include "ZelPLMID.h"
#include "ZelPLMShowResultServices.h"
#include "ZelQDMNavPLMServices.h"
#include "ZelTrace.h"

namespace {

constexpr const char* kDefaultFailureText = "Error happened during Duplicate";

// A key counts only when it is present with a value other than null.
bool IsGiven(const JSON::JIStream& object, const char* key) {
  // A JSON null is treated like an absent key, so a page that sends "errors": null reports no
  // error and opens no box.
  return object.Exist(key) && !object.IsNullValue(key);
}

// The page writes line breaks as "<br>"; the host's boxes and traces want line feeds.
ZelUnicodeString ConvertLineBreaks(ZelUnicodeString text) {
  // The text is a by-value copy, so the caller's string is untouched until it assigns the result.
  // "a<br>b" comes back as two lines, "a" and "b".
  text.ReplaceAll(ZelUnicodeString("<br>"), ZelUnicodeString("\n"));
  return text;
}

// One line per message, in order: an empty message still takes its line, so the lines that
// follow keep their places.
void AppendLine(ZelUnicodeString& text, bool& first, const ZelUnicodeString& line) {
  // The flag, not the emptiness of the text, tells whether a line is already there. With the
  // messages "" and "x" the text is still empty at the second call, and the separator must be
  // added all the same to give a blank line followed by "x".
  if (!first) text += "\n";
  first = false;
  text += line;
}

// A blocking box on the main window, titled "Information"; skipped without a frame or a
// main window.
void ShowBox(const ZelUnicodeString& text, ZelPLMBaseBoxStyle style) {
  (void)ZelPLMBaseInformationBox::Show(text, style);
}

// The text form of the physical id of the component's PLMID, as the page gives
// "sourceObjectId". False when the component cannot be identified.
bool GetPhysicalIdText(ZelIPLMComponent* component, ZelUnicodeString& text) {
  // The resulting text is the lookup key into the source-to-created map, so it has to match the
  // page's "sourceObjectId" exactly. RunAction fails the whole result when this returns false.
  if (!component) return false;
  ZelIAdpPLMIdentificator_var identificator;
  if (FAILED(component->GetAdpID(identificator.Put())) || !identificator) return false;
  ZelPLMID plmid;
  if (FAILED(ZelPLMID::GetPLMIDFromAdpIdentificator(identificator, plmid))) return false;
  return SUCCEEDED(ZelPLMBasePhysicalIdText::Of(plmid, text, ZelPLMBasePhysicalIdText::Accept::AnyForm));
}

// Starts the follow-up command registered under the given name and passes it the collected error
// text as the "ErrorMessage" argument. The argument is set before StartCommand, so that the
// command finds it when it runs.
void StartFailureCallback(const ZelString& headerName, const ZelUnicodeString& errorText) {
  ZelCommandHeader* header = ZelCommandHeader::GetHeaderFromList(headerName, 0);
  if (!header) {
    __OmyAssertionFailed("ZelPLMBaseWebInWinLifecyclePostTreatments", __LINE__, "header");
    return;
  }
  ZelAfrCommandHeaderArgs_var arguments(header->GetArgs());
  // Without an argument object the command is still started, only without its message. An empty
  // errorText, as when the result failed for lack of "created", is replaced by the default text.
  if (arguments)
    arguments->Set(ZelString("ErrorMessage"),
                   ZelBoxingOfZelUnicodeString::Box(
                       errorText.IsEmpty() ? ZelUnicodeString(kDefaultFailureText) : errorText),
                   0);
  ZelTrace("PostTreatment : Starting failure callback command %s\n", headerName.c_str());
  header->StartCommand();
}

// Starts the follow-up command with two parallel lists, "SourceObjects" and "CreatedObjects",
// built from the page's ids as texts. The receiver pairs them by position, so neither list may be
// sorted or filtered alone.
void StartSuccessCallback(const ZelString& headerName,
                          ZelOmxOHMap<ZelUnicodeString, ZelUnicodeString> sourceToCreated) {
  ZelCommandHeader* header = ZelCommandHeader::GetHeaderFromList(headerName, 0);
  if (!header) {
    __OmyAssertionFailed("ZelPLMBaseWebInWinLifecyclePostTreatments", __LINE__, "header");
    return;
  }
  // One walk over the map, so that position i of both lists is one entry.
  ZelListValZelUnicodeString sources;
  ZelListValZelUnicodeString created;
  sources.Reserve(sourceToCreated.Size());
  created.Reserve(sourceToCreated.Size());
  // For the entries A->X and B->Y, sources holds A, B and created holds X, Y, or both hold the
  // reverse order: the order is the map's, the pairing is what counts.
  for (const auto& [source, made] : sourceToCreated) {
    sources.Append(source);
    created.Append(made);
  }
  ZelAfrCommandHeaderArgs_var arguments(header->GetArgs());
  if (arguments) {
    arguments->Set(ZelString("SourceObjects"), ZelBoxingOfZelListOfZelUnicodeString::Box(sources), 0);
    arguments->Set(ZelString("CreatedObjects"), ZelBoxingOfZelListOfZelUnicodeString::Box(created), 0);
  }
  ZelTrace("Starting success callback command %s\n", headerName.c_str());
  header->StartCommand();
  sourceToCreated.RemoveAll();
}

}  // namespace

ZelPLMBaseWebInWinLifecyclePostTreatments::ZelPLMBaseWebInWinLifecyclePostTreatments(
    const ZelUnicodeString& actionName, ZelListPtrZelIPLMComponent& components,
    const ZelUnicodeString& resultsTitle, int objectWindowStatus,
    unsigned char selectionFromBrowser, ZelString operationName,
    ZelString successCallbackCommand, ZelString failureCallbackCommand,
    unsigned char showResultsInWindow)
    : ZelPLMBaseWebToWinAction(actionName),
      _ResultsMessage(resultsTitle),
      _ObjectWindowStatus(objectWindowStatus),
      _SelectionFromBrowser(selectionFromBrowser),
      _OperationName(std::move(operationName)),
      _SuccessCallbackCommand(std::move(successCallbackCommand)),
      _FailureCallbackCommand(std::move(failureCallbackCommand)),
      _ShowResultsInWindow(showResultsInWindow) {
  // Null components are dropped here, so the kept list can be empty although the given one was
  // not. RunAction then fails the result.
  for (ZelIPLMComponent* component : components.Items())
    if (component) _ListSelectedObjects.Append(component);
}

ZelPLMBaseWebInWinLifecyclePostTreatments::~ZelPLMBaseWebInWinLifecyclePostTreatments() {
  ZelTraceFlush();
  _ListSelectedObjects.RemoveAll();
}

ZEL_PLMBASE_WEB_TO_WIN_ACTION_BINDING(ZelPLMBaseWebInWinLifecyclePostTreatments)

void ZelPLMBaseWebInWinLifecyclePostTreatments::ClosePanel(ZelICAfrComponent* component) {
  // A null component or one without a controller is quietly left alone. This lets the OK action
  // call this again after RunAction has already closed the panel.
  if (!component) return;
  ZelICAfrComponentController_var controller;
  if (FAILED(component->GetController(controller.Put())) || !controller) return;
  // Closing is a request: the controller receives an event naming the component and the id
  // "PanelClosed", and acts on it.
  ZelCAfrComponentControllerArg_var event = ZelNew<ZelCAfrComponentControllerArg>();
  event->SetComponent(ZelBaseUnknown_var(component));
  event->SetEventID(ZelString("PanelClosed"));
  controller->ComponentAction(event);
}

HRESULT ZelPLMBaseWebInWinLifecyclePostTreatments::RunAction(ZelICAfrComponent* component,
                                                             JSON::JIStream& result) {
  // A box waits inside this call and the panel may be closed by it: the controller's action
  // list, the only other holder of this action, may then go before the call returns.
  ZelPLMBaseWebInWinLifecyclePostTreatments_var self(this);
  // The component is needed once more at the very end, by ClosePanel, after boxes and follow-up
  // commands have run.
  ZelICAfrComponent_var heldComponent(component);

  // Once rc holds a failure, no later step sets it back to success. The resolving, matching and
  // result window are then skipped, while the page's errors, notices and warnings are still read
  // and shown.
  HRESULT rc = S_OK;
  if (_ListSelectedObjects.IsEmpty()) {
    rc = E_FAIL;
    ZelTrace("error in resulting data: _ListSelectedObjects is empty\n");
  }

  // Errors: any entry with a message fails the result.
  ZelUnicodeString errorText;
  bool firstError = true;
  if (IsGiven(result, "errors")) {
    ZelTrace("parsing errors:\n");
    JSON::JIStreamList entries;
    if (FAILED(result.ReadObjects("errors", entries))) {
      // Not an array: the page reported errors that cannot be read; never a success.
      rc = E_FAIL;
    }
    for (const JSON::JIStream& entry : entries) {
      if (!IsGiven(entry, "message")) continue;
      // Set before the text is read, so a message that is not a text fails the result too. An
      // entry without a message, or an empty "errors" array, leaves rc as it was.
      rc = E_FAIL;
      ZelUnicodeString message;
      entry.ReadString("message", message);
      message = ConvertLineBreaks(message);
      AppendLine(errorText, firstError, message);
      ZelPLMBasePageMessageLimits::Trace({"err: ", message.Utf8(), "\n"});
    }
    ShowBox(errorText, ZelPLMBaseBoxStyle::Sticky);
  }

  // Notices: the last entry that says whether it is sticky decides the box's style.
  if (IsGiven(result, "notifs")) {
    ZelTrace("parsing notifs:\n");
    JSON::JIStreamList entries;
    result.ReadObjects("notifs", entries);
    bool sticky = false;
    ZelUnicodeString noticesText;
    bool firstNotice = true;
    for (const JSON::JIStream& entry : entries) {
      if (!IsGiven(entry, "message")) continue;
      bool entrySticky = false;
      // An entry without a readable "sticky" keeps the style chosen so far: true, then absent,
      // gives a sticky box; true, then false, gives a plain notice. Entries without a message were
      // skipped above and have no say.
      if (IsGiven(entry, "sticky") && SUCCEEDED(entry.ReadBoolean("sticky", entrySticky)))
        sticky = entrySticky;
      ZelUnicodeString message;
      entry.ReadString("message", message);
      message = ConvertLineBreaks(message);
      AppendLine(noticesText, firstNotice, message);
      ZelPLMBasePageMessageLimits::Trace({"err: ", message.Utf8(), "\n"});
    }
    ShowBox(noticesText, sticky ? ZelPLMBaseBoxStyle::Sticky : ZelPLMBaseBoxStyle::Notice);
  }

  // Kept for the single closing box at the end, not shown here. Warnings are added to it and do
  // not touch rc: "Done" with the warnings "a" and "b" becomes three lines.
  ZelUnicodeString executionResultMessage;
  if (IsGiven(result, "messageToDisplay")) result.ReadString("messageToDisplay", executionResultMessage);

  if (IsGiven(result, "warnings")) {
    ZelTrace("parsing warnings:\n");
    JSON::JIStreamList entries;
    result.ReadObjects("warnings", entries);
    for (const JSON::JIStream& entry : entries) {
      if (!IsGiven(entry, "message")) continue;
      ZelUnicodeString message;
      entry.ReadString("message", message);
      message = ConvertLineBreaks(message);
      executionResultMessage += "\n";
      executionResultMessage += message;
      ZelPLMBasePageMessageLimits::Trace({"warning: ", message.Utf8(), "\n"});
    }
  }

  const bool andClose = IsGiven(result, "andClose");

  // Created objects: source id -> created id, and the created ids to resolve.
  ZelOmxOHMap<ZelUnicodeString, ZelUnicodeString> sourceToCreated;
  // Each created id enters with the null PLMID as a placeholder, which GetPLMIDFromPhysicalID
  // replaces for the ids it resolves.
  ZelOmxOHMap<ZelPLMID_Any, ZelPLMID> createdIds;
  JSON::JIStreamList createdEntries;
  // The field is required even when the page reported no error. An empty array is accepted: each
  // selected component then simply has no mapping.
  if (!IsGiven(result, "created") || FAILED(result.ReadObjects("created", createdEntries))) {
    rc = E_FAIL;
    ZelTrace("error in resulting data: missing created field\n");
  }
  if (SUCCEEDED(rc)) {
    bool complete = true;
    for (const JSON::JIStream& entry : createdEntries) {
      ZelUnicodeString createdText;
      ZelUnicodeString sourceText;
      // One incomplete entry fails the whole result and ends the loop; nothing is resolved for the
      // entries read before it.
      if (!IsGiven(entry, "physicalid") || FAILED(entry.ReadString("physicalid", createdText))) {
        rc = E_FAIL;
        ZelTrace("error in resulting data: missing physicalid field\n");
        complete = false;
        break;
      }
      if (!IsGiven(entry, "sourceObjectId") ||
          FAILED(entry.ReadString("sourceObjectId", sourceText))) {
        rc = E_FAIL;
        ZelTrace("error in resulting data: missing sourceObjectId field\n");
        complete = false;
        break;
      }
      sourceToCreated.Insert(sourceText, createdText, 0, 0);
      ZelPLMID_Any createdId;
      createdId.FromString(createdText);
      createdIds.Insert(createdId, ZelPLMID_Null, 0, 0);
    }
    if (complete) {
      // All ids are resolved in one call after the loop, not one call per entry.
      rc = ZelQDMNavPLMServices::GetPLMIDFromPhysicalID(3, createdIds);
      if (FAILED(rc)) ZelTrace("error in resulting data: GetPLMIDFromPhysicalID failed\n");
    }
  }

  // Matching the validated components to their created objects.
  ZelListPtrZelIPLMComponent sources;
  ZelListValZelPLMID created;
  if (!_ListSelectedObjects.IsEmpty() && SUCCEEDED(rc)) {
    for (ZelIPLMComponent* selectedObject : _ListSelectedObjects.Items()) {
      ZelUnicodeString sourceText;
      if (!GetPhysicalIdText(selectedObject, sourceText)) {
        rc = E_FAIL;
        ZelTrace("error in resulting data: NULL value in _ListSelectedObjects\n");
        break;
      }
      const ZelUnicodeString* createdText = sourceToCreated.Find(sourceText);
      // A component the page did not map is skipped without failing: with three selected and two
      // mapped, the window gets two pairs.
      if (!createdText) {
        ZelTrace("warning in resulting data: no mapping for %s\n", sourceText.ConvertToChar());
        continue;
      }
      ZelPLMID_Any createdId;
      // The key is rebuilt with the same conversion as at insertion, so that the lookup finds the
      // entry.
      createdId.FromString(*createdText);
      const ZelPLMID* resolved = createdIds.Find(createdId);
      // An object the server could not resolve keeps the null PLMID: it is not resolved.
      if (!resolved || resolved->IsNull()) {
        rc = E_FAIL;
        ZelPLMBasePageMessageLimits::Trace({"error in resulting data: no plmid for ", createdText->Utf8(), "\n"});
        break;
      }
      // Both lists grow together, so position i of each describes the same object.
      sources.Append(selectedObject);
      created.Append(*resolved);
    }
  }

  ZelUnicodeString msgShowResults;
  // The variable suppresses the window for the "NewBranch" operation only; its value is not read,
  // and rc stays a success.
  const bool newBranchWithoutWindow =
      _OperationName == "NewBranch" && ZelIsEnvDefined("NewBranch_DoNotShowResultsInWindow");
  if (SUCCEEDED(rc) && _ShowResultsInWindow && !newBranchWithoutWindow) {
    // The window's outcome becomes the result: if it cannot be shown, the failure command runs
    // instead of the success one.
    rc = ZelPLMShowResultServices::ShowResultsInWindow(sources, created, sources, _ResultsMessage,
                                                      msgShowResults, _ObjectWindowStatus,
                                                      _SelectionFromBrowser, 0);
  }
  sources.RemoveAll();

  // At most one follow-up command starts, and an empty command name means none.
  if (FAILED(rc)) {
    if (!_FailureCallbackCommand.IsEmpty()) StartFailureCallback(_FailureCallbackCommand, errorText);
  } else if (!_SuccessCallbackCommand.IsEmpty()) {
    // The whole map is passed, including entries that matched no selected component.
    StartSuccessCallback(_SuccessCallbackCommand, sourceToCreated);
  }

  ZelPLMBasePageMessageLimits::Trace(
      {"ZelPLMBaseWebInWinLifecyclePostTreatments ExecutionResultMessage = ", executionResultMessage.Utf8(), "\n"});
  ZelTrace("ZelPLMBaseWebInWinLifecyclePostTreatments MsgShowResults = %s\n",
           msgShowResults.ConvertToChar());
  ZelTrace("ZelPLMBaseWebInWinLifecyclePostTreatments rc = %d\n", static_cast<int>(rc));

  // One box joins the page's message and the window's, in that order, with a line feed between
  // them only when both exist. It is shown after a failure as well.
  if (!executionResultMessage.IsEmpty() || !msgShowResults.IsEmpty()) {
    ZelUnicodeString closingMessage = executionResultMessage;
    if (closingMessage.IsEmpty()) {
      closingMessage = msgShowResults;
    } else if (!msgShowResults.IsEmpty()) {
      closingMessage += "\n";
      closingMessage += msgShowResults;
    }
    ShowBox(closingMessage, ZelPLMBaseBoxStyle::Notice);
  }

  // Closing comes last, once the boxes and the follow-up command no longer need the panel.
  if (andClose) ClosePanel(component);

  if (FAILED(rc)) ZelTrace("ShowResultsInWindow failed to open results\n");
  ZelTraceFlush();
  // The OK action ignores this code and closes the panel either way; failures reach the user
  // through the boxes and the failure command.
  return rc;
}
