// The panel controller: the host-side object of one lifecycle web panel.
//
// One controller serves one panel. The panel manager creates it (one reference, held by the
// manager), runs StartPanel, which instantiates the panel's web component, gives its viewer
// the page's URL and wires the component to this controller, and then hands over what the
// command gives for the page (SetCommand, SetOperation, SetSelection, SetAgentBehavior,
// SetActions). From then on every event of the panel arrives through ComponentAction: page
// messages are decoded into a name and a payload and dispatched to their handlers, which
// call back into the page (RunJavaScript and the calls built on it), into the host
// (selection, session, command headers, message boxes) and into the manager (deletion).
//
// Ownership: the controller holds counted references on its command, its session updater
// and, through _Actions, on the web-to-win actions. ComponentAction, AnalyseNotification and
// CheckAndSendSelection hold a reference on the controller while they run, since a box that
// waits inside them or an action that closes the panel may let the manager release it.
// Everything runs on the host's user-interface thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "ZelCAfrAdapterCAfrComponentController.h"
#include "ZelCommand.h"
#include "ZelIPLMComponent.h"
#include "ZelListVal.h"
#include "ZelOmxAny.h"
#include "ZelOmxMaps.h"
#include "ZelPLMBasePLMIDResolver.h"
#include "ZelPLMID.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZelPLMBaseLifeCycleCmdWidgetCmd;
class ZelIPLMUpdateSessionAfterShortTransaction;
class ZelIQDMNavObjAttrRead;
class ZelCmdStarter;
class ZelCmdContainer;
class ZelCommandHeader;
class ZelCAfrComponentControllerArg;
class ZelCSO;

class ZelPLMBaseLifeCycleCmdController : public ZelCAfrAdapterCAfrComponentController {
 public:
  ZelPLMBaseLifeCycleCmdController();
  ~ZelPLMBaseLifeCycleCmdController() override;
  ZelPLMBaseLifeCycleCmdController(const ZelPLMBaseLifeCycleCmdController&) = delete;
  ZelPLMBaseLifeCycleCmdController& operator=(const ZelPLMBaseLifeCycleCmdController&) = delete;

  // The class's own meta class ("ZelPLMBaseLifeCycleCmdController", based on ZelCommand),
  // created on first use.
  static const ZelMetaClass* ClassMetaObject();
  const ZelMetaClass* GetMetaObject() const override;
  const char* IsA() const override;
  bool IsAKindOf(const char* className) const override;

  // --- Setters, called by the panel manager right after StartPanel ---------------------
  // Holds a counted reference on the command (none for null), releasing the previous one.
  [[nodiscard]] int SetCommand(ZelPLMBaseLifeCycleCmdWidgetCmd* command);
  // The operation (PLMOperation code) that the selected objects must support.
  [[nodiscard]] int SetOperation(int operation);
  [[nodiscard]] int SetSelection(const ZelListValZelBaseUnknown_var& selection,
                   const ZelOmxOHMap<ZelPLMID, ZelOmxAny>& data);
  // Bit 0x20000 means one object only: clears _MultiSelection; without it, sets it. Each
  // call decides, so a panel displayed again follows the command that displays it now.
  void SetAgentBehavior(std::uint64_t behavior);
  [[nodiscard]] int SetActions(const ZelListValZelBaseUnknown_var& actions);

  // --- Start-up ----------------------------------------------------------------------------
  // Instantiates the panel's web component (named panelName + "Cmd"), sets its viewer's
  // "Url" and "UseContextMenuFlag", wires `controller` to the component as its controller
  // and attaches the component to the current window's viewer. The manager runs it on its
  // own controller and passes that controller; a null controller does nothing. The lifecycle
  // is not used.
  void StartPanel(const ZelString& panelName, const ZelString& widgetName,
                  const ZelOmxOHMap<ZelString, ZelString>& widgetOptions,
                  ZelPLMBaseLifeCycleCmdController* controller, int lifeCycle);
  // The panel URL that StartPanel sets, from the launch parameters read beforehand.
  static ZelUnicodeString BuildPanelUrl(const ZelString& widgetName,
                                        const ZelOmxOHMap<ZelString, ZelString>& widgetOptions,
                                        const ZelUnicodeString& serverUrlArgument,
                                        const ZelUnicodeString& tenant);
  // The server base PROTOCOL://HOST:PORT/URI of the first usable PLM connection, or empty.
  [[nodiscard]] static int GetServerUrl(ZelUnicodeString& url);
  // The process argument "Url" (read at each call) and the tenant RQX_ONLINE_INSTANCE (read
  // once per process); each empty when absent. Answers 0.
  [[nodiscard]] static int GetLaunchParameters(ZelUnicodeString& url, ZelUnicodeString& tenant);
  // Percent-encodes, as UTF-8 bytes, every character outside A-Z a-z 0-9 - . _ ~.
  static void EscapeForUrl(ZelUnicodeString& text);

  // --- Panel events and page messages ------------------------------------------------------
  // 0x80004005 for a null event, 0 otherwise.
  [[nodiscard]] HRESULT ComponentAction(ZelCAfrComponentControllerArg* event) override;
  // Split NAME "=" PAYLOAD at the first "=" (a text without "=" has the empty name and is
  // all payload) and decode the eight upper-case escapes of the payload. 0x80004005 for a
  // null item or an empty text, name and payload untouched.
  [[nodiscard]] static HRESULT DecodeTextMessage(const ZelBaseUnknown_var& item, ZelUnicodeString& name,
                                   ZelUnicodeString& payload);
  [[nodiscard]] static HRESULT DecodeByteBlockMessage(const ZelBaseUnknown_var& item, ZelUnicodeString& name,
                                        ZelUnicodeString& payload);
  static void SplitMessage(const ZelUnicodeString& text, ZelUnicodeString& name,
                           ZelUnicodeString& payload);
  // The payload is the message's decoded bytes (valid UTF-8).
  [[nodiscard]] int DispatchPageMessage(const ZelUnicodeString& name, std::string_view payload);

  // Command and action requests sent to itself by the page-message handlers.
  ZelNotifPropagationMode AnalyseNotification(ZelCommand* sender,
                                              ZelNotification* notification) override;

  // --- Host-to-page calls -------------------------------------------------------------------
  // Runs the script in the panel's page; dropped when the panel has no component. Answers 0.
  [[nodiscard]] int RunJavaScript(ZelUnicodeString script);
  // A copy made safe inside a single- or double-quoted JavaScript string literal.
  static ZelUnicodeString EscapeForJavaScript(const ZelUnicodeString& text);
  [[nodiscard]] static int GetPhysicalIdText(ZelIPLMComponent_var object, ZelUnicodeString& text);
  [[nodiscard]] int InitMap();
  [[nodiscard]] int AddItem(const ZelBaseUnknown_var& object, const ZelOmxAny& data);
  [[nodiscard]] int AddItems(ZelListPtrZelIPLMComponent& objects, ZelOmxOHMap<ZelPLMID, ZelOmxAny>& data);
  [[nodiscard]] int SendContextMenus(ZelListPtr<ZelIQDMNavObjAttrRead>& objects);
  static void ExportStarter(ZelCmdStarter* starter, ZelOmxAny& map);
  static void ExportContainer(ZelCmdContainer* container, ZelOmxAny& map);
  [[nodiscard]] static int GetAvailabilityMode(ZelCommandHeader* header, ZelUnicodeString& text);

  // --- Selection ----------------------------------------------------------------------------
  // Decides which objects the page shows and sends them (run on page load, on selection
  // change, on session refresh and on window activation).
  void CheckAndSendSelection();
  // The PLM component an operation acts on for `object` (occurrence -> navigated object,
  // instance -> its reference, otherwise the object itself), or null.
  [[nodiscard]] HRESULT GetTargetComponent(ZelBaseUnknown* object, ZelIPLMComponent_var& component);
  // Adds the objects to the host's current selection; null objects are skipped and the last
  // element actually added gets the flag 1.
  [[nodiscard]] HRESULT AddToCurrentSelection(const ZelListValZelBaseUnknown_var& objects);
  // The same, the list taken over as _CSOObjects.
  [[nodiscard]] HRESULT AddToCurrentSelection(ZelListValZelBaseUnknown_var&& objects);

  ZelViewer* GetViewer() override;
  ZelPathElement* CreatePathElement(ZelBaseUnknown_var object) override;
  void GetSelectedObjects(ZelListValZelBaseUnknown_var& objects) override;

  // The blocking message box titled "Information"; severity 1 and 2 choose their styles,
  // any other value the default one. Always 0.
  [[nodiscard]] HRESULT _sendErrorSel(const ZelUnicodeString& text, int severity);

  // --- Identifier resolution over the controller's own cache ---------------------------------
  // Answers the status of the server request (0 when none was needed).
  [[nodiscard]] HRESULT GetPLMIDs(ZelPLMIDWorkingMap& working);
  [[nodiscard]] HRESULT PLMIDCompletion(const ZelListValZelUnicodeString& identifiers, ZelListValZelPLMID& plmids);
  // The same over texts held elsewhere (views into a parsed page message).
  [[nodiscard]] HRESULT PLMIDCompletion(std::span<const std::string_view> identifiers, ZelListValZelPLMID& plmids);

  // --- State, for the manager and for tests --------------------------------------------------
  int GetOperation() const { return _Operation; }
  bool AllowsMultiSelection() const { return _MultiSelection; }
  bool IsSendSelectionPending() const { return _SendSelectionPending; }
  bool IsSessionUpdateDone() const { return _SessionUpdateDone; }
  bool IsPanelClosed() const { return _PanelClosed; }
  const ZelString& GetPanelKey() const { return _PanelKey; }
  const ZelUnicodeString& GetDumpFilePath() const { return _DumpFilePath; }
  // The identifier cache of the panel (its size and evictions are what bounds its memory).
  const ZelPLMIDCache& GetPLMIDCache() const { return _PLMIDCache; }
  ZelPLMBaseLifeCycleCmdWidgetCmd* GetCommand() const;
  ZelIPLMUpdateSessionAfterShortTransaction* GetSessionUpdater() const;
  const ZelListValZelBaseUnknown_var& GetSelection() const { return _Selection; }
  const ZelOmxOHMap<ZelPLMID, ZelOmxAny>& GetSelectionData() const { return _SelectionData; }
  const ZelListValZelBaseUnknown_var& GetActions() const { return _Actions; }
  const ZelListValZelBaseUnknown_var& GetCSOObjects() const { return _CSOObjects; }

 private:
  // Closing the panel happens once per controller: the command's PanelClosed hook (when
  // asked for) and the manager's deletion. Later close events only trace.
  enum class ClosingHook { Call, Skip };
  void ClosePanelOnce(ClosingHook hook);

  // The bodies of ComponentAction and AnalyseNotification, run inside the host boundary.
  [[nodiscard]] HRESULT HandleComponentEvent(ZelCAfrComponentControllerArg* event);
  ZelNotifPropagationMode HandleNotification(ZelNotification* notification);

  // The object's alias (its name for the user), empty when it has none.
  static ZelUnicodeString AliasOf(ZelBaseUnknown* object);

  // Page-message handlers, reached through the routes of DispatchPageMessage.
  struct PageMessageRoute;
  void OnPageLoaded();
  void OnPageClosed();
  void OnTransferStart();
  void OnInvalidSelection(const ZelUnicodeString& payload);
  void OnDisplayErrorMessage(const ZelUnicodeString& payload);
  void OnLog(const ZelUnicodeString& payload, bool lineFeed);
  void OnSetNewDialogTitle(const ZelUnicodeString& payload);
  // The two large messages are read where their payload stands.
  void OnMaturityModification(std::string_view payload);
  void OnRefreshSession(std::string_view payload);
  void OnDisplayMessageQTV(const ZelUnicodeString& payload);
  void OnWebRequestSessionRefresh();
  // The selection messages name up to thousands of objects: read where their payload stands.
  void OnSelectionMessage(const ZelUnicodeString& name, std::string_view payload);
  void OnCtxMenuClick(const ZelUnicodeString& payload);
  void OnDispatchWinAction(const ZelUnicodeString& payload);

  // Steps of CheckAndSendSelection.
  void BeginSessionUpdate(ZelIPLMUpdateSessionAfterShortTransaction* updater);
  void EndSessionUpdate(ZelIPLMUpdateSessionAfterShortTransaction* updater);
  void SendCommandSelection();
  bool AcceptsSelectionSize(int size);
  static ZelListPtrZelIPLMComponent ReadSelectedComponents(ZelCSO& cso);
  ZelListPtrZelIPLMComponent FindTargets(ZelListPtrZelIPLMComponent selected);
  // Also takes the identificator of each target it keeps, while the target's object is at
  // hand; none when it stopped at a target (the box it showed may have let the session change).
  ZelListPtrZelIPLMComponent KeepOperationTargets(const ZelListPtrZelIPLMComponent& targets, int selectionSize,
                                                  ZelListPtrZelIAdpPLMIdentificator& identificators);
  // `identificators`: those of the valid components, taken already, or none.
  void DropDeletedObjects(ZelListPtrZelIPLMComponent& valid, ZelIPLMUpdateSessionAfterShortTransaction* updater,
                          ZelListPtrZelIAdpPLMIdentificator identificators);

  void RunCommandRequest(ZelNotification* notification);
  void RunActionRequest(ZelNotification* notification);

  ZelVar<ZelIPLMUpdateSessionAfterShortTransaction> _SessionUpdater;
  ZelListValZelBaseUnknown_var _Selection;
  ZelOmxOHMap<ZelPLMID, ZelOmxAny> _SelectionData;
  int _Operation = 0;  // defined before SetOperation: a callback may check the selection first
  ZelPLMIDCache _PLMIDCache;
  ZelListValZelBaseUnknown_var _CSOObjects;
  bool _SendSelectionPending = false;
  bool _MultiSelection = true;
  bool _SessionUpdateDone = false;
  ZelString _PanelKey;
  ZelUnicodeString _DumpFilePath;
  ZelListValZelBaseUnknown_var _Actions;
  ZelVar<ZelPLMBaseLifeCycleCmdWidgetCmd> _Command;
  bool _PanelClosed = false;  // the panel's close has run (hook and deletion)
};

ZEL_DECLARE_VAR(ZelPLMBaseLifeCycleCmdController)
