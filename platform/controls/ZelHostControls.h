// The host controls: what tests and the simulator use to play the user and the environment
// of the host. A module never sees this header (it builds against the host contract alone);
// the stand-in implements it.
//
// Installation. Where the host serves its local pages from and reads its resources (component
// descriptions, message catalogs in the folder "msgcatalog"). Set by the program that runs the
// host (the simulator, a test program) before it starts; unlike everything else here it stands
// across ZelResetPlatform, as an installation does not change between sessions. Empty at the
// start: path-only URLs then resolve to nothing, the PLM servers of a loaded world serve no
// page, and only the descriptions registered in memory or found in added folders are found.
//
// The user. Message boxes take the oldest queued answer, else the provider's, else
// ZelDlgNotify::kDefaultAnswer (ZelDlgNotify.h). The user closes a panel with the host's own
// close button (its controller receives "PanelClosed" now), or chooses objects for the most
// recently armed component agent (ZelStateCommand.h).
//
// Presence. The host may lack its frame, layout, main window, document window, editor,
// current selection, session, the session's refresh events or its recorder; getters of the
// contract then answer null (or no interface).
//
// Environment. Variable overrides (never the real process environment), process arguments,
// the A2X runtime, the recorder's capture and replay, session refreshes, component
// descriptions and catalog texts.
//
// Observation. Traces as they are written, failed checks as they are reported; the journal of
// every observable effect is ZelHostJournal.h.
//
// Everything here except the installation returns to its start at ZelResetPlatform.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ZelBaseUnknown.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"
#include "ZelStatus.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZelPLMComponentAgent;
class ZelSO;

// --- Installation --------------------------------------------------------------------------
struct ZEL_PLATFORM_API ZelHostInstallation {
  std::string webRoot;         // local pages, and the pages of the PLM servers a world names
  std::string resourceFolder;  // component descriptions; catalogs in its "msgcatalog"
};
ZEL_PLATFORM_API void ZelSetHostInstallation(ZelHostInstallation installation);
ZEL_PLATFORM_API const ZelHostInstallation& ZelGetHostInstallation();

// --- The user ------------------------------------------------------------------------------
// A box as the user sees it when asked for an answer.
struct ZEL_PLATFORM_API ZelShownBox {
  ZelString name;
  int style;
  ZelUnicodeString title;
  ZelUnicodeString text;
};
using ZelBoxAnswerProvider = std::function<int(const ZelShownBox& box)>;
ZEL_PLATFORM_API void ZelQueueBoxAnswer(int answer);
ZEL_PLATFORM_API void ZelClearBoxAnswers();
ZEL_PLATFORM_API int ZelPendingBoxAnswers();
ZEL_PLATFORM_API void ZelSetBoxAnswerProvider(ZelBoxAnswerProvider provider);

// The user closes the panel with the host's own close button: the texts its page posted that
// wait for the host are delivered first, in order, then its controller receives "PanelClosed".
// E_FAIL when no component has that name.
ZEL_PLATFORM_API HRESULT ZelUserClosesPanel(const ZelString& componentName);

// Told of each component that ZelCAfrDeleteComponent is about to take down, while its pages
// are still there (the simulator takes its pictures then). One observer; an empty function
// removes it. ZelResetPlatform keeps it and tells it nothing.
class ZelICAfrComponent;
using ZelComponentDeletionObserver = std::function<void(const ZelString& name, ZelICAfrComponent& component)>;
ZEL_PLATFORM_API void ZelSetComponentDeletionObserver(ZelComponentDeletionObserver observer);

// The user's choice: values the most recently armed component agent with one path element
// per non-null object. E_FAIL when no component agent is waiting, S_FALSE for an empty choice.
ZEL_PLATFORM_API HRESULT ZelPlayUserSelection(const ZelListValZelBaseUnknown_var& objects);
// The same with prepared path elements.
ZEL_PLATFORM_API HRESULT ZelPlayUserSelection(const ZelSO& values);
// The component agent that ZelPlayUserSelection would value, null when none is waiting.
ZEL_PLATFORM_API ZelPLMComponentAgent* ZelGetWaitingAgent();
// The user confirms an empty choice: the waiting agent is valued with no object at all.
// E_FAIL when no component agent is waiting.
ZEL_PLATFORM_API HRESULT ZelPlayEmptyUserSelection();
// Whether an agent armed while the current selection holds objects takes them as its first
// value (true at the start, as the host does); false: it waits for the user's choice.
ZEL_PLATFORM_API void ZelSetAgentTakesCurrentSelection(bool takes);

// --- Presence ------------------------------------------------------------------------------
ZEL_PLATFORM_API void ZelSetFramePresent(bool present);
ZEL_PLATFORM_API void ZelSetLayoutPresent(bool present);
// The frame's main window and document window (no effect while the frame is absent).
ZEL_PLATFORM_API void ZelSetMainWindowPresent(bool present);
ZEL_PLATFORM_API void ZelSetApplicationDocumentPresent(bool present);
ZEL_PLATFORM_API void ZelSetEditorPresent(bool present);
// The editor's current selection (no effect while the editor is absent).
ZEL_PLATFORM_API void ZelSetCSOPresent(bool present);
ZEL_PLATFORM_API void ZelSetSessionPresent(bool present);
// Whether the session answers ZelIRefreshEvents (no effect while the session is absent).
ZEL_PLATFORM_API void ZelSetRefreshEventsOffered(bool offered);
ZEL_PLATFORM_API void ZelSetRecorderPresent(bool present);
// The name of the current workbench ("PLMWorkbench" at the start; no effect while the frame
// is absent).
ZEL_PLATFORM_API void ZelSetWorkbenchName(const ZelString& name);

// --- Environment ---------------------------------------------------------------------------
// Variable overrides: define a variable, or make it undefined; ZelClearEnvOverrides lets the
// real environment show through again.
ZEL_PLATFORM_API void ZelSetEnv(const char* name, const char* value);
ZEL_PLATFORM_API void ZelUnsetEnv(const char* name);
ZEL_PLATFORM_API void ZelClearEnvOverrides();
// The arguments the host was started with (NRVSysTSGetArg finds them).
ZEL_PLATFORM_API void ZelSetProcessArguments(std::vector<std::string> arguments);
ZEL_PLATFORM_API void ZelSetProcessArguments(int argc, const char* const* argv);
ZEL_PLATFORM_API void ZelSetA2X(int value);
// The main recorder's capture and replay (no effect while the recorder is absent).
ZEL_PLATFORM_API void ZelSetRecorderCapture(bool capture);
ZEL_PLATFORM_API void ZelSetRecorderReplay(bool replay);
// The host refreshes its session (ZelSession.h): nothing while the session is absent.
ZEL_PLATFORM_API void ZelRaiseSessionRefresh();

// Deliveries to a panel. The host raises an event of a panel's web component, with these
// items, to its controller now (what a page text, a navigation or another event of the
// component comes as). E_FAIL when no component has that name.
ZEL_PLATFORM_API HRESULT ZelRaisePanelEvent(const ZelString& componentName, const ZelString& eventId,
                                            ZelListValZelBaseUnknown_var items);
// Whether pages announce themselves (true at the start); false: the first "pageLoaded" a page
// posts after each navigation is not delivered, as from a page that does not announce itself.
ZEL_PLATFORM_API void ZelSetPageAnnounces(bool announces);
// Whether each host call into a page (`name(arguments)`) is also journaled as "page.call"
// with the arguments the page function receives, read in the page (false at the start).
ZEL_PLATFORM_API void ZelSetPageCallsObserved(bool observed);

// Component descriptions held in memory, found before any folder's file of the same name.
ZEL_PLATFORM_API void ZelRegisterComponentDescription(const ZelString& fileName, const std::string& text);
// A resource folder searched before the installation's (the latest added first).
ZEL_PLATFORM_API void ZelAddResourceFolder(const std::string& folder);
// The names of the web components registered now, in name order.
ZEL_PLATFORM_API ZelListValZelString ZelGetComponentNames();
// A catalog text that stands for (catalog, key) until the next reset.
ZEL_PLATFORM_API void ZelSetCatalogText(const ZelString& catalog, const ZelString& key,
                                        const ZelUnicodeString& text);
// The resource directory of the catalogs (its "msgcatalog" folder); empty: back to the
// variable ZEL_RESOURCE_PATH, else the installation's. Files already read are read again.
ZEL_PLATFORM_API void ZelSetCatalogResourcePath(const ZelString& directory);
// The folder the catalog files are read from now ("" when there is none).
ZEL_PLATFORM_API ZelString ZelGetCatalogDirectory();

// --- Observation ---------------------------------------------------------------------------
// Receives each formatted trace text as it is written. Null removes the observer.
using ZelTraceObserver = std::function<void(const std::string& text)>;
ZEL_PLATFORM_API void ZelSetTraceObserver(ZelTraceObserver observer);
// Whether traces are also written to standard output (on by default).
ZEL_PLATFORM_API void ZelSetTraceEcho(bool echo);
ZEL_PLATFORM_API bool ZelGetTraceEcho();

// The failed checks reported since the last reset, in order (ZelCheck.h).
struct ZEL_PLATFORM_API ZelCheckReport {
  std::string kind;  // "check", "pointer" or "assertion"
  std::string expression;
  std::string file;
  int line = 0;
};
ZEL_PLATFORM_API std::vector<ZelCheckReport> ZelCheckReports();
ZEL_PLATFORM_API void ZelClearCheckReports();
