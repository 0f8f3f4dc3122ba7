#include "ZelPLMBaseLifeCycleCmdController.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "JSON.h"
#include "ZelAdpComponentQuery.h"
#include "ZelApplicationFrame.h"
#include "ZelBinary.h"
#include "ZelBoxing.h"
#include "ZelCAfrComponentServices.h"
#include "ZelCSO.h"
#include "ZelCheck.h"
#include "ZelCkePLMObjectOperationsServices.h"
#include "ZelCmdContainer.h"
#include "ZelCommandHeader.h"
#include "ZelDlgNotify.h"
#include "ZelEnvironment.h"
#include "ZelIAlias.h"
#include "ZelICAfrComponent.h"
#include "ZelICAfrUrlViewer.h"
#include "ZelICkeObject.h"
#include "ZelIContextualMenu.h"
#include "ZelIImmOccurrenceNavigate.h"
#include "ZelIImmWebToWinAction.h"
#include "ZelIPLMNavInstance.h"
#include "ZelIPLMNavReference.h"
#include "ZelIPLMUpdateSessionAfterShortTransaction.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelISkarvoBrowserObject.h"
#include "ZelMsgCatalog.h"
#include "ZelPLMBaseLifeCycleCmdActionNotif.h"
#include "ZelPLMBaseLifeCycleCmdMngr.h"
#include "ZelPLMBaseLifeCycleCmdNotif.h"
#include "ZelPLMBaseLifeCycleCmdWidgetCmd.h"
#include "ZelPLMBaseLifeCycleCmdWidgetModule.h"
#include "ZelPLMComponentServices.h"
#include "ZelPLMExtendedNavigationUnlocker.h"
#include "ZelPLMFrameServices.h"
#include "ZelPLMSpaceServices.h"
#include "ZelQDMNavPLMServices.h"
#include "ZelQDMNavQueryServices.h"
#include "ZelQDMNavSearchServices.h"
#include "ZelTrace.h"

// ---------------------------------------------------------------------------------------------
// Module switches and process-wide memory.
//
// DisplaymessagesFromWeb and DisplaymessagesInWin are read when the module is loaded; later
// changes of the variables have no effect. ZelPLMBaseLifeCycleCmdWidgetForgetSwitches (the host
// simulator's new scenario, a test's new host) starts afresh: the switches are read again at
// their next use, from the environment the new host has. The tenant is read once per process in
// the same way.
// ---------------------------------------------------------------------------------------------
namespace {

struct ModuleSwitches {
  bool _Read = false;
  bool _DisplaymessagesFromWeb = false;
  bool _DisplaymessagesInWin = false;
};

ModuleSwitches& Switches() {
  static ModuleSwitches switches;
  return switches;
}

const ModuleSwitches& ReadSwitches() {
  ModuleSwitches& switches = Switches();
  if (!switches._Read) {
    switches._DisplaymessagesFromWeb = ZelIsEnvDefined("DisplaymessagesFromWeb");
    switches._DisplaymessagesInWin = ZelIsEnvDefined("DisplaymessagesInWin");
    switches._Read = true;
  }
  return switches;
}

bool DisplayMessagesFromWeb() { return ReadSwitches()._DisplaymessagesFromWeb; }
bool DisplayMessagesInWin() { return ReadSwitches()._DisplaymessagesInWin; }

// The tenant: unread, or read (defined or not).
std::optional<std::optional<ZelString>>& RememberedTenant() {
  static std::optional<std::optional<ZelString>> tenant;
  return tenant;
}

struct ModuleLoad {
  ModuleLoad() { (void)ReadSwitches(); }
};
const ModuleLoad g_ModuleLoad;

}  // namespace

void ZelPLMBaseLifeCycleCmdWidgetForgetSwitches() {
  Switches() = ModuleSwitches();
  RememberedTenant().reset();
}

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.
// ---------------------------------------------------------------------------------------------

// The eight escapes of a page message's payload ("%3A" ":", "%2F" "/", "%7B" "{", "%2C" ",",
// "%7D" "}", "%22" quote, "%5B" "[", "%5D" "]"), upper-case only, in one pass. One pass gives
// what replacing them one sequence after the other gives: no two of them can overlap and no
// decoded character is part of an escape, so each character is decoded at most once.
char PageEscapeCharacter(char high, char low) {
  switch (high) {
    case '2':
      return low == 'F' ? '/' : low == 'C' ? ',' : low == '2' ? '"' : '\0';
    case '3':
      return low == 'A' ? ':' : '\0';
    case '5':
      return low == 'B' ? '[' : low == 'D' ? ']' : '\0';
    case '7':
      return low == 'B' ? '{' : low == 'D' ? '}' : '\0';
    default:
      return '\0';
  }
}

void DecodePageEscapes(std::string& text) {
  std::size_t out = text.find('%');
  if (out == std::string::npos) return;
  char* bytes = text.data();
  const std::size_t size = text.size();
  std::size_t in = out;
  while (in < size) {
    if (bytes[in] == '%' && in + 2 < size) {
      if (const char decoded = PageEscapeCharacter(bytes[in + 1], bytes[in + 2])) {
        bytes[out++] = decoded;
        in += 3;
        continue;
      }
    }
    // Copy up to the next percent sign in one move.
    const void* next = std::memchr(bytes + in + 1, '%', size - in - 1);
    const std::size_t end = next ? static_cast<std::size_t>(static_cast<const char*>(next) - bytes) : size;
    std::memmove(bytes + out, bytes + in, end - in);
    out += end - in;
    in = end;
  }
  text.resize(out);
}

bool IsUrlUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

ZelUnicodeString EscapedForUrl(const ZelUnicodeString& text) {
  ZelUnicodeString copy = text;
  ZelPLMBaseLifeCycleCmdController::EscapeForUrl(copy);
  return copy;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// URL
// ---------------------------------------------------------------------------------------------

void ZelPLMBaseLifeCycleCmdController::EscapeForUrl(ZelUnicodeString& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string_view bytes = text.Utf8();
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (unsigned char c : bytes) {
    if (IsUrlUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  text = ZelUnicodeString(std::string_view(out));
}

int ZelPLMBaseLifeCycleCmdController::GetLaunchParameters(ZelUnicodeString& url,
                                                          ZelUnicodeString& tenant) {
  url = ZelUnicodeString();
  tenant = ZelUnicodeString();
  auto& remembered = RememberedTenant();
  if (!remembered) {
    ZelString value;
    if (SUCCEEDED(ZelGetEnv("RQX_ONLINE_INSTANCE", value)))
      remembered.emplace(value);
    else
      remembered.emplace(std::nullopt);
  }
  if (*remembered) tenant = ZelUnicodeString(**remembered);

  int position = 0;
  int occurrences = 0;
  ZelSysTSUnicodeString value;
  (void)NRVSysTSGetArg("Url", position, occurrences, value);
  if (!value.IsEmpty()) url = value.ConvertToUnicodeString();
  return 0;
}

ZelUnicodeString ZelPLMBaseLifeCycleCmdController::BuildPanelUrl(
    const ZelString& widgetName, const ZelOmxOHMap<ZelString, ZelString>& widgetOptions,
    const ZelUnicodeString& serverUrlArgument, const ZelUnicodeString& tenant) {
  ZelUnicodeString url;
  (void)GetServerUrl(url);
  url += "/webapps/OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html?widget=";
  url += EscapedForUrl(ZelUnicodeString(widgetName));
  if (!serverUrlArgument.IsEmpty()) {
    url += "&serverurl=";
    url += EscapedForUrl(serverUrlArgument);
  }
  if (!tenant.IsEmpty()) {
    url += "&quorintenant=";
    url += EscapedForUrl(tenant);
  }
  if (ZelIsEnvDefined("Quorin_Ownership_ManageAccess"))
    url += "&LAEnvVar=LAManageAccess";
  else if (ZelIsEnvDefined("Quorin_Ownership_ManageAccess_FULL"))
    url += "&LAEnvVar=LAManageAccessFULL";
  // Keys are escaped as values are: a key holding "&" or "=" must not add or override a
  // parameter of the URL.
  for (const auto& [key, value] : widgetOptions) {
    url += "&widgetoption_";
    url += EscapedForUrl(ZelUnicodeString(key));
    if (!value.IsEmpty()) {
      url += "=";
      url += EscapedForUrl(ZelUnicodeString(value));
    }
  }
  return url;
}

// ---------------------------------------------------------------------------------------------
// Page messages: decoding
// ---------------------------------------------------------------------------------------------

void ZelPLMBaseLifeCycleCmdController::SplitMessage(const ZelUnicodeString& text,
                                                    ZelUnicodeString& name,
                                                    ZelUnicodeString& payload) {
  // Works on the UTF-8 bytes: "=" is ASCII, so the first "=" byte is the first "=" character.
  const std::string_view bytes = text.Utf8();
  const std::size_t equal = bytes.find('=');
  std::string decoded;
  if (equal == std::string_view::npos) {
    name = ZelUnicodeString();
    decoded.assign(bytes);
  } else {
    name = ZelUnicodeString(bytes.substr(0, equal));
    decoded.assign(bytes.substr(equal + 1));
  }
  DecodePageEscapes(decoded);
  payload = ZelUnicodeString(std::string_view(decoded));
}

// ---------------------------------------------------------------------------------------------
// Host-to-page calls: escaping
// ---------------------------------------------------------------------------------------------

namespace {

// The bytes that may need an escape: the rest are copied as they stand, a run at a time.
constexpr bool MayNeedEscape(unsigned char c) {
  return c == '\\' || c == '"' || c == '\'' || c == '\n' || c == '\r' || c == '\t' || c == '\0' || c == 0xE2;
}

// Appends `bytes` to `out` escaped for a single- or double-quoted ES5 string literal.
void AppendEscapedForJavaScript(std::string& out, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::size_t end = i;
    while (end < bytes.size() && !MayNeedEscape(static_cast<unsigned char>(bytes[end]))) ++end;
    if (end != i) {
      out.append(bytes.data() + i, end - i);
      i = end;
      if (i == bytes.size()) break;
    }
    const char c = bytes[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\u0000"; break;
      default:
        // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end a line inside an ES5 string literal.
        if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < bytes.size() &&
            static_cast<unsigned char>(bytes[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(bytes[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(bytes[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(bytes[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out.push_back(c);
        }
    }
  }
}

}  // namespace

ZelUnicodeString ZelPLMBaseLifeCycleCmdController::EscapeForJavaScript(const ZelUnicodeString& text) {
  const std::string_view bytes = text.Utf8();
  std::string out;
  out.reserve(bytes.size() + 8);
  AppendEscapedForJavaScript(out, bytes);
  return ZelUnicodeString(std::string_view(out));
}

// ---------------------------------------------------------------------------------------------
// Construction, destruction, setters
// ---------------------------------------------------------------------------------------------

ZelPLMBaseLifeCycleCmdController::ZelPLMBaseLifeCycleCmdController()
    : ZelCAfrAdapterCAfrComponentController(nullptr, true, nullptr, true, false) {
  if (!DisplayMessagesFromWeb()) return;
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

HRESULT ZelPLMBaseLifeCycleCmdController::GetPLMIDs(ZelPLMIDCache& working) {
  return ZelPLMBasePLMIDResolver::GetPLMIDs(_PLMIDCache, working, ZelPLMIDStatusMode::ServerStatus);
}

HRESULT ZelPLMBaseLifeCycleCmdController::PLMIDCompletion(const ZelListValZelUnicodeString& identifiers,
                                                          ZelListValZelPLMID& plmids) {
  return ZelPLMBasePLMIDResolver::PLMIDCompletion(_PLMIDCache, identifiers, plmids,
                                                  ZelPLMIDStatusMode::ServerStatus);
}

// ---------------------------------------------------------------------------------------------
// Viewer, path elements, selected objects, message box
// ---------------------------------------------------------------------------------------------

ZelViewer* ZelPLMBaseLifeCycleCmdController::GetViewer() {
  ZelICAfrComponent_var component;
  if (FAILED(ZelCAfrComponentServices::ZelCAfrGetComponent(_PanelKey, component.Put())) || !component)
    return nullptr;
  ZelBaseUnknown_var viewer = component->GetAttachedViewer();
  if (viewer && (viewer->IsAKindOf("ZelViewer") || viewer->IsAKindOf("ZelWebViewer")))
    return dynamic_cast<ZelViewer*>(viewer->GetImpl());
  ZelFrmLayout* layout = ZelFrmLayout::GetCurrentLayout();
  ZelFrmWindow* window = layout ? layout->GetCurrentWindow() : nullptr;
  return window ? window->GetViewer() : nullptr;
}

ZelPathElement* ZelPLMBaseLifeCycleCmdController::CreatePathElement(ZelBaseUnknown_var object) {
  if (!object) return nullptr;
  return ZelNew<ZelPathElement>(object->GetImpl()).Detach();
}

void ZelPLMBaseLifeCycleCmdController::GetSelectedObjects(ZelListValZelBaseUnknown_var& objects) {
  objects = _CSOObjects;
}

HRESULT ZelPLMBaseLifeCycleCmdController::_sendErrorSel(const ZelUnicodeString& text, int severity) {
  ZelApplicationFrame* frame = ZelApplicationFrame::GetFrame();
  ZelDialog* mainWindow = frame ? frame->GetMainWindow() : nullptr;
  if (!mainWindow) return 0;
  int style = 0x8004000;
  if (severity == 1)
    style = 0x8100000;
  else if (severity == 2)
    style = 0x10100000;
  ZelDlgNotify_var box = ZelNew<ZelDlgNotify>(mainWindow, ZelString("notif"), style);
  ZelTrace("_sendErrorSel %d %s\n", severity, text.ConvertToChar());
  box->DisplayBlocked(text, ZelUnicodeString("Information"));
  box->RequestDelayedDestruction();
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

  const ZelString key = panelName + "Cmd";
  ZelICAfrComponent_var component;
  const HRESULT rc = ZelCAfrComponentServices::ZelCAfrInstantiateComponent(
      ZelString("CAfrBaseLifeCycleCmdViewer.xml"), ZelUnicodeString(panelName), key, component.Put());
  if (FAILED(rc) || !component) return;

  ZelICAfrComponentElement_var element;
  if (SUCCEEDED(component->GetElement(panelName + "Viewer", element.Put())) && element) {
    ZelICAfrComponentProperty_var urlProperty;
    if (SUCCEEDED(element->GetProperty(ZelString("Url"), urlProperty.Put())) && urlProperty) {
      const ZelUnicodeString url = BuildPanelUrl(widgetName, widgetOptions, serverUrlArgument, tenant);
      (void)urlProperty->SetValue(ZelBoxingOfZelUnicodeString::Box(url), false);
    }
    ZelICAfrComponentProperty_var menuProperty;
    if (SUCCEEDED(element->GetProperty(ZelString("UseContextMenuFlag"), menuProperty.Put())) &&
        menuProperty)
      (void)menuProperty->SetValue(ZelBoxingOfint::Box(devTools ? 1 : 0), false);
  }

  if (ZelICAfrComponentController_var asController =
          ZelQueryInterface<ZelICAfrComponentController>(controller))
    (void)component->SetController(asController);

  ZelICAfrWindow_var window = ZelQueryInterface<ZelICAfrWindow>(component);
  (void)component->SetDisplayFlag(true);

  if (ZelFrmLayout* layout = ZelFrmLayout::GetCurrentLayout()) {
    if (ZelFrmWindow* current = layout->GetCurrentWindow()) {
      ZelViewer* viewer = current->GetViewer();
      ZelBaseUnknown_var vizViewer(viewer ? static_cast<ZelBaseUnknown*>(viewer->GetVizViewer()) : nullptr);
      (void)component->AttachToViewer(vizViewer);
    }
  }
  if (window) (void)window->Show();
}

// ---------------------------------------------------------------------------------------------
// Panel events
// ---------------------------------------------------------------------------------------------

HRESULT ZelPLMBaseLifeCycleCmdController::DecodeTextMessage(const ZelBaseUnknown_var& item,
                                                            ZelUnicodeString& name,
                                                            ZelUnicodeString& payload) {
  if (!item) return E_FAIL;
  ZelUnicodeString text;
  (void)ZelBoxingOfZelUnicodeString::Unbox(item, text);
  if (text.GetLengthInChar() == 0) return E_FAIL;
  SplitMessage(text, name, payload);
  return S_OK;
}

HRESULT ZelPLMBaseLifeCycleCmdController::DecodeByteBlockMessage(const ZelBaseUnknown_var& item,
                                                                 ZelUnicodeString& name,
                                                                 ZelUnicodeString& payload) {
  if (!item) return E_FAIL;
  ZelBinary block;
  (void)ZelBoxingOfZelBinary::Unbox(item, block);
  const ZelUnicodeString text(reinterpret_cast<const char*>(block.getArray()),
                              static_cast<std::size_t>(block.getLength()));
  if (text.GetLengthInChar() == 0) return E_FAIL;
  SplitMessage(text, name, payload);
  return S_OK;
}

void ZelPLMBaseLifeCycleCmdController::ClosePanelOnce(ClosingHook hook) {
  // A second close (the page's "ClosePanel" then the host's "PanelClosed", or an action's
  // close after the page's) must not delete a newer panel registered under the same key.
  if (_PanelClosed) return;
  _PanelClosed = true;
  if (hook == ClosingHook::Call && _Command) (void)_Command->PanelClosed();
  (void)ZelPLMBaseLifeCycleCmdMngr::DeleteBaseLifeCycleCmdDlg(ZelString(_PanelKey));
}

HRESULT ZelPLMBaseLifeCycleCmdController::ComponentAction(ZelCAfrComponentControllerArg* event) {
  if (!event) return E_FAIL;
  // The handlers may let the manager release this controller (a close, a box that waits
  // while the panel is deleted): hold it until the call ends.
  const ZelPLMBaseLifeCycleCmdController_var self(this);

  ZelICAfrComponent_var component = ZelQueryInterface<ZelICAfrComponent>(event->GetComponent());
  if (component) {
    if (ZelICAfrWindow_var window = ZelQueryInterface<ZelICAfrWindow>(component))
      _PanelKey = component->GetName();
  }

  const ZelString& eventId = event->GetEventID();
  if (eventId == "PanelClosed") {
    ZelTrace("ComponentAction PanelClosed----------------------\n");
    ZelTraceFlush();
    ClosePanelOnce(ClosingHook::Call);
    return S_OK;
  }
  const bool byteBlocks = eventId == "JavaScriptNotification" && isA2X() == 0;
  const bool texts = eventId == "JSMessage" && isA2X() != 0;
  if (!byteBlocks && !texts) return S_OK;
  const ZelListValZelBaseUnknown_var items = event->GetItems();
  if (items.IsEmpty()) return S_OK;
  ZelUnicodeString name, payload;
  if (byteBlocks)
    (void)DecodeByteBlockMessage(items[1], name, payload);
  else
    (void)DecodeTextMessage(items[1], name, payload);
  (void)DispatchPageMessage(name, payload);
  return S_OK;
}

int ZelPLMBaseLifeCycleCmdController::DispatchPageMessage(const ZelUnicodeString& name,
                                                          const ZelUnicodeString& payload) {
  // First stage: every test is made, in order.
  if (payload == "pageLoaded") OnPageLoaded();
  if (name == "pageClosed") OnPageClosed();
  if (name == "ClosePanel") ClosePanelOnce(ClosingHook::Call);
  if (payload == "transferStart") OnTransferStart();

  // Second stage: the first equal name runs.
  if (name == "onMaturityModification")
    OnMaturityModification(payload);
  else if (name == "refreshsession")
    OnRefreshSession(payload);
  else if (name == "invalidSelection")
    OnInvalidSelection(payload);
  else if (name == "onWebRequestSessionRefresh")
    OnWebRequestSessionRefresh();
  else if (name == "onActionClickDotted" || name == "onActionClickDottedNoCSO" ||
           name == "onAddToCSO" || name == "onAddToCSODirect")
    OnSelectionMessage(name, payload);
  else if (name == "onCtxMenuClick")
    OnCtxMenuClick(payload);
  else if (name == "dispatchWinAction")
    OnDispatchWinAction(payload);
  else if (name == "onDisplayMessageQTV")
    OnDisplayMessageQTV(payload);
  else if (name == "onDisplayErrorMessage")
    OnDisplayErrorMessage(payload);
  else if (name == "onLogToTRAMOXOUTPUT")
    OnLog(payload, false);
  else if (name == "onLogLineToTRAMOXOUTPUT")
    OnLog(payload, true);
  else if (name == "setNewDialogTitle")
    OnSetNewDialogTitle(payload);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Panel and window messages
// ---------------------------------------------------------------------------------------------
namespace {

// The host records or replays a session, with a frame to show boxes on.
bool IsRecording() {
  ZelRecord* recorder = ZelRecord::GetMain();
  if (!recorder || !(recorder->IsCapture() || recorder->IsReplay())) return false;
  return ZelApplicationFrame::GetFrame() != nullptr;
}

// The record-mode box; answers it so that the caller may hide it afterwards.
ZelDlgNotify_var ShowRecordModeBox(const char* text) {
  ZelApplicationFrame* frame = ZelApplicationFrame::GetFrame();
  if (!frame) return {};
  ZelDlgNotify_var box = ZelNew<ZelDlgNotify>(frame->GetApplicationDocument(), ZelString("Notif"), 0x8000400);
  box->DisplayBlocked(ZelUnicodeString(text), ZelUnicodeString("Information"));
  return box;
}

// The message box severity of a page's severity text.
int SeverityOf(const ZelUnicodeString& severity) { return severity == "error" ? 1 : 0; }

}  // namespace

void ZelPLMBaseLifeCycleCmdController::OnPageLoaded() {
  (void)InitMap();
  _SendSelectionPending = true;
  if (IsRecording() && DisplayMessagesInWin()) {
    if (ZelDlgNotify_var box = ShowRecordModeBox(" Page loaded successfuly")) box->SetVisibility(2);
  }
  // A second load keeps the updater it has: a new one created over it would drop what the
  // first recorded.
  if (!_SessionUpdater) {
    const ZelString commandName = _Command ? _Command->GetName() : ZelString();
    int type = -1;
    if (!_SessionUpdateDone && (commandName == "ZelPLMChangeMaturityWidgetCmd" ||
                                commandName == "ZelPLMManageAccessRightsWidgetCmd"))
      type = 0;
    else if (_Operation == 5)
      type = 2;
    if (type >= 0) (void)ZelIPLMUpdateSessionAfterShortTransaction::Create(type, _SessionUpdater.Put());
  }
  CheckAndSendSelection();
}

void ZelPLMBaseLifeCycleCmdController::OnPageClosed() {
  if (IsRecording() && DisplayMessagesInWin()) (void)ShowRecordModeBox(" Page closed successfuly");
}

void ZelPLMBaseLifeCycleCmdController::OnTransferStart() {
  if (ZelApplicationFrame* frame = ZelApplicationFrame::GetFrame()) frame->SetBusyCursor();
}

void ZelPLMBaseLifeCycleCmdController::OnInvalidSelection(const ZelUnicodeString& payload) {
  JSON::JIStream stream;
  (void)stream.Parse(payload, true);
  ZelUnicodeString severity, message;
  (void)stream.ReadString("severity", severity);
  (void)stream.ReadString("message", message);
  (void)_sendErrorSel(message, SeverityOf(severity));
  ClosePanelOnce(ClosingHook::Skip);
}

void ZelPLMBaseLifeCycleCmdController::OnDisplayErrorMessage(const ZelUnicodeString& payload) {
  ZelTrace("ReceiveNotification onDisplayErrorMessage************************\n");
  JSON::JIStream stream;
  (void)stream.Parse(payload, true);
  ZelUnicodeString severity, message;
  (void)stream.ReadString("severity", severity);
  (void)stream.ReadString("message", message);
  (void)_sendErrorSel(message, SeverityOf(severity));
}

void ZelPLMBaseLifeCycleCmdController::OnLog(const ZelUnicodeString& payload, bool lineFeed) {
  if (lineFeed)
    ZelTrace("%s\n", payload.ConvertToChar());
  else
    ZelTrace("%s", payload.ConvertToChar());
  ZelTraceFlush();
}

void ZelPLMBaseLifeCycleCmdController::OnSetNewDialogTitle(const ZelUnicodeString& payload) {
  JSON::JIStream stream, data;
  (void)stream.Parse(payload, true);
  (void)stream.ReadObject("data", data);
  ZelUnicodeString title;
  (void)data.ReadString("newTitle", title);
  ZelString eightBit;
  title.ConvertToChar(eightBit);
  ZelICAfrComponent_var component;
  if (SUCCEEDED(ZelCAfrComponentServices::ZelCAfrGetComponent(_PanelKey, component.Put())) && component)
    (void)component->SetTitle(ZelUnicodeString(eightBit));
}

// ---------------------------------------------------------------------------------------------
// Session-update messages
// ---------------------------------------------------------------------------------------------
namespace {

// Milliseconds as the page gives them (strtoll, base 0) to a time value in whole seconds.
ZelOmxAny TimeOfMilliseconds(const ZelUnicodeString& text) {
  const long long milliseconds = std::strtoll(text.ConvertToChar(), nullptr, 0);
  return ZelOmxAny::CreateTime(static_cast<std::int64_t>(milliseconds / 1000));
}

// One object of a session-update message: its identifier and its own attribute block.
struct RecordedObject {
  ZelUnicodeString _Identifier;
  ZelOmxKeyValueBlock _Attributes;
};

// Reads the "attributes" of one object. `texts` are the attribute names passed on as texts;
// "modified" is read as a time when `withModified` is set.
RecordedObject ReadRecordedObject(const JSON::JIStream& object,
                                  std::initializer_list<const char*> texts, bool withModified) {
  RecordedObject recorded;
  JSON::JIStreamList attributes;
  (void)object.ReadObjects("attributes", attributes);
  for (const JSON::JIStream& attribute : attributes) {
    ZelUnicodeString name, value;
    (void)attribute.ReadString("name", name);
    (void)attribute.ReadString("value", value);
    if (name == "physicalid") {
      recorded._Identifier = value;
      continue;
    }
    if (value.IsEmpty()) continue;
    bool passed = false;
    for (const char* text : texts) passed = passed || name == text;
    if (passed)
      (void)recorded._Attributes.SetValue(ZelOmxKeyString(name), ZelOmxAny(value));
    else if (withModified && name == "modified")
      (void)recorded._Attributes.SetValue(ZelOmxKeyString("modified"), TimeOfMilliseconds(value));
  }
  return recorded;
}

}  // namespace

// The session update of the objects of one message: start, one record per object, apply when
// at least one record succeeded (one unresolvable object must not cancel the others), and no
// apply when nothing was recorded.
template <class Record>
static void UpdateSession(ZelIPLMUpdateSessionAfterShortTransaction* updater,
                          const ZelListValZelPLMID& plmids, Record record) {
  if (!updater) return;
  if (FAILED(updater->Start())) return;
  bool recorded = false;
  for (int i = 1; i <= plmids.Size(); ++i)
    if (SUCCEEDED(record(updater, i, plmids[i]))) recorded = true;
  if (recorded) (void)updater->Apply();
}

// The session update of objects read with their attributes: each object is recorded with
// its own attribute block.
static void RecordWithOwnAttributes(ZelIPLMUpdateSessionAfterShortTransaction* updater,
                                    const ZelListValZelPLMID& plmids,
                                    const std::vector<RecordedObject>& objects) {
  UpdateSession(updater, plmids,
                [&objects](ZelIPLMUpdateSessionAfterShortTransaction* session, int position,
                           const ZelPLMID& plmid) {
                  return session->RecordWithAttributes(
                      plmid, ZelPLMTypeH(), objects[static_cast<std::size_t>(position - 1)]._Attributes);
                });
}

void ZelPLMBaseLifeCycleCmdController::OnMaturityModification(const ZelUnicodeString& payload) {
  JSON::JIStream stream;
  if (FAILED(stream.Parse(payload, true))) return;
  JSON::JIStreamList entries;
  (void)stream.ReadObjects("objectId", entries);
  std::vector<RecordedObject> objects;
  objects.reserve(static_cast<std::size_t>(entries.Size()));  // no re-copy of the attribute blocks as the list grows
  ZelListValZelUnicodeString identifiers;
  for (const JSON::JIStream& entry : entries) {
    objects.push_back(ReadRecordedObject(entry, {"cestamp", "current"}, true));
    identifiers.Append(objects.back()._Identifier);
  }
  ZelListValZelPLMID plmids;
  (void)PLMIDCompletion(identifiers, plmids);
  RecordWithOwnAttributes(_SessionUpdater, plmids, objects);
}

void ZelPLMBaseLifeCycleCmdController::OnRefreshSession(const ZelUnicodeString& payload) {
  JSON::JIStreamList elements;
  (void)JSON::JIStream::ParseJSONArray(payload, elements);
  std::vector<RecordedObject> objects;
  objects.reserve(static_cast<std::size_t>(elements.Size()));  // no re-copy of the attribute blocks as the list grows
  ZelListValZelUnicodeString identifiers;
  for (const JSON::JIStream& element : elements) {
    JSON::JIStream object;
    (void)element.ReadObject("objectId", object);
    objects.push_back(ReadRecordedObject(object, {"cestamp", "project", "owner", "organization"}, false));
    identifiers.Append(objects.back()._Identifier);
  }
  ZelListValZelPLMID plmids;
  const HRESULT status = PLMIDCompletion(identifiers, plmids);
  if (status != 0 || (plmids.IsEmpty() && !identifiers.IsEmpty())) {
    const ZelUnicodeString text = ZelMsgCatalog::BuildMessage(
        "ZelPLMBaseLifeCycleCmdManager", "objectNotFoundMulti", ZelListValZelUnicodeString(),
        "Objects are no longer Accessible");
    (void)_sendErrorSel(text, 2);
    return;
  }
  RecordWithOwnAttributes(_SessionUpdater, plmids, objects);
}

void ZelPLMBaseLifeCycleCmdController::OnDisplayMessageQTV(const ZelUnicodeString& payload) {
  JSON::JIStream stream;
  (void)stream.Parse(payload, true);
  ZelListValZelUnicodeString identifiers;
  (void)stream.ReadStrings("ID", identifiers);
  ZelListValZelPLMID plmids;
  (void)PLMIDCompletion(identifiers, plmids);
  UpdateSession(_SessionUpdater, plmids,
                [](ZelIPLMUpdateSessionAfterShortTransaction* updater, int, const ZelPLMID& plmid) {
                  return updater->Record(plmid, 0);
                });
  if (!DisplayMessagesFromWeb()) return;
  ZelTrace("ReceiveNotification onDisplayMessageQTV************************\n");
  ZelUnicodeString message;
  (void)stream.ReadString("message", message);
  // A dump file that cannot be opened is skipped.
  if (std::FILE* file = std::fopen(_DumpFilePath.ConvertToChar(), "a")) {
    std::fprintf(file, "%s\n", message.ConvertToChar());
    std::fclose(file);
  }
}

void ZelPLMBaseLifeCycleCmdController::OnWebRequestSessionRefresh() {
  if (ZelCommandHeader* maturity = ZelCommandHeader::GetHeaderFromList("ZelPLMChangeMaturityWidgetCmdHdr", 0))
    maturity->GetArgs()->RemoveAll();
  ZelCommandHeader* refresh = ZelCommandHeader::GetHeaderFromList("PLMRefresh", 0);
  if (!refresh)
    refresh = CreateCmdHdrArgs("PLMRefresh", "ZelAuthoringBaseUI", "ZelAuthCmdRefresh", nullptr,
                               ZelString(), "ZelImmQDMBaseUI", 1);
  if (!refresh) return;
  ZelAfrCommandHeaderArgs_var args(refresh->GetArgs());
  if (!args) return;
  (void)args->Set("ToRefresh", ZelBaseUnknown_var(), 0);
  (void)args->Set("Silent", ZelBoxingOfint::Box(1), 0);
  (void)refresh->StartCommand();
  (void)args->RemoveAll();
}

// ---------------------------------------------------------------------------------------------
// Selection and request messages
// ---------------------------------------------------------------------------------------------

void ZelPLMBaseLifeCycleCmdController::OnSelectionMessage(const ZelUnicodeString& name,
                                                          const ZelUnicodeString& payload) {
  JSON::JIStream stream;
  (void)stream.Parse(payload, true);
  JSON::JIStreamList entries;
  (void)stream.ReadObjects("objects_name", entries);
  ZelListValZelUnicodeString identifiers;
  for (const JSON::JIStream& entry : entries) {
    bool sessionObject = false;
    (void)entry.ReadBoolean("session_object", sessionObject);
    if (sessionObject) continue;
    ZelUnicodeString id;
    (void)entry.ReadString("id", id);
    identifiers.Append(id);
  }

  const bool dotted = name == "onActionClickDotted" || name == "onActionClickDottedNoCSO";
  ZelListValZelBaseUnknown_var objects;
  if (!identifiers.IsEmpty()) {
    ZelListValZelPLMID plmids;
    (void)PLMIDCompletion(identifiers, plmids);
    ZelListPtrZelIQDMNavObjAttrRead queryObjects;
    if (plmids.Size() != identifiers.Size()) {
      Check_TRUE_Failed__("iListOfObjectIDs.Size() == iListOfPLMID.Size()", __FILE__, __LINE__);
    } else {
      for (const ZelPLMID& plmid : plmids) {
        ZelIQDMNavObjAttrRead_var queryObject;
        if (SUCCEEDED(ZelQDMNavQueryServices::CreateEmptyQueryObj(plmid, queryObject.Put())) && queryObject)
          queryObjects.Append(queryObject);
      }
      (void)ZelQDMNavSearchServices::UpdateMissingAttributesForFTS(queryObjects, ZelListValZelString(), 0, nullptr);
    }
    for (ZelIQDMNavObjAttrRead* queryObject : queryObjects)
      objects.Append(ZelBaseUnknown_var(queryObject));
    if (dotted) (void)SendContextMenus(queryObjects);
  }

  if (name == "onActionClickDottedNoCSO") return;
  if (name == "onAddToCSODirect") {
    (void)AddToCurrentSelection(objects);
    return;
  }
  if (objects.IsEmpty()) return;
  _CSOObjects = objects;
  if (objects.Size() == 1) {
    SetCurrentObject(objects[1]);
    NotifToSelector();
  } else {
    NotifMultiToSelector();
  }
}

HRESULT ZelPLMBaseLifeCycleCmdController::AddToCurrentSelection(const ZelListValZelBaseUnknown_var& objects) {
  if (objects.IsEmpty()) return E_FAIL;
  _CSOObjects = objects;
  if (objects.Size() == 1) SetCurrentObject(objects[1]);
  ZelFrmEditor* pEditor = ZelFrmEditor::GetCurrentEditor();
  if (!ZEL_CHECK_POINTER(pEditor)) return E_FAIL;
  ZelCSO* pCSO = pEditor->GetCSO();
  if (!ZEL_CHECK_POINTER(pCSO)) return E_FAIL;
  // Null objects are skipped; the last element actually added ends the batch (flag 1), so
  // the selection's change is notified once, whatever was skipped.
  int last = 0;
  for (int i = 1; i <= objects.Size(); ++i)
    if (objects[i]) last = i;
  for (int i = 1; i <= last; ++i) {
    if (!objects[i]) continue;
    if (ZelPathElement* element = CreatePathElement(objects[i])) pCSO->AddElement(element, i == last ? 1 : 0);
  }
  return S_OK;
}

void ZelPLMBaseLifeCycleCmdController::OnCtxMenuClick(const ZelUnicodeString& payload) {
  JSON::JIStream stream;
  (void)stream.Parse(payload, true);
  ZelPLMBaseLifeCycleCmdNotif_var notification = ZelNew<ZelPLMBaseLifeCycleCmdNotif>();
  (void)stream.ReadString("action", notification->_Action);
  (void)stream.ReadStrings("objectIds", notification->_ObjectIds);
  JSON::JIStreamList args;
  (void)stream.ReadObjects("Args", args);
  for (const JSON::JIStream& arg : args) {
    ZelUnicodeString argName, argValue;
    (void)arg.ReadString("Name", argName);
    (void)arg.ReadString("Value", argValue);
    notification->_ArgNames.Append(argName);
    notification->_ArgValues.Append(argValue);
  }
  (void)SendNotification(this, notification);
}

void ZelPLMBaseLifeCycleCmdController::OnDispatchWinAction(const ZelUnicodeString& payload) {
  ZelTrace("ReceiveNotification dispatchWinAction************************\n");
  ZelPLMBaseLifeCycleCmdActionNotif_var notification = ZelNew<ZelPLMBaseLifeCycleCmdActionNotif>();
  notification->_ComponentName = _PanelKey;
  notification->_Request = payload;
  (void)SendNotification(this, notification);
}

// ---------------------------------------------------------------------------------------------
// Notifications
// ---------------------------------------------------------------------------------------------

ZelNotifPropagationMode ZelPLMBaseLifeCycleCmdController::AnalyseNotification(ZelCommand* /*sender*/,
                                                                             ZelNotification* notification) {
  if (!notification) return ZelNotifDontPropagate;
  const ZelPLMBaseLifeCycleCmdController_var self(this);
  const ZelMetaClass* meta = notification->GetMetaObject();
  if (meta && meta->IsAKindOf(ZelPLMBaseLifeCycleCmdNotif::ClassMetaObject())) {
    RunCommandRequest(notification);
    return ZelNotifDontPropagate;
  }
  if (meta && meta->IsAKindOf(ZelPLMBaseLifeCycleCmdActionNotif::ClassMetaObject())) {
    RunActionRequest(notification);
    return ZelNotifDontPropagate;
  }
  return ZelNotifPropagate;
}

void ZelPLMBaseLifeCycleCmdController::RunCommandRequest(ZelNotification* notification) {
  auto* request = dynamic_cast<ZelPLMBaseLifeCycleCmdNotif*>(notification);
  if (!request) return;
  ZelCommandHeader* header = ZelCommandHeader::GetHeaderFromList(request->_Action.ToZelString(), 0);
  if (!header) return;
  // Running whichever header the page names is the feature: the page offers the host's own
  // context-menu commands.
  (void)header->StopCommand();
  ZelAfrCommandHeaderArgs_var args(header->GetArgs());
  if (!args) return;
  if (request->_ObjectIds.Size() >= 2) {
    for (int i = 1; i <= request->_ObjectIds.Size(); ++i) {
      const std::string argName = "physicalId" + std::to_string(i);
      (void)args->Set(ZelString(argName), ZelBoxingOfZelUnicodeString::Box(request->_ObjectIds[i]), 0);
    }
  }
  if (!request->_ArgNames.IsEmpty() && request->_ArgNames.Size() == request->_ArgValues.Size()) {
    for (int i = 1; i <= request->_ArgNames.Size(); ++i)
      (void)args->Set(request->_ArgNames[i].ToZelString(),
                      ZelBoxingOfZelUnicodeString::Box(request->_ArgValues[i]), 0);
  }
  (void)header->StartCommand();
  (void)args->RemoveAll();
}

void ZelPLMBaseLifeCycleCmdController::RunActionRequest(ZelNotification* notification) {
  auto* request = dynamic_cast<ZelPLMBaseLifeCycleCmdActionNotif*>(notification);
  if (!request) return;
  ZelICAfrComponent_var component;
  (void)ZelCAfrComponentServices::ZelCAfrGetComponent(request->_ComponentName, component.Put());
  JSON::JIStream stream;
  (void)stream.Parse(request->_Request, true);
  if (!component) return;
  if (!stream.Exist("action") || stream.IsNullValue("action")) return;
  ZelUnicodeString actionName, onDone;
  (void)stream.ReadString("action", actionName);
  JSON::JIStream data;
  (void)stream.ReadObject("data", data);
  if (stream.Exist("onDone") && !stream.IsNullValue("onDone")) (void)stream.ReadString("onDone", onDone);
  ZelTrace("WebToWinAction action to call: %s\n", actionName.ConvertToChar());

  // An action may close the panel and so change or empty _Actions while it runs: walk a
  // copy of counted handles.
  const ZelListValZelBaseUnknown_var actions = _Actions;
  for (const ZelBaseUnknown_var& entry : actions) {
    ZelIImmWebToWinAction_var action = ZelQueryInterface<ZelIImmWebToWinAction>(entry);
    if (!action) continue;
    ZelUnicodeString name;
    (void)action->GetActionName(name);
    if (!(name == actionName)) continue;
    ZelTrace("WebToWinAction beeing called for %s\n", actionName.ConvertToChar());
    ZelTraceFlush();
    (void)action->ExecuteAction(component, data);
  }
  if (onDone.IsEmpty()) return;
  ZelTrace("WebToWinAction call back %s\n", onDone.ConvertToChar());
  ZelTraceFlush();
  // The page's completion name is placed inside a string literal: escaped, it arrives as the
  // same text and runs nothing.
  (void)RunJavaScript(ZelUnicodeString("dispatchWebAction(\"") + EscapeForJavaScript(onDone) + "\");");
}

// ---------------------------------------------------------------------------------------------
// Host-to-page calls
// ---------------------------------------------------------------------------------------------

int ZelPLMBaseLifeCycleCmdController::RunJavaScript(ZelUnicodeString script) {
  ZelICAfrComponent_var component;
  if (FAILED(ZelCAfrComponentServices::ZelCAfrGetComponent(_PanelKey, component.Put())) || !component) return 0;
  ZelListPtrZelICAfrComponentElement elements;
  (void)component->GetElements(elements);
  for (ZelICAfrComponentElement* element : elements) {
    ZelICAfrUrlViewer_var viewer = ZelQueryInterface<ZelICAfrUrlViewer>(element);
    if (!viewer) continue;
    (void)viewer->ExecuteScript(script);
    script = ZelUnicodeString();
    (void)viewer->ExecuteScript(script);
    break;
  }
  return 0;
}

namespace {

// The hexadecimal text of the physical id of a simple PLMID.
HRESULT PhysicalIdTextOf(const ZelPLMID& plmid, ZelUnicodeString& text) {
  HRESULT rc = E_FAIL;
  int isSimple = 0;
  ZelPLMID_Simple simple;
  if (FAILED(plmid.IsSimple(isSimple, simple)) || isSimple != 1) return rc;
  ZelPLMID_Any physicalId;
  if (FAILED(simple.GetPhysicalId(physicalId))) return rc;
  ZelDbBinary uuid(0);
  rc = physicalId.GetZelUuid(uuid);
  if (SUCCEEDED(rc)) text = uuid.GetHexaValue();
  return rc;
}

// The PLMID of a component and its physical id's text, from one identificator.
HRESULT PLMIDAndPhysicalIdText(ZelIPLMComponent* object, ZelPLMID& plmid, ZelUnicodeString& text) {
  if (!object) return E_FAIL;
  const ZelPLMExtendedNavigationUnlocker unlocker;
  ZelIAdpPLMIdentificator_var identificator;
  if (FAILED(ZelQDMNavPLMServices::GetAdpID(object, identificator.Put())) || !identificator) return E_FAIL;
  if (FAILED(ZelPLMID::GetPLMIDFromAdpIdentificator(identificator, plmid))) return E_FAIL;
  return PhysicalIdTextOf(plmid, text);
}

}  // namespace

int ZelPLMBaseLifeCycleCmdController::GetPhysicalIdText(ZelIPLMComponent_var object, ZelUnicodeString& text) {
  ZelPLMID plmid;
  return PLMIDAndPhysicalIdText(object, plmid, text);
}

int ZelPLMBaseLifeCycleCmdController::InitMap() {
  ZelUnicodeString serverUrl, tenant;
  (void)GetLaunchParameters(serverUrl, tenant);
  // The server URL comes from the command line: escaped, a quote in it cannot end the
  // literal and run the rest as code.
  (void)RunJavaScript(ZelUnicodeString("InitMap('") + EscapeForJavaScript(serverUrl) + "');");
  return 0;
}

namespace {

ZelUnicodeString AliasOf(ZelBaseUnknown* object) {
  ZelIAlias_var alias = ZelQueryInterface<ZelIAlias>(object);
  return alias ? alias->GetAlias() : ZelUnicodeString();
}

// The per-object attributes of an object literal: ",'KEY':'VALUE'" for each entry; keys and
// values both escaped (a key is page data too). A value that is not a text is sent as ''.
void AppendDataText(std::string& text, const ZelOmxAny& data) {
  if (!data.IsMap()) return;
  for (int i = 1; i <= data.Size(); ++i) {
    text += "','";
    AppendEscapedForJavaScript(text, data.GetKeyAt(i).Utf8());
    text += "':'";
    const ZelOmxAny& value = data.GetValueAt(i);
    if (value.IsString()) AppendEscapedForJavaScript(text, value.GetString().Utf8());
  }
}

ZelUnicodeString DataText(const ZelOmxAny& data) {
  std::string text;
  AppendDataText(text, data);
  return ZelUnicodeString(std::string_view(text));
}

// The panel's title without the suffix that a previous send added.
ZelUnicodeString TitleStem(ZelICAfrComponent* component) {
  ZelUnicodeString title;
  (void)component->GetTitle(title);
  const int cut = title.SearchSubString(ZelUnicodeString(" - "));
  return cut >= 0 ? title.SubString(0, cut) : title;
}

}  // namespace

int ZelPLMBaseLifeCycleCmdController::AddItem(const ZelBaseUnknown_var& object, const ZelOmxAny& data) {
  const ZelBaseUnknown_var held = object;
  const ZelUnicodeString name = AliasOf(held);
  ZelICAfrComponent_var component;
  if (SUCCEEDED(ZelCAfrComponentServices::ZelCAfrGetComponent(_PanelKey, component.Put())) && component) {
    const ZelUnicodeString stem = TitleStem(component);
    if (!stem.IsEmpty()) (void)component->SetTitle(stem + " - " + name);
  }
  ZelUnicodeString id;
  if (FAILED(GetPhysicalIdText(ZelQueryInterface<ZelIPLMComponent>(held), id))) {
    (void)_sendErrorSel(ZelUnicodeString("Error with physicalId"), 0);
    return 0;
  }
  if (data.IsMap() && data.Size() > 0) {
    (void)RunJavaScript(ZelUnicodeString("addItems([{ physicalId:'") + id + "', name:'" +
                        EscapeForJavaScript(name) + DataText(data) + "'}]);");
  } else {
    (void)RunJavaScript(ZelUnicodeString("addItem('") + id + "', '" + EscapeForJavaScript(name) + "');");
  }
  return 0;
}

namespace {

// The PLMID of a component, or null when it gives none.
ZelPLMID PLMIDOf(ZelIPLMComponent* component) {
  ZelPLMID plmid;
  ZelIAdpPLMIdentificator_var identificator;
  if (component && SUCCEEDED(ZelQDMNavPLMServices::GetAdpID(component, identificator.Put())) && identificator)
    (void)ZelPLMID::GetPLMIDFromAdpIdentificator(identificator, plmid);
  return plmid;
}

}  // namespace

int ZelPLMBaseLifeCycleCmdController::AddItems(ZelListPtrZelIPLMComponent& objects,
                                               ZelOmxOHMap<ZelPLMID, ZelOmxAny>& data) {
  if (objects.Size() == 1) {
    // The object's own entry first; the lone entry of the map only when it has none.
    ZelOmxAny value;
    const ZelPLMID plmid = PLMIDOf(objects[1]);
    if (const ZelOmxAny* own = plmid.IsNull() ? nullptr : data.Find(plmid))
      value = *own;
    else if (data.Size() == 1)
      value = data.begin()->second;
    return AddItem(ZelBaseUnknown_var(objects[1]), value);
  }

  ZelICAfrComponent_var component;
  if (SUCCEEDED(ZelCAfrComponentServices::ZelCAfrGetComponent(_PanelKey, component.Put())) && component) {
    const ZelUnicodeString stem = TitleStem(component);
    if (!stem.IsEmpty()) {
      if (objects.Size() >= 2) {
        const ZelUnicodeString word = ZelMsgCatalog::BuildMessage(
            "ZelPLMBaseLifeCycleCmdManager", "Objects", ZelListValZelUnicodeString(), "Objects");
        (void)component->SetTitle(stem + " - " + std::to_string(objects.Size()).c_str() + " " + word);
      } else {
        (void)component->SetTitle(stem);
      }
    }
  }

  // The whole call is written into one buffer: its size is reserved from the first object's
  // entry, and it becomes a text (one validation) only once it is complete.
  std::string script("addItems([");
  const int count = objects.Size();
  bool reserved = false;
  ZelUnicodeString id;
  for (int i = 1; i <= count; ++i) {
    ZelIPLMComponent* object = objects[i];
    if (!object) continue;
    const ZelUnicodeString name = AliasOf(object);
    ZelPLMID plmid;
    if (FAILED(PLMIDAndPhysicalIdText(object, plmid, id))) continue;
    const ZelOmxAny* value = plmid.IsNull() ? nullptr : data.Find(plmid);
    const std::size_t start = script.size();
    script += "{ physicalId:'";
    script += id.Utf8();
    script += "', name:'";
    AppendEscapedForJavaScript(script, name.Utf8());
    if (value) AppendDataText(script, *value);
    script += "'}";
    if (i != count) script += ",";
    if (!reserved) {
      reserved = true;
      const std::size_t entry = script.size() - start;
      script.reserve(script.size() + (entry + entry / 8) * static_cast<std::size_t>(count - i) + 8);
    }
  }
  script += "]);";
  (void)RunJavaScript(ZelUnicodeString(std::string_view(script)));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Context menus
// ---------------------------------------------------------------------------------------------
namespace {

// The module's constant texts of the menu documents, made once at load.
struct MenuTexts {
  const ZelUnicodeString _Success{"success"};
  const ZelUnicodeString _Empty{""};
  const ZelUnicodeString _SourceJs{"KVX/ResultWebInWin/ResultWebInWinAction"};
  // The keys, and the values that never change: a menu of a thousand objects sets them tens
  // of thousands of times, and a copy of a value shares its text instead of making one.
  const ZelUnicodeString _Title{"title"}, _MultiSel{"multisel"}, _SourceJsKey{"sourcejs"}, _Id{"id"},
      _Accelerator{"accelerator"}, _Image{"image"}, _AvailabilityMode{"availabilityMode"},
      _Disabled{"disabled"}, _Items{"items"};
  const ZelOmxAny _True = ZelOmxAny::CreateBoolean(true);
  const ZelOmxAny _EmptyValue{_Empty};
  const ZelOmxAny _SourceJsValue{_SourceJs};
  // The availability pieces of the five modes, state 1 then state 0.
  const ZelUnicodeString _Availability[5][2] = {{"Normal=YES ", "Normal=NO "},
                                                {"CommandSet=YES ", "CommandSet=NO "},
                                                {"Editability=YES ", "Editability=NO "},
                                                {"SmallScale=YES ", "SmallScale=NO "},
                                                {"LargeScale=YES ", "LargeScale=NO "}};
};
const MenuTexts g_MenuTexts;

ZelUnicodeString ImageNameOf(ZelCommandHeader* header) {
  ZelString image;
  header->GetIconName(image, 0);
  return ZelUnicodeString(image);
}

// The FLAT and the TREE list of one menu, in one walk. FLAT holds the menu's own starters and
// the starters directly in its submenus, in menu order; TREE holds a map per starter and per
// submenu (with its items at every depth). A starter's map is made once and appears in both
// documents: a copy of a value shares its entries.
void AppendMenuLists(ZelCmdContainer* menu, ZelOmxAny& flat, ZelOmxAny& tree) {
  for (ZelCmdAccess* child = menu->GetFirstChild(); child; child = child->GetNext()) {
    ZelOmxAny map = ZelOmxAny::CreateMap();
    if (child->IsAKindOf("ZelCmdContainer")) {
      auto* container = static_cast<ZelCmdContainer*>(child);
      ZelPLMBaseLifeCycleCmdController::ExportContainer(container, map);
      // "items" has one entry per child of the submenu, in order.
      if (const ZelOmxAny* items = map.Find(g_MenuTexts._Items)) {
        int position = 1;
        for (ZelCmdAccess* item = container->GetFirstChild(); item; item = item->GetNext(), ++position)
          if (!item->IsAKindOf("ZelCmdContainer") && item->IsAKindOf("ZelCmdStarter"))
            flat.AppendItem(items->GetValueAt(position));
      }
    } else if (child->IsAKindOf("ZelCmdStarter")) {
      ZelPLMBaseLifeCycleCmdController::ExportStarter(static_cast<ZelCmdStarter*>(child), map);
      flat.AppendItem(map);
    } else {
      continue;
    }
    tree.AppendItem(std::move(map));
  }
}

}  // namespace

int ZelPLMBaseLifeCycleCmdController::GetAvailabilityMode(ZelCommandHeader* header, ZelUnicodeString& text) {
  if (!header) return 0;
  static constexpr int kModes[] = {1, 2, 4, 8, 16};
  for (int i = 0; i < 5; ++i) {
    const int state = header->GetAvailability(kModes[i]);
    if (state == 1)
      text += g_MenuTexts._Availability[i][0];
    else if (state == 0)
      text += g_MenuTexts._Availability[i][1];
  }
  return 0;
}

void ZelPLMBaseLifeCycleCmdController::ExportStarter(ZelCmdStarter* starter, ZelOmxAny& map) {
  if (!starter) return;
  const MenuTexts& t = g_MenuTexts;
  map.SetKey(t._Title, ZelOmxAny(starter->GetTitle()));
  map.SetKey(t._MultiSel, t._True);
  map.SetKey(t._SourceJsKey, t._SourceJsValue);
  ZelCommandHeader* header = starter->GetHeader(true);
  if (!header) return;
  map.SetKey(t._Id, ZelOmxAny(ZelUnicodeString(header->GetID())));
  map.SetKey(t._Accelerator, ZelOmxAny(header->GetAccelerator()));
  map.SetKey(t._Image, ZelOmxAny(ImageNameOf(header)));
  ZelUnicodeString availability;
  (void)GetAvailabilityMode(header, availability);
  map.SetKey(t._AvailabilityMode, ZelOmxAny(std::move(availability)));
  if (header->IsAvailable() == 0) map.SetKey(t._Disabled, t._True);
}

void ZelPLMBaseLifeCycleCmdController::ExportContainer(ZelCmdContainer* container, ZelOmxAny& map) {
  if (!container) return;
  const MenuTexts& t = g_MenuTexts;
  map.SetKey(t._Title, ZelOmxAny(container->GetTitle()));
  map.SetKey(t._Accelerator, t._EmptyValue);
  map.SetKey(t._MultiSel, t._True);
  map.SetKey(t._SourceJsKey, t._SourceJsValue);
  ZelCommandHeader* header = container->GetHeader();
  ZelUnicodeString id = t._Empty, image = t._Empty, availability;
  if (header) {
    id = ZelUnicodeString(header->GetID());
    image = ImageNameOf(header);
    (void)GetAvailabilityMode(header, availability);
  }
  map.SetKey(t._Id, ZelOmxAny(std::move(id)));
  map.SetKey(t._Image, ZelOmxAny(std::move(image)));
  map.SetKey(t._AvailabilityMode, ZelOmxAny(std::move(availability)));
  ZelOmxAny items = ZelOmxAny::CreateSequence();
  for (ZelCmdAccess* child = container->GetFirstChild(); child; child = child->GetNext()) {
    ZelOmxAny item = ZelOmxAny::CreateMap();
    if (child->IsAKindOf("ZelCmdContainer"))
      ExportContainer(static_cast<ZelCmdContainer*>(child), item);
    else if (child->IsAKindOf("ZelCmdStarter"))
      ExportStarter(static_cast<ZelCmdStarter*>(child), item);
    items.AppendItem(std::move(item));
  }
  map.SetKey(g_MenuTexts._Items, std::move(items));
}

int ZelPLMBaseLifeCycleCmdController::SendContextMenus(ZelListPtrZelIQDMNavObjAttrRead& objects) {
  ZelOmxAny flatActions = ZelOmxAny::CreateSequence();
  ZelOmxAny treeActions = ZelOmxAny::CreateSequence();
  for (ZelIQDMNavObjAttrRead* object : objects) {
    if (!object) continue;
    ZelOmxAny flat = ZelOmxAny::CreateMap();
    ZelOmxAny tree = ZelOmxAny::CreateMap();
    ZelVar<ZelCmdContainer> menu;
    if (ZelIContextualMenu_var contextual = ZelQueryInterface<ZelIContextualMenu>(object))
      (void)contextual->GetContextualMenu(menu.Put());
    if (menu) {
      ZelUnicodeString id;
      if (ZelISkarvoBrowserObject_var browser = ZelQueryInterface<ZelISkarvoBrowserObject>(object))
        (void)browser->GetIdentifier(id);
      flat.SetKey("id", ZelOmxAny(id));
      tree.SetKey("id", ZelOmxAny(id));
      ZelOmxAny flatList = ZelOmxAny::CreateSequence();
      ZelOmxAny treeList = ZelOmxAny::CreateSequence();
      AppendMenuLists(menu, flatList, treeList);
      flat.SetKey("actions", std::move(flatList));
      tree.SetKey("actions", std::move(treeList));
    }
    flatActions.AppendItem(std::move(flat));
    treeActions.AppendItem(std::move(tree));
  }
  ZelOmxAny flatDocument = ZelOmxAny::CreateMap();
  flatDocument.SetKey("status", ZelOmxAny(g_MenuTexts._Success));
  flatDocument.SetKey("actions", std::move(flatActions));
  ZelOmxAny treeDocument = ZelOmxAny::CreateMap();
  treeDocument.SetKey("status", ZelOmxAny(g_MenuTexts._Success));
  treeDocument.SetKey("actions", std::move(treeActions));
  // The JSON writer escapes every text, U+2028 and U+2029 included, so each document is a
  // valid JavaScript expression whatever the menus' titles hold.
  ZelOmxTextStream flatText(ZelOmxTextStream::JSON), treeText(ZelOmxTextStream::JSON);
  flatText << flatDocument;
  treeText << treeDocument;
  // Assembled in one buffer of the final size: the documents may be megabytes long.
  const std::string& flatJson = flatText.GetText();
  const std::string& treeJson = treeText.GetText();
  std::string script;
  script.reserve(flatJson.size() + treeJson.size() + 16);
  script.append("SetCtxMenu(").append(flatJson).append(",").append(treeJson).append(");");
  (void)RunJavaScript(ZelUnicodeString(std::string_view(script)));
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Selection check
// ---------------------------------------------------------------------------------------------
namespace {

ZelUnicodeString CatalogText(const char* catalog, const char* key, const char* defaultText) {
  return ZelMsgCatalog::BuildMessage(catalog, key, ZelListValZelUnicodeString(), defaultText);
}

}  // namespace

HRESULT ZelPLMBaseLifeCycleCmdController::GetTargetComponent(ZelBaseUnknown* object,
                                                             ZelIPLMComponent_var& component) {
  component = nullptr;
  if (!object) return E_FAIL;
  HRESULT rc = E_FAIL;
  auto componentOf = [&rc](ZelBaseUnknown* of) {
    ZelIPLMComponent_var answer;
    ZelBaseUnknown* raw = nullptr;
    (void)ZelIPLMComponent::MetaObject();
    rc = of ? of->QueryInterface(ZelIPLMComponent::ClassId(), &raw) : E_FAIL;
    ZelBaseUnknown_var held = ZelBaseUnknown_var::Adopt(raw);
    return ZelIPLMComponent_var(dynamic_cast<ZelIPLMComponent*>(raw));
  };
  if (ZelIImmOccurrenceNavigate_var occurrence = ZelQueryInterface<ZelIImmOccurrenceNavigate>(object)) {
    ZelBaseUnknown_var navigated;
    if (SUCCEEDED(occurrence->GetNavigatedObject(navigated.Put())) && navigated)
      component = componentOf(navigated);
  }
  if (!component) {
    if (ZelIPLMNavReference_var reference = ZelQueryInterface<ZelIPLMNavReference>(object))
      component = componentOf(reference);
  }
  if (!component) {
    if (ZelIPLMNavInstance_var instance = ZelQueryInterface<ZelIPLMNavInstance>(object)) {
      ZelIPLMNavReference_var reference;
      const HRESULT referenceRc = instance->GetReferenceInstanceOf(reference.Put());
      if (SUCCEEDED(referenceRc) && reference)
        component = componentOf(reference);
      else if (referenceRc == E_INVALIDARG)
        component = componentOf(instance);
    }
  }
  if (!component) component = componentOf(object);
  return rc;
}

void ZelPLMBaseLifeCycleCmdController::CheckAndSendSelection() {
  // A box shown below waits for the user, meanwhile the panel may be deleted.
  const ZelPLMBaseLifeCycleCmdController_var self(this);
  const ZelVar<ZelIPLMUpdateSessionAfterShortTransaction> updater = _SessionUpdater;

  if (updater && !_SessionUpdateDone) {
    ZelIPLMResolutionSpace_var space;
    (void)ZelPLMSpaceServices::GetResolutionSpace(0, ZelString(ZelPLMSpaceServices::Space3D), space.Put());
    (void)updater->SetResolutionSpace(space);
  }

  auto closeUpdater = [this, &updater] {
    if (updater && !_SessionUpdateDone) {
      (void)updater->End();
      _SessionUpdateDone = true;
    }
  };

  if (!_Selection.IsEmpty()) {
    if (_SendSelectionPending) {
      _SendSelectionPending = false;
      ZelListPtrZelIPLMComponent components;
      for (const ZelBaseUnknown_var& object : _Selection)
        if (ZelIPLMComponent_var component = ZelQueryInterface<ZelIPLMComponent>(object))
          components.Append(component);
      if (!components.IsEmpty()) {
        ZelOmxOHMap<ZelPLMID, ZelOmxAny> data = _SelectionData;
        (void)AddItems(components, data);
      }
    }
    closeUpdater();
    return;
  }

  ZelFrmEditor* editor = ZelFrmEditor::GetCurrentEditor();
  ZelCSO_var cso = editor ? editor->GetCSO() : nullptr;
  if (!cso) {
    closeUpdater();
    return;
  }
  ZelListPtrZelIPLMComponent valid;
  const int size = cso->GetSize();
  if (size == 0) {
    (void)_sendErrorSel(CatalogText("ZelPLMBaseLifeCycleCmdManager", "NoSelection", "No Selection"), 0);
  } else if (!_MultiSelection && size > 1) {
    (void)_sendErrorSel(CatalogText("ZelPLMBaseLifeCycleCmdManager", "MultiSelection", "Multiple Selection"), 0);
  } else {
    ZelListPtrZelIPLMComponent selected;
    for (int i = 1; i <= size; ++i) {
      ZelPathElement_var element(cso->GetElement(i));
      if (!element) continue;
      ZelBaseUnknown_var shown;
      ZelBaseUnknown_var second;
      (void)ZelPLMFrameServices::GetObjectToDisplay(element, shown.Put(), second.Put());
      if (ZelIPLMComponent_var component = ZelQueryInterface<ZelIPLMComponent>(shown))
        selected.Append(component);
    }

    ZelListPtrZelIPLMComponent targets;
    HRESULT rc = E_NOTIMPL;
    if (_Command) {
      rc = _Command->ManageSelectionOnCSO(selected, targets);
      if (FAILED(rc)) targets.RemoveAll();
    }
    if (rc == E_NOTIMPL) {
      for (ZelIPLMComponent* component : selected) {
        ZelIPLMComponent_var target;
        (void)GetTargetComponent(component, target);
        targets.Append(target);
      }
    }

    for (ZelIPLMComponent* target : targets) {
      if (!target) {
        (void)_sendErrorSel(CatalogText("ZelPLMBaseLifeCycleCmdManager", "InvalidSelection", "Invalid Selection"), 0);
        break;
      }
      if (_Operation != 12) {
        int supported = 0;
        const HRESULT supportRc = ZelCkePLMObjectOperationsServices::SupportsOperation(
            ZelQueryInterface<ZelICkeObject>(target), _Operation, supported);
        if (FAILED(supportRc) || supported != 1) {
          (void)_sendErrorSel(size == 1 ? CatalogText("ZelPLMBaseLifeCycleCmdManager",
                                                      "InvalidSelectionSupportsOperationMonosel",
                                                      "Invalid Selection")
                                        : CatalogText("ZelPLMBaseLifeCycleCmdManager",
                                                      "InvalidSelectionSupportsOperationMultisel",
                                                      "Invalid Selection"),
                              0);
          break;
        }
      }
      valid.Append(target);
    }

    // Deleted objects: record each valid object, then ask the server which still exist.
    ZelListPtrZelIAdpPLMIdentificator identificators;
    for (ZelIPLMComponent* component : valid) {
      ZelIAdpPLMIdentificator_var identificator;
      (void)component->GetAdpID(identificator.Put());
      ZelPLMID plmid;
      (void)ZelPLMID::GetPLMIDFromAdpIdentificator(identificator, plmid);
      if (updater) (void)updater->RecordWithCEStamp(plmid, ZelPLMCEStamp());
      identificators.Append(identificator);
    }
    ZelListValZelUnicodeString deleted;
    ZelIAdpErrorMonitor_var monitor;
    if (ZelAdpErrorMonitorFactory::CreateErrorMonitor(ZelUuid(), monitor.Put()) == 0 && monitor) {
      ZelAdpComponentQuery query(monitor);
      ZelAdpComponentsInfos infos;
      // A query that failed answered nothing about any object: that is no proof that they
      // were deleted, so the objects are kept (as when no monitor can be had).
      const HRESULT queryRc = query.GetMaskValuesFromList(identificators, 2, infos);
      if (SUCCEEDED(queryRc) && infos.Size() < identificators.Size()) {
        const ZelUnicodeString deletedText = CatalogText("ZelPLMCommandBehaviourError", "DeletedObject", "");
        // One pass that keeps, in order, the components still on the server: removing each
        // deleted one from the list would move all the others every time.
        ZelListPtrZelIPLMComponent kept;
        kept.Reserve(valid.Size());
        for (int i = 1; i <= identificators.Size(); ++i) {
          int mask = 0;
          if (SUCCEEDED(infos.GetInfos(identificators[i], mask))) {
            kept.Append(valid[i]);
            continue;
          }
          const ZelUnicodeString alias = AliasOf(valid[i]);
          if (!alias.IsEmpty()) deleted.Append(alias + deletedText);
        }
        valid = std::move(kept);
      }
    }
    if (!deleted.IsEmpty()) {
      ZelUnicodeString text;
      for (int i = 1; i <= deleted.Size(); ++i) {
        if (i != 1) text += "\n======================================\n";
        text += deleted[i];
      }
      (void)_sendErrorSel(text, 0);
    }
  }

  ZelOmxOHMap<ZelPLMID, ZelOmxAny> noData;
  (void)AddItems(valid, noData);
  closeUpdater();
}

// ---------------------------------------------------------------------------------------------
// Server base
// ---------------------------------------------------------------------------------------------

int ZelPLMBaseLifeCycleCmdController::GetServerUrl(ZelUnicodeString& url) {
  url = ZelUnicodeString();
  HRESULT rc = E_FAIL;
  ZelIPLMCompConnectionService_var service;
  if (FAILED(ZelPLMComponentServices::GetConnectionService(service.Put())) || !service) return rc;
  ZelListPtrZelIPLMConnection connections;
  if (FAILED(service->GetConnections(ZelPLMRepositoryName(), connections))) return rc;
  ZelIPLMConnection_var chosen;
  for (ZelIPLMConnection* connection : connections) {
    if (!connection) continue;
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
