// The run's Chromium: one headless browser process per host process, driven over its DevTools
// pipe (--remote-debugging-pipe: the browser reads commands on its descriptor 3 and writes
// answers and events on its descriptor 4, one JSON text per NUL-terminated frame). No network
// port, no WebSocket.
//
// The browser starts when the first page needs it, with a fresh temporary profile folder that
// goes with it. It ends with the process (an exit handler, and the kernel's parent-death
// signal should the host die without running it), or when ZelWebShutdownEngines asks.
//
// Every wait on the pipe is bounded by wall time: a browser that does not answer within its
// bound, or whose pipe closes, is taken as failed. It is then killed, every page is told
// (BrowserFailed), and ZelWebEngineFailure says why until ZelResetPlatform; the next page
// starts a new browser.
//
// With ZEL_TRACE_PIPE set, every frame (its first 400 bytes) is written to standard error,
// for whoever debugs a page's conversation with the browser.
//
// Single-threaded, on the host's user-interface thread. Commands are written with RapidJSON,
// answers and events read with simdjson.
#pragma once

#include <simdjson.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ZelChromiumSession {
 public:
  virtual ~ZelChromiumSession() = default;
  // An event of a session attached to this listener (`params` lives for the call only).
  virtual void SessionEvent(const std::string& session, std::string_view method, simdjson::dom::element params) = 0;
  // The browser failed: the session is gone.
  virtual void BrowserFailed(const std::string& why) = 0;
};

class ZelChromiumBrowser {
 public:
  // The answer to one command: ok with the JSON text of its "result", or the error text.
  struct Reply {
    bool ok = false;
    std::string result;
    std::string error;
  };

  // Bounds of the waits, in milliseconds of wall time (ZelWebSetBrowserBounds).
  static int StartMs();
  static int CommandMs();

  // The running browser, started when needed; null with the reason when it cannot start.
  static ZelChromiumBrowser* Get(std::string& error);
  // The executable (ZEL_CHROMIUM, else /usr/lib/chromium/chromium); false with a message
  // naming the package and the variable when there is none.
  static bool FindExecutable(std::string& path, std::string& problem);
  // Ends the browser, if one runs.
  static void Shutdown();
  // Why the browser failed in the middle of the run ("" while well).
  static std::string Failure();
  static void ForgetFailure();
  // A failure of the run that leaves the browser running (a page's renderer crashed).
  static void NoteFailure(const std::string& why);

  ~ZelChromiumBrowser();
  ZelChromiumBrowser(const ZelChromiumBrowser&) = delete;
  ZelChromiumBrowser& operator=(const ZelChromiumBrowser&) = delete;

  // Sends a command (for the session, or the browser when `session` is empty) and waits at
  // most `timeoutMs` (CommandMs() when negative) for its answer; events that arrive meanwhile
  // go to their sessions first, in order. `params` is a JSON object text.
  Reply Call(std::string_view method, std::string_view params, const std::string& session,
             int timeoutMs = -1);
  // Sends a command whose answer nobody waits for.
  void Send(std::string_view method, std::string_view params, const std::string& session);
  // Hands the events that have arrived to their sessions, waiting for none; then, when
  // `done` is given, goes on waiting (at most timeoutMs) until it answers true. False when
  // it did not (time-out, or the browser failed).
  bool Pump(const std::function<bool()>& done = nullptr, int timeoutMs = 0);

  void Attach(const std::string& session, ZelChromiumSession* listener);
  void Detach(const std::string& session);
  bool Alive() const { return _Pid > 0 && _Failure.empty(); }

 private:
  ZelChromiumBrowser() = default;
  bool Start(const std::string& executable, std::string& error);
  // Reads what the pipe has (waiting at most timeoutMs for the first bytes); false once the
  // pipe is closed or broken.
  bool ReadSome(int timeoutMs);
  bool WriteAll(const std::string& frame, int timeoutMs);
  void Dispatch(const std::string& message);
  void Fail(const std::string& why);
  void Stop();

  pid_t _Pid = -1;
  int _ToBrowser = -1;    // our end of the browser's descriptor 3
  int _FromBrowser = -1;  // our end of the browser's descriptor 4
  std::string _Profile;   // the temporary --user-data-dir
  std::string _In;        // bytes read, not yet a whole frame
  std::deque<std::string> _Frames;
  std::int64_t _NextId = 1;
  std::map<std::int64_t, Reply> _Replies;  // answers of the commands waited for
  std::map<std::int64_t, bool> _Waited;
  std::map<std::string, ZelChromiumSession*> _Sessions;
  std::vector<std::unique_ptr<simdjson::dom::parser>> _Parsers;  // one per nested dispatch
  int _DispatchDepth = 0;
  std::string _Failure;
};

// Standard base64, for the bodies the page's requests are answered with.
std::string ZelBase64(std::string_view bytes);
// Its reverse, for what the browser sends (pictures): false for a text that is not base64.
bool ZelBase64Decode(std::string_view text, std::string& bytes);
