// One loaded page of a URL viewer, behind one interface for every engine (ZelWebEngine.h):
// the host's embedded Duktape engine (ZelEmbeddedWebPage.cpp: one page = one Duktape heap with a small
// browser-like environment) or Chromium (ZelChromiumPage.cpp). The viewer does not know which
// one runs its page. Private to the platform: nothing outside platform/standin includes an engine.
//
// Every engine keeps the same outcomes: a script's value as text or its error as text,
// posted texts handed to the host in order, the page's timers and clock on the host's virtual
// clock. Only the panel's own page is heard: a posted text reaches the host only when it
// comes from the page's top document and that document's origin is the origin of the URL the
// page was made for (Posted below); anything else is refused and reported with its origin.
//
// Embedded engine: every entry into the engine runs under a protected call, so no engine
// error ever unwinds through C++ frames; each entry gets a fresh execution budget, which the
// work of the engine's built-ins draws on as well as its bytecode, and the heap a memory cap
// (ZelWebServer.h), so a runaway or memory-hungry script ends in an error, not a hang.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZelStatus.h"
#include "ZelWebDocument.h"

// What the page asks of its viewer.
class ZelWebPageHost {
 public:
  virtual ~ZelWebPageHost() = default;
  // A text the page posted with zelHost.postMessage (UTF-8).
  virtual void PagePosted(std::string text) = 0;
  virtual void PageConsole(const std::string& level, std::string text) = 0;
  // An error the page did not catch (a timer, a listener, a script of the document).
  virtual void PageError(std::string text) = 0;
  // Runs `fire` once the virtual clock has moved by delayMs; answers an id for CancelTimer.
  virtual std::uint64_t PageSetTimer(std::int64_t delayMs, std::function<void()> fire) = 0;
  virtual void PageCancelTimer(std::uint64_t id) = 0;
  // A posted text that was not heard: it came from another document than the page's own top
  // document of the expected origin. `origin` is the sender's ("null" when it has none).
  virtual void PageRefused(const std::string& origin, bool topDocument, const std::string& text) {
    (void)origin, (void)topDocument, (void)text;
  }
  // Console lines and errors with the script, line and column (both from 1) they come from,
  // when the engine knows them (an empty url when it does not).
  virtual void PageConsoleAt(const std::string& level, std::string text, const std::string& url, int line, int column) {
    (void)url, (void)line, (void)column;
    PageConsole(level, std::move(text));
  }
  virtual void PageErrorAt(std::string text, const std::string& url, int line, int column) {
    (void)url, (void)line, (void)column;
    PageError(std::move(text));
  }
  // A dialog the page opened (`kind`: alert, confirm, prompt, beforeunload, print), already
  // answered: `answer` is the value text of what the page got back ("undefined" for alert and
  // print, "true" or "false" for confirm and beforeunload (true: the page is left), the
  // prompt's text, or "null" for a prompt cancelled).
  virtual void PageDialog(const std::string& kind, const std::string& message, const std::string& answer) {
    (void)kind, (void)message, (void)answer;
  }
  // The page tried to open another window (window.open, a link or form to a new window): it
  // was refused, nothing was loaded. `url` as the page gave it.
  virtual void PagePopup(const std::string& url) { (void)url; }
  // The person's own action on the page (ZelWebSetUserActionCapture), as the page saw it.
  virtual void PageUserAction(const ZelWebUserAction& action) { (void)action; }
};

// The host's answer to one dialog: accepted or not, and the text of an accepted prompt.
struct ZelWebDialogAnswer {
  bool accept = true;
  std::string text;
};

// The outcome of one script: its value as text (a string unchanged, "undefined", or the JSON
// text of any other value) or the text of the error it raised.
struct ZelWebScriptOutcome {
  bool ok = false;
  std::string text;
};

// The page's clock and chance, the same in every engine: Date.now() is kZelWebEpochMs plus
// the host's virtual clock, performance.now() the virtual time since the document began, and
// Math.random a xorshift generator that starts from kZelWebRandomSeed in every document.
inline constexpr double kZelWebEpochMs = 1704067200000.0;  // 2024-01-01T00:00:00Z
inline constexpr std::uint32_t kZelWebRandomSeed = 0x2F6B1E4Du;

struct ZelWebPageLocation {
  std::string href, protocol, host, hostname, port, pathname, search, hash, origin;
  static ZelWebPageLocation Parse(const std::string& url);
};

// What the page's HTML file gives: its title and its scripts in document order (the embedded
// engine runs them; a browser reads the document itself).
struct ZelWebDocumentScript {
  bool external = false;
  std::string src;   // external
  std::string code;  // inline
};

struct ZelWebDocument {
  std::string title;
  std::vector<ZelWebDocumentScript> scripts;
  int moduleScripts = 0;  // <script type="module">, not among `scripts`: ES5 cannot run them
};

// The page: public operations, each calling the engine's hook.
class ZelWebPage {
 public:
  using Settle = std::function<void(bool ok, std::string text)>;

  // A page for `url` in the engine the platform is set to (ZelWebEngine.h); null with the
  // reason when the engine cannot start.
  static std::unique_ptr<ZelWebPage> Create(ZelWebPageHost& host, const std::string& url,
                                            const std::string& title, std::string& error);
  // A page in the given engine, whatever the setting.
  static std::unique_ptr<ZelWebPage> CreateEmbedded(ZelWebPageHost& host, const std::string& url,
                                                    const std::string& title, std::string& error);
  static std::unique_ptr<ZelWebPage> CreateChromium(ZelWebPageHost& host, const std::string& url,
                                                    const std::string& title, std::string& error);
  virtual ~ZelWebPage() = default;
  ZelWebPage(const ZelWebPage&) = delete;
  ZelWebPage& operator=(const ZelWebPage&) = delete;

  // Loads the document of the page's URL: its scripts in document order (a script that
  // fails, or a src that cannot be loaded, is a page error and loading goes on), then
  // document.readyState goes to "interactive", DOMContentLoaded listeners run, then
  // "complete", load listeners and window.onload. Returns once the page has loaded (or has
  // been closed meanwhile).
  void Load(const ZelWebDocument& document) { DoLoad(document); }
  // Compiles and runs `code` (UTF-8) as a global script of the top document.
  ZelWebScriptOutcome RunScript(std::string_view code, const std::string& fileName) {
    return DoRunScript(code, fileName);
  }
  // Runs `code`; when its value is a thenable, `settle` is called once the page resolves or
  // rejects it (or never, when the page never answers), otherwise at once.
  void RunDeferred(std::string_view code, Settle settle) { DoRunDeferred(code, std::move(settle)); }

  // Cancels the page's timers and cuts it off from its host, for a page that must outlive
  // its viewer for a moment (unloaded from inside its own code).
  void Close() {
    _Closed = true;
    DoClose();
  }

  // True while the engine is running code (a host call made from inside must not re-enter).
  bool IsRunning() const { return DoIsRunning(); }

  // A picture of the page as its viewer shows it now: S_OK and PNG bytes, width x height
  // pixels; E_NOTIMPL when the engine draws nothing (the embedded engine has no rendering),
  // E_FAIL when the browser cannot give it; both with the reason.
  HRESULT Capture(int width, int height, std::string& png, std::string& error) {
    return DoCapture(width, height, png, error);
  }

  // A person's action on the page's document (ZelWebDocument.h), one try: S_OK done, S_FALSE
  // not yet possible, E_FAIL impossible, E_NOTIMPL no document; `outcome` says which.
  // `before` is called just before the page gets the action (the viewer journals it there).
  HRESULT Act(const ZelWebDocumentAction& action, const std::function<void()>& before, std::string& outcome) {
    return DoAct(action, before, outcome);
  }
  // What the elements a locator finds show now.
  HRESULT Inspect(const ZelWebLocator& locator, ZelWebElementState& state, std::string& problem) {
    return DoInspect(locator, state, problem);
  }

  // The origin of the URL the page was made for: the only one heard.
  const std::string& Origin() const { return _Origin; }
  ZelWebPageHost& Host() { return _Host; }

 protected:
  ZelWebPage(ZelWebPageHost& host, const std::string& url);

  virtual void DoLoad(const ZelWebDocument& document) = 0;
  virtual ZelWebScriptOutcome DoRunScript(std::string_view code, const std::string& fileName) = 0;
  virtual void DoRunDeferred(std::string_view code, Settle settle) = 0;
  virtual void DoClose() = 0;
  virtual bool DoIsRunning() const = 0;
  virtual HRESULT DoCapture(int width, int height, std::string& png, std::string& error) {
    (void)width, (void)height, (void)png;
    error = "the embedded page engine draws no pictures (only the chromium engine does)";
    return E_NOTIMPL;
  }

  virtual HRESULT DoAct(const ZelWebDocumentAction& action, const std::function<void()>& before, std::string& outcome) {
    (void)action, (void)before;
    outcome = kNoDocument;
    return E_NOTIMPL;
  }
  virtual HRESULT DoInspect(const ZelWebLocator& locator, ZelWebElementState& state, std::string& problem) {
    (void)locator, (void)state;
    problem = kNoDocument;
    return E_NOTIMPL;
  }
  static constexpr const char* kNoDocument =
      "the embedded page engine has no document to act on or to read (only the chromium engine has: --engine chromium)";

  // The engine hands every posted text here with the origin of the document that posted it
  // and whether that is the page's top document: the same rule for every engine.
  void Posted(std::string text, const std::string& origin, bool topDocument);
  // The engine hands every dialog here: it is answered as ZelWebDialogAnswers says (the same
  // rule for every engine) and told to the host. `defaultText` is a prompt's default.
  ZelWebDialogAnswer Dialog(const std::string& kind, const std::string& message, const std::string& defaultText);
  // A window the page tried to open, refused.
  void Popup(const std::string& url) {
    if (!_Closed) _Host.PagePopup(url);
  }
  bool IsClosed() const { return _Closed; }

  ZelWebPageHost& _Host;
  std::string _Origin;
  bool _Closed = false;
};

// The scripted person's turn (ZelWebSetScriptedPerson): the next action given to the page of
// the latest viewer with one loaded. Called by the engines' pump.
void ZelWebPersonTakesATurn();

// The body of a resource the page asks for, by URL, from the web roots (ZelWebServer.h):
// false with the reason when the URL resolves to no file or the file cannot be read.
bool ZelWebReadResource(const std::string& url, std::string& body, std::string& reason);
// The Content-Type a file of the web roots is served with, by its extension.
std::string ZelWebContentType(const std::string& url);

// Text conversions between UTF-8 and the engine's internal form (CESU-8: characters outside
// the basic plane as two surrogates), so that "\uD83D\uDE00" and a 4-byte UTF-8 character
// are the same two-unit string for the page. Invalid input becomes U+FFFD.
std::string ZelUtf8ToCesu8(std::string_view utf8);
std::string ZelCesu8ToUtf8(std::string_view cesu8);
