// The panel controller (ZelPLMBaseLifeCycleCmdController.h): its life, its panel's start-up,
// the events of its web component and the notifications it answers.
#include "ZelPLMBaseLifeCycleCmdController.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZelApplicationFrame.h"
#include "ZelBinary.h"
#include "ZelBoxing.h"
#include "ZelCAfrComponentServices.h"
#include "ZelCSO.h"
#include "ZelEnvironment.h"
#include "ZelICAfrComponent.h"
#include "ZelIPLMUpdateSessionAfterShortTransaction.h"
#include "ZelPLMBaseHostBoundary.h"
#include "ZelPLMBaseInformationBox.h"
#include "ZelPLMBaseLifeCycleCmdMngr.h"
#include "ZelPLMBaseLifeCycleCmdWidgetCmd.h"
#include "ZelPLMBaseModuleSwitches.h"
#include "ZelPLMBasePageMessageLimits.h"
#include "ZelPLMBasePageTextCodecs.h"
#include "ZelPLMBasePanelComponent.h"
#include "ZelPLMComponentServices.h"
#include "ZelQDMNavPLMServices.h"
#include "ZelTrace.h"

// The controller's life, its start-up and the intake of the panel's events. Its other
// members are spread by concern: ZelPLMBaseLifeCycleCmdControllerMessages.cpp (the page
// messages' handlers and the requests they send), ...ControllerPageCalls.cpp (the calls into
// the page) and ...ControllerSelectionCheck.cpp (which objects the page shows).

// ---------------------------------------------------------------------------------------------
// URL
// ---------------------------------------------------------------------------------------------

void ZelPLMBaseLifeCycleCmdController::EscapeForUrl(ZelUnicodeString& text) {
  // Rewrites the text in place and must run once per value: "a b" becomes "a%20b", and a second
  // call would escape the percent sign too, giving "a%2520b".
  ZelPLMBasePageTextCodecs::EscapeForUrl(text);
}

int ZelPLMBaseLifeCycleCmdController::GetLaunchParameters(ZelUnicodeString& url,
                                                          ZelUnicodeString& tenant) {
  url = ZelUnicodeString();
  tenant = ZelUnicodeString();
  if (const std::optional<ZelString>& remembered = ZelPLMBaseModuleSwitches::Tenant())
    tenant = ZelUnicodeString(*remembered);

  int position = 0;
  int occurrences = 0;
  ZelSysTSUnicodeString value;
  (void)NRVSysTSGetArg("Url", position, occurrences, value);
  // The lookup's status is dropped; a value left empty stands for an absent argument, and url then
  // keeps the empty text it was reset to.
  if (!value.IsEmpty()) url = value.ConvertToUnicodeString();
  return 0;
}

// Joins the fixed page path and its parameters, escaping each variable part on its own before it
// is appended. With widget "A B" and one option "k&1" = "x=y", the query is
// widget=A%20B&widgetoption_k%261=x%3Dy. Escaping the finished URL instead would also destroy the
// separators.
ZelUnicodeString ZelPLMBaseLifeCycleCmdController::BuildPanelUrl(
    const ZelString& widgetName, const ZelOmxOHMap<ZelString, ZelString>& widgetOptions,
    const ZelUnicodeString& serverUrlArgument, const ZelUnicodeString& tenant) {
  ZelUnicodeString url;
  (void)GetServerUrl(url);
  // The status of GetServerUrl is ignored: without a server base, url is still empty here and the
  // result starts at "/webapps".
  url += "/webapps/OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html?widget=";
  url += ZelPLMBasePageTextCodecs::EscapedForUrl(ZelUnicodeString(widgetName));
  if (!serverUrlArgument.IsEmpty()) {
    url += "&serverurl=";
    url += ZelPLMBasePageTextCodecs::EscapedForUrl(serverUrlArgument);
  }
  if (!tenant.IsEmpty()) {
    url += "&quorintenant=";
    url += ZelPLMBasePageTextCodecs::EscapedForUrl(tenant);
  }
  // The first variable wins: when both are defined, only LAManageAccess is sent. Only their
  // presence counts, not their values.
  if (ZelIsEnvDefined("Quorin_Ownership_ManageAccess"))
    url += "&LAEnvVar=LAManageAccess";
  else if (ZelIsEnvDefined("Quorin_Ownership_ManageAccess_FULL"))
    url += "&LAEnvVar=LAManageAccessFULL";
  // Keys are escaped as values are: a key holding "&" or "=" must not add or override a
  // parameter of the URL.
  for (const auto& [key, value] : widgetOptions) {
    url += "&widgetoption_";
    url += ZelPLMBasePageTextCodecs::EscapedForUrl(ZelUnicodeString(key));
    // An option with an empty value is sent as its key alone, without "=", for example
    // "&widgetoption_readonly".
    if (!value.IsEmpty()) {
      url += "=";
      url += ZelPLMBasePageTextCodecs::EscapedForUrl(ZelUnicodeString(value));
    }
  }
  return url;
}

// ---------------------------------------------------------------------------------------------
// Server base
// ---------------------------------------------------------------------------------------------

int ZelPLMBaseLifeCycleCmdController::GetServerUrl(ZelUnicodeString& url) {
  url = ZelUnicodeString();
  // This is the answer for each early exit before a connection is chosen, so a missing service or
  // an empty connection list counts as a failure.
  HRESULT rc = E_FAIL;
  ZelIPLMCompConnectionService_var service;
  if (FAILED(ZelPLMComponentServices::GetConnectionService(service.Put())) || !service) return rc;
  ZelListPtrZelIPLMConnection connections;
  if (FAILED(service->GetConnections(ZelPLMRepositoryName(), connections))) return rc;
  ZelIPLMConnection_var chosen;
  for (ZelIPLMConnection* connection : connections) {
    if (!connection) continue;
    // Only a connection in state 0 is usable, and the first one found ends the search, so the
    // order of the list decides between several.
    if (connection->GetState() == 0) {
      chosen = connection;
      rc = S_OK;
      break;
    }
  }
  if (!chosen) return rc;
  ZelVar<ZelPLMConnectionParameters> parameters;
  rc = chosen->GetConnectionParameters(parameters.Put());
  if (!parameters) return rc;
  ZelUnicodeString host, port, uri, protocol;
  rc = parameters->GetParameterValue(ENV_SERVERNAME, host);
  const HRESULT portRc = parameters->GetParameterValue(ENV_SERVERPORT, port);
  const HRESULT uriRc = parameters->GetParameterValue(ENV_URI, uri);
  (void)parameters->GetParameterValue(ENV_SERVERPROTOCOL, protocol);
  if (SUCCEEDED(rc) && SUCCEEDED(portRc) && SUCCEEDED(uriRc))
    url = protocol + "://" + host + ":" + port + "/" + uri;
  return rc;
}

// ---------------------------------------------------------------------------------------------
// Page messages: decoding
// ---------------------------------------------------------------------------------------------

void ZelPLMBaseLifeCycleCmdController::SplitMessage(const ZelUnicodeString& text,
                                                    ZelUnicodeString& name,
                                                    ZelUnicodeString& payload) {
  // Works on the UTF-8 bytes: "=" is ASCII, so the first "=" byte is the first "=" character.
  ZelPLMBasePageTextCodecs::SplitMessage(text, name, payload);
}

// ---------------------------------------------------------------------------------------------
// Construction, destruction, setters
// ---------------------------------------------------------------------------------------------

ZelPLMBaseLifeCycleCmdController::ZelPLMBaseLifeCycleCmdController()
    : ZelCAfrAdapterCAfrComponentController(nullptr, true, nullptr, true, false) {
  // A full identifier cache keeps the objects the panel lists and those last selected.
  _PLMIDCache.SetKept([this](std::vector<ZelPLMID_Any>& kept) {
    const auto keep = [&kept](const ZelPLMID& plmid) {
      ZelPLMID_Any physicalId;
      if (!plmid.IsNull() && SUCCEEDED(plmid.GetPhysicalId(physicalId))) kept.push_back(physicalId);
    };
    for (const auto& entry : _SelectionData) keep(entry.first);
    for (const ZelListValZelBaseUnknown_var* list : {&_Selection, &_CSOObjects}) {
      for (const ZelBaseUnknown_var& object : *list) {
        ZelPLMID plmid;
        if (object && SUCCEEDED(ZelQDMNavPLMServices::GetPLMID(object, plmid, 1, 0))) keep(plmid);
      }
    }
  });
  if (!ZelPLMBaseModuleSwitches::DisplayMessagesFromWeb()) return;
  ZelString out, slash, name;
  (void)ZelGetEnv("KSR_QTV_OUT", out);
  (void)ZelGetEnv("KSR_QTV_SLASH", slash);
  (void)ZelGetEnv("QTV_LOG_NAME", name);
  ZelString path = out + slash + name + "_DumpMessages.txt";
  _DumpFilePath = ZelUnicodeString(path);
  // A dump file that cannot be created is skipped: the dump is a test aid and must not
  // keep the panel from working.
  if (std::FILE* file = std::fopen(path.c_str(), "w")) {
    std::fprintf(file, "%s\n", "Dump messages from web :");
    std::fclose(file);
  }
}

ZelPLMBaseLifeCycleCmdController::~ZelPLMBaseLifeCycleCmdController() {
  // Released by hand, the updater goes before the command. Left to member destruction the order
  // would be reversed, since _Command is declared later and would be destroyed first.
  _SessionUpdater = nullptr;
  _Command = nullptr;
  ZelTrace("\n destroy controller \n");
  ZelTraceFlush();
}

int ZelPLMBaseLifeCycleCmdController::SetCommand(ZelPLMBaseLifeCycleCmdWidgetCmd* command) {
  _Command = command;
  return 0;
}

int ZelPLMBaseLifeCycleCmdController::SetOperation(int operation) {
  _Operation = operation;
  return 0;
}

int ZelPLMBaseLifeCycleCmdController::SetSelection(const ZelListValZelBaseUnknown_var& selection,
                                                   const ZelOmxOHMap<ZelPLMID, ZelOmxAny>& data) {
  _Selection = selection;
  _SelectionData = data;
  return 0;
}

void ZelPLMBaseLifeCycleCmdController::SetAgentBehavior(std::uint64_t behavior) {
  // Other bits have no influence: 0x20001 gives false, 0x1 gives true.
  _MultiSelection = (behavior & 0x20000u) == 0;
}

int ZelPLMBaseLifeCycleCmdController::SetActions(const ZelListValZelBaseUnknown_var& actions) {
  _Actions = actions;
  return 0;
}

ZelPLMBaseLifeCycleCmdWidgetCmd* ZelPLMBaseLifeCycleCmdController::GetCommand() const {
  return _Command.Get();
}

ZelIPLMUpdateSessionAfterShortTransaction* ZelPLMBaseLifeCycleCmdController::GetSessionUpdater() const {
  return _SessionUpdater.Get();
}

HRESULT ZelPLMBaseLifeCycleCmdController::GetPLMIDs(ZelPLMIDWorkingMap& working) {
  // This call and both PLMIDCompletion overloads work on the same _PLMIDCache and ask for the same
  // status mode, so a change of mode belongs in all three.
  return ZelPLMBasePLMIDResolver::GetPLMIDs(_PLMIDCache, working, ZelPLMIDStatusMode::ServerStatus);
}

HRESULT ZelPLMBaseLifeCycleCmdController::PLMIDCompletion(const ZelListValZelUnicodeString& identifiers,
                                                          ZelListValZelPLMID& plmids) {
  return ZelPLMBasePLMIDResolver::PLMIDCompletion(_PLMIDCache, identifiers, plmids,
                                                  ZelPLMIDStatusMode::ServerStatus);
}

HRESULT ZelPLMBaseLifeCycleCmdController::PLMIDCompletion(std::span<const std::string_view> identifiers,
                                                          ZelListValZelPLMID& plmids) {
  return ZelPLMBasePLMIDResolver::PLMIDCompletion(_PLMIDCache, identifiers, plmids,
                                                  ZelPLMIDStatusMode::ServerStatus);
}

// ---------------------------------------------------------------------------------------------
// Viewer, path elements, selected objects, message box
// ---------------------------------------------------------------------------------------------

ZelViewer* ZelPLMBaseLifeCycleCmdController::GetViewer() {
  // Looks for the viewer attached to the panel first and falls back on the current window's
  // viewer. Without a component for _PanelKey, or when a call throws, the answer is null and the
  // fallback is not tried.
  return ZelPLMBaseHostCallOr("ZelPLMBaseLifeCycleCmdController::GetViewer", static_cast<ZelViewer*>(nullptr),
                              [this]() -> ZelViewer* {
    ZelICAfrComponent_var component = ZelPLMBasePanelComponent::Find(_PanelKey);
    if (!component) return nullptr;
    ZelBaseUnknown_var viewer = component->GetAttachedViewer();
    // Either kind settles the choice: if the implementation cannot be cast to ZelViewer, the
    // answer is null and the current window is not consulted.
    if (viewer && (viewer->IsAKindOf("ZelViewer") || viewer->IsAKindOf("ZelWebViewer")))
      return dynamic_cast<ZelViewer*>(viewer->GetImpl());
    ZelFrmLayout* layout = ZelFrmLayout::GetCurrentLayout();
    ZelFrmWindow* window = layout ? layout->GetCurrentWindow() : nullptr;
    return window ? window->GetViewer() : nullptr;
  });
}

ZelPathElement* ZelPLMBaseLifeCycleCmdController::CreatePathElement(ZelBaseUnknown_var object) {
  return ZelPLMBaseHostCallOr("ZelPLMBaseLifeCycleCmdController::CreatePathElement", static_cast<ZelPathElement*>(nullptr),
                              [&object]() -> ZelPathElement* {
    if (!object) return nullptr;
    // Detach gives up the local reference, so the new path element leaves with its count and the
    // caller becomes responsible for releasing it.
    return ZelNew<ZelPathElement>(object->GetImpl()).Detach();
  });
}

void ZelPLMBaseLifeCycleCmdController::GetSelectedObjects(ZelListValZelBaseUnknown_var& objects) {
  ZelPLMBaseHostCallVoid("ZelPLMBaseLifeCycleCmdController::GetSelectedObjects", [this, &objects] {
    // The list answered is _CSOObjects, not the _Selection that was handed over through
    // SetSelection.
    objects = _CSOObjects;
  });
}

HRESULT ZelPLMBaseLifeCycleCmdController::_sendErrorSel(const ZelUnicodeString& text, int severity) {
  // Traced only when a box can be shown.
  ZelApplicationFrame* frame = ZelApplicationFrame::GetFrame();
  if (!frame || !frame->GetMainWindow()) return 0;
  // The text may be the page's own: written whole, a NUL included.
  ZelPLMBasePageMessageLimits::Trace({"_sendErrorSel ", std::to_string(severity), " ", text.Utf8(), "\n"});
  (void)ZelPLMBaseInformationBox::Show(text, ZelPLMBaseInformationBox::StyleOfSeverity(severity));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------------

void ZelPLMBaseLifeCycleCmdController::StartPanel(const ZelString& panelName,
                                                  const ZelString& widgetName,
                                                  const ZelOmxOHMap<ZelString, ZelString>& widgetOptions,
                                                  ZelPLMBaseLifeCycleCmdController* controller,
                                                  int /*lifeCycle*/) {
  if (!controller) return;
  const bool devTools = ZelIsEnvDefined("ZelCEF_DEVTOOLS");
  ZelUnicodeString serverUrlArgument, tenant;
  (void)GetLaunchParameters(serverUrlArgument, tenant);

  // Component and viewer names both derive from panelName: "Foo" gives the component "FooCmd" and,
  // below, the element "FooViewer". The element name has to match the one in the component's XML
  // description.
  const ZelString key = panelName + "Cmd";
  ZelICAfrComponent_var component;
  const HRESULT rc = ZelCAfrComponentServices::ZelCAfrInstantiateComponent(
      ZelString("CAfrBaseLifeCycleCmdViewer.xml"), ZelUnicodeString(panelName), key, component.Put());
  if (FAILED(rc) || !component) return;

  ZelICAfrComponentElement_var element;
  // A missing element or property is passed over without ending the start-up: the component is
  // still wired, displayed and attached, only without that setting.
  if (SUCCEEDED(component->GetElement(panelName + "Viewer", element.Put())) && element) {
    ZelICAfrComponentProperty_var urlProperty;
    if (SUCCEEDED(element->GetProperty(ZelString("Url"), urlProperty.Put())) && urlProperty) {
      // Set before the component is displayed, so the viewer already has its address by then.
      const ZelUnicodeString url = BuildPanelUrl(widgetName, widgetOptions, serverUrlArgument, tenant);
      (void)urlProperty->SetValue(ZelBoxingOfZelUnicodeString::Box(url), false);
    }
    ZelICAfrComponentProperty_var menuProperty;
    if (SUCCEEDED(element->GetProperty(ZelString("UseContextMenuFlag"), menuProperty.Put())) &&
        menuProperty)
      (void)menuProperty->SetValue(ZelBoxingOfint::Box(devTools ? 1 : 0), false);
  }

  // The controller is wired in ahead of SetDisplayFlag, so that the component does not become
  // visible without anyone to receive its events.
  if (ZelICAfrComponentController_var asController =
          ZelQueryInterface<ZelICAfrComponentController>(controller))
    (void)component->SetController(asController);

  ZelICAfrWindow_var window = ZelQueryInterface<ZelICAfrWindow>(component);
  (void)component->SetDisplayFlag(true);

  if (ZelFrmLayout* layout = ZelFrmLayout::GetCurrentLayout()) {
    if (ZelFrmWindow* current = layout->GetCurrentWindow()) {
      ZelViewer* viewer = current->GetViewer();
      // When the current window has no viewer, AttachToViewer is still called, with a null viewer.
      // Only a missing layout or window skips the attachment.
      ZelBaseUnknown_var vizViewer(viewer ? static_cast<ZelBaseUnknown*>(viewer->GetVizViewer()) : nullptr);
      (void)component->AttachToViewer(vizViewer);
    }
  }
  // Comes last, once the display flag is set and the attachment has been tried. A component
  // without a window interface has no window to show.
  if (window) (void)window->Show();
}

// ---------------------------------------------------------------------------------------------
// Panel events
// ---------------------------------------------------------------------------------------------

HRESULT ZelPLMBaseLifeCycleCmdController::DecodeTextMessage(const ZelBaseUnknown_var& item,
                                                            ZelUnicodeString& name,
                                                            ZelUnicodeString& payload) {
  if (!item) return E_FAIL;
  // Read where it is boxed: a page's message may be megabytes.
  const ZelUnicodeString* text = ZelBoxingOfZelUnicodeString::Peek(item);
  if (!text || text->GetLengthInChar() == 0) return E_FAIL;
  // Reached only with a non-empty text, which is why a failing call leaves name and payload as the
  // caller passed them.
  SplitMessage(*text, name, payload);
  return S_OK;
}

HRESULT ZelPLMBaseLifeCycleCmdController::DecodeByteBlockMessage(const ZelBaseUnknown_var& item,
                                                                 ZelUnicodeString& name,
                                                                 ZelUnicodeString& payload) {
  if (!item) return E_FAIL;
  // Split and decoded from the bytes where they are: no text of the whole block first.
  const ZelBinary* block = ZelBoxingOfZelBinary::Peek(item);
  if (!block || block->IsEmpty()) return E_FAIL;
  // Takes the block's bytes as UTF-8 directly, while DecodeTextMessage goes through SplitMessage
  // with a text.
  ZelPLMBasePageTextCodecs::SplitMessage(block->View(), name, payload);
  return S_OK;
}

void ZelPLMBaseLifeCycleCmdController::ClosePanelOnce(ClosingHook hook) {
  // A second close (the page's "ClosePanel" then the host's "PanelClosed", or an action's
  // close after the page's) must not delete a newer panel registered under the same key.
  if (_PanelClosed) return;
  // Raised before the hook and the deletion run: either may lead to another close of this
  // controller, which then returns at the test above instead of recursing.
  _PanelClosed = true;
  // With ClosingHook::Skip the command is not told, but the panel is deleted all the same. The
  // deletion gets its own copy of _PanelKey, because it may release the controller that owns the
  // member.
  if (hook == ClosingHook::Call && _Command) (void)_Command->PanelClosed();
  (void)ZelPLMBaseLifeCycleCmdMngr::DeleteBaseLifeCycleCmdDlg(ZelString(_PanelKey));
}

HRESULT ZelPLMBaseLifeCycleCmdController::ComponentAction(ZelCAfrComponentControllerArg* event) {
  return ZelPLMBaseHostCall("ZelPLMBaseLifeCycleCmdController::ComponentAction",
                            [this, event] { return HandleComponentEvent(event); });
}

HRESULT ZelPLMBaseLifeCycleCmdController::HandleComponentEvent(ZelCAfrComponentControllerArg* event) {
  if (!event) return E_FAIL;
  // The handlers may let the manager release this controller (a close, a box that waits
  // while the panel is deleted): hold it until the call ends.
  const ZelPLMBaseLifeCycleCmdController_var self(this);

  // The key is refreshed before the event is interpreted, since closing the panel and finding its
  // viewer both depend on it. A component that is not a window leaves the earlier key in place.
  ZelICAfrComponent_var component = ZelQueryInterface<ZelICAfrComponent>(event->GetComponent());
  if (component) {
    if (ZelICAfrWindow_var window = ZelQueryInterface<ZelICAfrWindow>(component))
      _PanelKey = component->GetName();
  }

  const ZelString& eventId = event->GetEventID();
  // Handled ahead of the isA2X tests, so the host's close works in both modes.
  if (eventId == "PanelClosed") {
    ZelTrace("ComponentAction PanelClosed----------------------\n");
    ZelTraceFlush();
    ClosePanelOnce(ClosingHook::Call);
    CheckAlive("ZelPLMBaseLifeCycleCmdController::ComponentAction");
    return S_OK;
  }
  // The mode decides which event carries messages: with isA2X() at 0 it is
  // "JavaScriptNotification" with a byte block, otherwise "JSMessage" with a text. The other
  // combinations are answered S_OK and ignored, so one message is not taken twice.
  const bool byteBlocks = eventId == "JavaScriptNotification" && isA2X() == 0;
  const bool texts = eventId == "JSMessage" && isA2X() != 0;
  if (!byteBlocks && !texts) return S_OK;
  const ZelListValZelBaseUnknown_var items = event->GetItems();
  if (items.IsEmpty()) return S_OK;
  // The payload is read where it stands in the event when it needs no decoding (the page's
  // JSON as it is sent): a large message is then never copied here. `items` holds the event's
  // value until the handlers are done.
  ZelUnicodeString name, decoded;
  // A view into either the event's item or decoded, so both must outlive the dispatch. If the item
  // is empty or of another type, name and payload stay empty, and the dispatch below then matches
  // no route.
  std::string_view payload;
  if (byteBlocks) {
    const ZelBinary* block = ZelBoxingOfZelBinary::Peek(items[1]);
    if (block && !block->IsEmpty()) payload = ZelPLMBasePageTextCodecs::SplitMessageInPlace(block->View(), name, decoded);
  } else if (const ZelUnicodeString* text = items[1] ? ZelBoxingOfZelUnicodeString::Peek(items[1]) : nullptr) {
    if (text->GetLengthInChar() != 0) payload = ZelPLMBasePageTextCodecs::SplitMessageInPlace(text->Utf8(), name, decoded);
  }
  (void)DispatchPageMessage(name, payload);
  // The hold above is what keeps the controller through its handlers: checked, so that a
  // call that lost it fails at once (in every build but Release) instead of going on in freed
  // memory.
  CheckAlive("ZelPLMBaseLifeCycleCmdController::ComponentAction");
  return S_OK;
}

// The page messages and their handlers. Each handler takes the message's name and payload.
struct ZelPLMBaseLifeCycleCmdController::PageMessageRoute {
  // Payload exists for messages without "=": "pageLoaded" arrives with an empty name and the whole
  // text as payload, whereas "refreshsession={}" has the name "refreshsession" and the payload
  // "{}".
  enum class Match { Payload, Name };
  Match _Match;  // what the text is compared with
  const char* _Text;
  // A plain function pointer, so the lambdas in the tables cannot capture anything and get the
  // controller as an argument. That is what lets the tables be constexpr.
  void (*_Handler)(ZelPLMBaseLifeCycleCmdController& controller, const ZelUnicodeString& name,
                   std::string_view payload);
};

int ZelPLMBaseLifeCycleCmdController::DispatchPageMessage(const ZelUnicodeString& name, std::string_view payload) {
  using Route = PageMessageRoute;
  using Self = ZelPLMBaseLifeCycleCmdController;
  using Text = const ZelUnicodeString&;
  using Bytes = std::string_view;
  // The handlers of small messages take the payload as a text.
  static constexpr auto AsText = [](Bytes bytes) { return ZelUnicodeString(bytes); };
  // First stage: every route whose text matches runs, in this order.
  static constexpr Route kEveryMatch[] = {
      {Route::Match::Payload, "pageLoaded", [](Self& c, Text, Bytes) { c.OnPageLoaded(); }},
      {Route::Match::Name, "pageClosed", [](Self& c, Text, Bytes) { c.OnPageClosed(); }},
      {Route::Match::Name, "ClosePanel", [](Self& c, Text, Bytes) { c.ClosePanelOnce(ClosingHook::Call); }},
      {Route::Match::Payload, "transferStart", [](Self& c, Text, Bytes) { c.OnTransferStart(); }},
  };
  // Second stage: the route of the message's name, when there is one (names are distinct).
  static constexpr Route kByName[] = {
      {Route::Match::Name, "onMaturityModification", [](Self& c, Text, Bytes p) { c.OnMaturityModification(p); }},
      {Route::Match::Name, "refreshsession", [](Self& c, Text, Bytes p) { c.OnRefreshSession(p); }},
      {Route::Match::Name, "invalidSelection", [](Self& c, Text, Bytes p) { c.OnInvalidSelection(AsText(p)); }},
      {Route::Match::Name, "onWebRequestSessionRefresh", [](Self& c, Text, Bytes) { c.OnWebRequestSessionRefresh(); }},
      {Route::Match::Name, "onActionClickDotted", [](Self& c, Text n, Bytes p) { c.OnSelectionMessage(n, p); }},
      {Route::Match::Name, "onActionClickDottedNoCSO", [](Self& c, Text n, Bytes p) { c.OnSelectionMessage(n, p); }},
      {Route::Match::Name, "onAddToCSO", [](Self& c, Text n, Bytes p) { c.OnSelectionMessage(n, p); }},
      {Route::Match::Name, "onAddToCSODirect", [](Self& c, Text n, Bytes p) { c.OnSelectionMessage(n, p); }},
      {Route::Match::Name, "onCtxMenuClick", [](Self& c, Text, Bytes p) { c.OnCtxMenuClick(AsText(p)); }},
      {Route::Match::Name, "dispatchWinAction", [](Self& c, Text, Bytes p) { c.OnDispatchWinAction(AsText(p)); }},
      {Route::Match::Name, "onDisplayMessageQTV", [](Self& c, Text, Bytes p) { c.OnDisplayMessageQTV(AsText(p)); }},
      {Route::Match::Name, "onDisplayErrorMessage", [](Self& c, Text, Bytes p) { c.OnDisplayErrorMessage(AsText(p)); }},
      {Route::Match::Name, "onLogToTRAMOXOUTPUT", [](Self& c, Text, Bytes p) { c.OnLog(AsText(p), false); }},
      {Route::Match::Name, "onLogLineToTRAMOXOUTPUT", [](Self& c, Text, Bytes p) { c.OnLog(AsText(p), true); }},
      {Route::Match::Name, "setNewDialogTitle", [](Self& c, Text, Bytes p) { c.OnSetNewDialogTitle(AsText(p)); }},
  };

  for (const Route& route : kEveryMatch)
    if ((route._Match == Route::Match::Payload ? payload : name.Utf8()) == route._Text)
      route._Handler(*this, name, payload);
  for (const Route& route : kByName) {
    if (name == route._Text) {
      route._Handler(*this, name, payload);
      break;
    }
  }
  return 0;
}
