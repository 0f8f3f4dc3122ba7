// One loaded page of a URL viewer: a fresh Duktape heap with the page's small browser-like
// environment (window, location, document, console, timers, zelHost.postMessage).
// Private to the stand-in: nothing outside platform/standin includes Duktape.
//
// Every entry into the engine runs under a protected call, so no engine error ever unwinds
// through C++ frames; each entry gets a fresh execution budget and the heap a memory cap
// (ZelWebServer.h), so a runaway or memory-hungry script ends in an error, not a hang.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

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
};

// The outcome of one script: its value as text (a string unchanged, "undefined", or the JSON
// text of any other value) or the text of the error it raised.
struct ZelWebScriptOutcome {
  bool ok = false;
  std::string text;
};

struct ZelWebPageLocation {
  std::string href, protocol, host, hostname, port, pathname, search, hash, origin;
  static ZelWebPageLocation Parse(const std::string& url);
};

class ZelWebPage {
 public:
  using Settle = std::function<void(bool ok, std::string text)>;

  // A page for `url`; null with the reason when the engine cannot start.
  static std::unique_ptr<ZelWebPage> Create(ZelWebPageHost& host, const std::string& url,
                                            const std::string& title, std::string& error);
  ~ZelWebPage();
  ZelWebPage(const ZelWebPage&) = delete;
  ZelWebPage& operator=(const ZelWebPage&) = delete;

  // Compiles and runs `code` (UTF-8) as a global script.
  ZelWebScriptOutcome RunScript(std::string_view code, const std::string& fileName);
  // Runs `code`; when its value is a thenable, `settle` is called once the page resolves or
  // rejects it (or never, when the page never answers), otherwise at once.
  void RunDeferred(std::string_view code, Settle settle);
  // document.readyState goes to "interactive", DOMContentLoaded listeners run, then
  // "complete", load listeners and window.onload.
  void DispatchLoadEvents();

  // Cancels the page's timers and cuts it off from its host, for a page that must outlive
  // its viewer for a moment (unloaded from inside its own code).
  void Close();

  // True while the engine is running code (a host call made from inside must not re-enter).
  bool IsRunning() const { return _Depth > 0; }

  // Engine-side entries (called from the engine's native functions).
  void OnTimerRequest(std::int64_t id, double delayMs);
  void OnTimerClear(std::int64_t id);
  void OnSettle(int id, bool ok, const char* text, std::size_t length);
  ZelWebPageHost& Host() { return _Host; }

  struct HeapState;

 private:
  explicit ZelWebPage(ZelWebPageHost& host);
  friend struct ZelWebPageEntry;
  void FireTimer(std::int64_t id);

  ZelWebPageHost& _Host;
  std::unique_ptr<HeapState> _Heap;
  int _Depth = 0;
  std::map<std::int64_t, std::uint64_t> _Timers;  // page timer id -> loop timer id
  std::map<int, Settle> _Pending;
  int _NextSettleId = 1;
};

// Text conversions between UTF-8 and the engine's internal form (CESU-8: characters outside
// the basic plane as two surrogates), so that "\uD83D\uDE00" and a 4-byte UTF-8 character
// are the same two-unit string for the page. Invalid input becomes U+FFFD.
std::string ZelUtf8ToCesu8(std::string_view utf8);
std::string ZelCesu8ToUtf8(std::string_view cesu8);
