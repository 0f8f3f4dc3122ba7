// The run's Chromium: one headless browser process per host process (ZelChromiumProcess), driven
// over its DevTools pipe. No network port, no WebSocket.
//
// The browser starts when the first page needs it. It ends with the process (an exit handler,
// and the kernel's parent-death signal should the host die without running it), or when
// ZelWebShutdownEngines asks: its process group killed, its profile removed.
//
// One browser serves every run of the process; each run (from one ZelResetPlatform to the
// next) gets a browser context of its own, so that no run sees another's storage, cache or
// service workers. The contexts and the pages' targets are made ahead of the pages that take
// them (ZelChromiumTargets.h).
//
// One reader demultiplexes what the pipe brings: answers go to the table of pending calls, each
// with its own deadline; events are queued in the order they came and handed to the session
// they belong to. A session's events are handled only by the outermost wait: a handler that
// itself calls the browser waits for its answer while later events stay queued, so no handler
// runs inside another and the order is kept.
//
// Failure units. A call without an answer by its deadline fails that call, once the browser
// has shown it still answers (else the browser has failed). A page whose renderer ends has its
// pending calls failed at once and its session told (SessionEvent), the other pages go on. The
// browser itself fails when its process ends, its pipe closes, it sends what is not JSON, or it
// does not answer at all: it is then killed, every page is told (BrowserFailed), and
// ZelWebEngineFailure says why until ZelResetPlatform; the next page starts a new browser.
//
// With ZEL_TRACE_PIPE set, every frame (its first 400 bytes) is written to standard error after
// the monotonic clock's milliseconds and the host process's id (a worker of a run has its
// own browser), for whoever debugs a page's conversation with the browser or looks for where
// its time goes.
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

#include "ZelChromiumProcess.h"

class ZelChromiumTargets;

class ZelChromiumSession {
 public:
  virtual ~ZelChromiumSession() = default;
  // An event of a session attached to this listener (`params` lives for the call only). Also
  // the browser's events about the session's target (Target.targetCrashed) and about targets
  // it opened (Target.targetCreated, Target.targetInfoChanged with its target as opener).
  virtual void SessionEvent(const std::string& session, std::string_view method, simdjson::dom::element params) = 0;
  // The browser failed: the session is gone.
  virtual void BrowserFailed(const std::string& why) = 0;
  // The browser was ended on purpose (ZelWebShutdownEngines): the session is gone.
  virtual void BrowserEnded() = 0;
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
  // The executable (ZEL_CHROMIUM; else, with no window shown, Debian's headless shell
  // /usr/lib/chromium/chromium-headless-shell when it is installed; else the full browser
  // /usr/lib/chromium/chromium); false with a message naming the package and the variable
  // when there is none.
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
  // most `timeoutMs` (CommandMs() when negative) for its answer; `params` is a JSON object text.
  // Events that arrive meanwhile go to their sessions first, in order, unless this call is made
  // by a handler of an event (they wait for the outermost wait then).
  Reply Call(std::string_view method, std::string_view params, const std::string& session,
             int timeoutMs = -1);
  // Sends the commands at once and waits for every answer (all within `timeoutMs`, CommandMs()
  // when negative), in the order given: one wait instead of one per command, for commands that
  // depend on none of the answers before them.
  std::vector<Reply> CallEach(const std::vector<std::pair<std::string, std::string>>& commands,
                              const std::string& session, int timeoutMs = -1);
  // Sends a command whose answer nobody waits for.
  void Send(std::string_view method, std::string_view params, const std::string& session);
  // Sends a command and goes on; `then` gets its answer in the order of the pipe, as an event
  // is handed on (by the outermost wait, never inside a handler). A session whose renderer
  // ends or that the browser detaches gets its failure; a call to a failed browser, or made
  // when it fails, never comes back: its owner is told by BrowserFailed. No deadline of its
  // own: whoever needs the answer waits for it with Pump and, past its bound, NoAnswer.
  using Then = std::function<void(Reply)>;
  void CallThen(std::string_view method, std::string_view params, const std::string& session, Then then);
  // "no answer to Page.navigate within 2 s": a call's failure at its bound.
  static std::string NoAnswerText(std::string_view method, int timeoutMs);
  // `method`, sent `timeoutMs` ago, has no answer: the browser has failed unless it still
  // answers a call of its own.
  void NoAnswer(std::string_view method, int timeoutMs);
  // Hands the events that have arrived to their sessions, waiting for none; then, when
  // `done` is given, goes on waiting (at most timeoutMs) until it answers true. False when
  // it did not (time-out, or the browser failed).
  bool Pump(const std::function<bool()>& done = nullptr, int timeoutMs = 0);

  void Attach(const std::string& session, ZelChromiumSession* listener);
  void Detach(const std::string& session);
  // The target of an attached session, for the browser's events about it.
  void AttachTarget(const std::string& target, const std::string& session);
  void DetachTarget(const std::string& target);
  // Fails the pending calls of a session at once (its renderer ended), with `why`.
  void FailSession(const std::string& session, const std::string& why);
  bool Alive() const { return _Process.Running() && _Failure.empty(); }
  // Why it failed ("" while well).
  const std::string& Failing() const { return _Failure; }
  // An event or an answer is being handled: a wait now hands nothing on.
  bool Dispatching() const { return _Dispatching; }
  // The runs' contexts and the targets of their pages.
  ZelChromiumTargets& Targets() { return *_Targets; }
  // Why the renderer of a session ended ("the page's renderer ended: killed (9)").
  std::string Ending(const std::string& session) const;

 private:
  struct Pending {
    std::string session;
    bool resolved = false;   // its answer has been read
    bool delivered = false;  // ... and every event that came before it has been handed on
    Reply reply;
    Then then;  // what takes the answer, for a call that nobody waits for
  };
  // One message read, in the order of the pipe: an answer's place, or an event to hand on.
  struct Item {
    std::int64_t answer = 0;  // the id of an answer; 0 for an event
    std::string session, method;
    simdjson::dom::element params;
    std::unique_ptr<simdjson::dom::parser> parser;  // holds params
  };

  ZelChromiumBrowser();
  bool Start(const std::string& executable, std::string& error);
  // Waits until `done`, the deadline, or the browser's failure, reading and handing on.
  bool Wait(const std::function<bool()>& done, std::int64_t deadlineMs);
  // Hands on the queued items until `done` holds (false when it never did); nothing when an
  // event is being handled already.
  bool HandOn(const std::function<bool()>& done);
  void Demultiplex(std::string message);
  Reply CallOnce(std::string_view method, std::string_view params, const std::string& session, int timeoutMs,
                 bool& timedOut);
  std::unique_ptr<simdjson::dom::parser> TakeParser();
  void Fail(const std::string& why);

  ZelChromiumProcess _Process;
  std::int64_t _NextId = 1;
  std::map<std::int64_t, Pending> _Calls;
  std::deque<Item> _Inbox;
  std::vector<std::unique_ptr<simdjson::dom::parser>> _Parsers;  // spare ones
  std::map<std::string, ZelChromiumSession*> _Sessions;
  std::map<std::string, std::string> _TargetSessions;  // target id -> session
  std::map<std::string, std::string> _Endings;         // session -> why its renderer ended
  bool _Dispatching = false;
  std::string _Failure;
  std::unique_ptr<ZelChromiumTargets> _Targets;
};

// Standard base64, for the bodies the page's requests are answered with.
std::string ZelBase64(std::string_view bytes);
// Its reverse, for what the browser sends (pictures): false for a text that is not base64.
bool ZelBase64Decode(std::string_view text, std::string& bytes);
