// The run's Chromium (ZelChromiumBrowser.h): starting the browser, its DevTools pipe, the
// commands and answers over it, and its failure.
#include "ZelChromiumBrowser.h"

#include <unistd.h>

#include "ZelRapidJsonWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "ZelChromiumJson.h"
#include "ZelChromiumTargets.h"
#include "ZelChromiumWalls.h"
#include "ZelPlatformReset.h"
#include "ZelWebEngine.h"
#include "ZelWebPage.h"
#include "ZelWebServer.h"

namespace {

// Used for runs that show a window, and as the fallback when the headless shell is not installed.
constexpr const char* kDebianBrowser = "/usr/lib/chromium/chromium";
// The same browser built without windows (Debian's chromium-headless-shell): its browser
// contexts and targets cost a fraction of the full browser's, which opens a window for each
// context; it serves every run that shows no window.
constexpr const char* kDebianHeadlessShell = "/usr/lib/chromium/chromium-headless-shell";

// Holds the running browser, or null before the first successful Get and after Shutdown. Callers
// take it by reference, so they see a change made while they hold it.
std::unique_ptr<ZelChromiumBrowser>& Current() {
  static std::unique_ptr<ZelChromiumBrowser> browser;
  return browser;
}

// Browsers that failed: kept until the process ends, since a page may still be inside one
// of their calls when it fails.
std::vector<std::unique_ptr<ZelChromiumBrowser>>& Failed() {
  static std::vector<std::unique_ptr<ZelChromiumBrowser>> failed;
  return failed;
}

// The run's failure text, kept outside the browser object so that it can be read after the browser
// is replaced or destroyed. Empty means that no failure is noted.
std::string& FailureText() {
  static std::string text;
  return text;
}

bool IsExecutable(const std::string& path) {
  std::error_code ec;
  // Directories carry the execute permission as well, so the permission check alone would accept
  // one.
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

void ShutdownAtExit() { ZelChromiumBrowser::Shutdown(); }

// Whole seconds when the bound is some, else milliseconds ("2 s", "1500 ms").
std::string Seconds(int ms) { return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms"; }

ZelWebBrowserBounds& Bounds() {
  static ZelWebBrowserBounds bounds;
  return bounds;
}

// Builds one command for the pipe: a JSON object ended by a NUL byte, which separates the
// messages. An empty session leaves out sessionId, so the command goes to the browser itself
// rather than to a page.
std::string Frame(std::int64_t id, std::string_view method, std::string_view params, const std::string& session) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("id");
  writer.Int64(id);
  writer.Key("method");
  writer.String(method.data(), static_cast<rapidjson::SizeType>(method.size()));
  if (!session.empty()) {
    writer.Key("sessionId");
    writer.String(session.data(), static_cast<rapidjson::SizeType>(session.size()));
  }
  writer.Key("params");
  // The params go in as they are, without parsing or escaping, so the caller must pass a complete
  // and valid JSON object, "{}" at least.
  writer.RawValue(params.data(), params.size(), rapidjson::kObjectType);
  writer.EndObject();
  std::string frame(buffer.GetString(), buffer.GetSize());
  if (std::getenv("ZEL_TRACE_PIPE"))
    std::fprintf(stderr, "%lld %d >> %.400s\n", static_cast<long long>(ZelChromiumProcess::NowMs()),
                 static_cast<int>(::getpid()), frame.c_str());
  // Added after the trace, so that the frame is printed as plain text.
  frame.push_back('\0');
  return frame;
}

}  // namespace

void ZelWebSetBrowserBounds(const ZelWebBrowserBounds& bounds) {
  ZelWebBrowserBounds& b = Bounds();
  b = bounds;
  // A bound of zero or less becomes 1 ms, so no deadline built from these lies in the past from
  // the start.
  for (int* ms : {&b.startMs, &b.answerMs, &b.scriptMs, &b.loadMs}) *ms = std::max(*ms, 1);
}

ZelWebBrowserBounds ZelWebGetBrowserBounds() { return Bounds(); }

int ZelChromiumBrowser::StartMs() { return Bounds().startMs; }
int ZelChromiumBrowser::CommandMs() { return Bounds().answerMs; }

// An explicit ZEL_CHROMIUM is final: if it cannot be run, this fails with a problem text rather
// than falling back to an installed browser. An empty variable counts as unset.
bool ZelChromiumBrowser::FindExecutable(std::string& path, std::string& problem) {
  const char* chosen = std::getenv("ZEL_CHROMIUM");
  if (chosen && *chosen) {
    if (IsExecutable(chosen)) {
      path = chosen;
      return true;
    }
    problem = std::string("the chromium page engine needs a browser: ZEL_CHROMIUM=") + chosen +
              " is not an executable file (install the Debian package chromium, or set ZEL_CHROMIUM to the "
              "browser's executable)";
    return false;
  }
  if (!ZelWebIsHeaded() && IsExecutable(kDebianHeadlessShell)) {
    path = kDebianHeadlessShell;
    return true;
  }
  if (IsExecutable(kDebianBrowser)) {
    path = kDebianBrowser;
    return true;
  }
  problem = std::string("the chromium page engine needs a browser: ") + kDebianBrowser +
            " is missing; install the Debian package chromium (apt-get install chromium), or set ZEL_CHROMIUM to "
            "the browser's executable";
  return false;
}

// Returns the living browser or starts one. A browser that is no longer alive moves to Failed
// instead of being destroyed, and a new one becomes current only after Start succeeds, so a failed
// start leaves null behind and the next call tries again.
ZelChromiumBrowser* ZelChromiumBrowser::Get(std::string& error) {
  std::unique_ptr<ZelChromiumBrowser>& current = Current();
  if (current && current->Alive()) return current.get();
  if (current) Failed().push_back(std::move(current));
  static const bool registered = [] {
    // What the exit handler uses is made before it is registered, so it is destroyed after.
    Failed();
    FailureText();
    std::atexit(ShutdownAtExit);
    // A reset keeps the browser process running, which saves a start for what follows; only the
    // failure text and the targets are dealt with.
    ZelRegisterReset([] {
      ZelChromiumBrowser::ForgetFailure();
      if (Current()) Current()->Targets().Retire();
    });
    return true;
  }();
  (void)registered;
  std::string executable;
  if (!FindExecutable(executable, error)) return nullptr;
  std::unique_ptr<ZelChromiumBrowser> browser(new ZelChromiumBrowser());
  if (!browser->Start(executable, error)) return nullptr;
  current = std::move(browser);
  return current.get();
}

void ZelChromiumBrowser::Shutdown() {
  // Destroying the current browser stops its process and tells the sessions still attached,
  // through the destructor.
  Current().reset();
  Failed().clear();
}

std::string ZelChromiumBrowser::Failure() { return FailureText(); }
void ZelChromiumBrowser::ForgetFailure() { FailureText().clear(); }
void ZelChromiumBrowser::NoteFailure(const std::string& why) {
  // Keeps the first cause, since later ones tend to be consequences of it. Fail, in contrast,
  // writes its text over whatever is noted.
  if (FailureText().empty()) FailureText() = why;
}

ZelChromiumBrowser::ZelChromiumBrowser() : _Targets(std::make_unique<ZelChromiumTargets>(*this)) {}

ZelChromiumBrowser::~ZelChromiumBrowser() {
  _Process.Stop();
  // Pages still open keep no pointer to what is gone.
  std::map<std::string, ZelChromiumSession*> sessions;
  // The map is emptied before anyone is told, so a listener that calls Detach from BrowserEnded
  // does not change the map being walked.
  sessions.swap(_Sessions);
  std::vector<ZelChromiumSession*> told;
  for (auto& [id, listener] : sessions) {
    // One listener may be attached under several sessions, yet must hear of the end once.
    if (std::find(told.begin(), told.end(), listener) != told.end()) continue;
    told.push_back(listener);
    listener->BrowserEnded();
  }
}

// Starts the process and proves that it answers before returning true. The switches are fixed at
// this point: a later change of the memory limit or of headed mode reaches only a browser started
// afterwards.
bool ZelChromiumBrowser::Start(const std::string& executable, std::string& error) {
  std::vector<std::string> args = {"--remote-debugging-pipe",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-gpu",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-default-apps",
                                   "--disable-extensions",
                                   "--disable-sync",
                                   "--disable-breakpad",
                                   "--disable-dev-shm-usage",
                                   "--metrics-recording-only",
                                   "--mute-audio",
                                   "--password-store=basic",
                                   "--hide-scrollbars",
                                   "--window-size=1024,768",
                                   // Each browser context's window would start the address bar's
                                   // pop-up pages (renderers of their own) that no page uses.
                                   "--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup,WebUIOmniboxFullPopup"};
  // Each page's script heap is capped as the embedded engine's is; a page past it takes its
  // renderer down, which the page is told.
  const std::size_t heapMiB = std::max<std::size_t>(ZelWebServer::MemoryLimit() / (1024 * 1024), 16);
  args.push_back("--js-flags=--max-old-space-size=" + std::to_string(heapMiB));
  for (const std::string& wall : ZelChromiumWalls()) args.push_back(wall);
  if (!ZelWebIsHeaded()) args.insert(args.begin(), "--headless");
  // The browser's sandbox refuses to run as root; anyone else keeps it.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("about:blank");
  if (!_Process.Start(executable, std::move(args), error)) return false;

  // The first answer shows that the browser is up and reading its pipe. It gets the start bound,
  // since launching may take longer than an ordinary command.
  const Reply version = Call("Browser.getVersion", "{}", "", StartMs());
  // Turns on the target events that Demultiplex routes to pages. When the version call failed, its
  // reply is carried over so that one check reports either error.
  const Reply discover = version.ok ? Call("Target.setDiscoverTargets", R"({"discover":true})", "", StartMs()) : version;
  if (!discover.ok) {
    error = "the browser " + executable + " did not start: " + discover.error;
    FailureText().clear();  // a browser that never started is no failure of the run
    return false;
  }
  return true;
}

// The single way into the failed state. A non-empty _Failure marks it, so a second call, perhaps
// from a listener told below, returns at once and the first cause stands. The replacement for an
// empty reason keeps that mark reliable.
void ZelChromiumBrowser::Fail(const std::string& why) {
  if (!_Failure.empty()) return;
  _Failure = why.empty() ? std::string("the browser failed") : why;
  FailureText() = _Failure;
  _Process.Stop();
  for (auto it = _Calls.begin(); it != _Calls.end();) {
    if (it->second.then) {
      it = _Calls.erase(it);  // its owner is told below
      continue;
    }
    // Plain calls have a CallOnce or CallEach waiting on them further up the stack. Setting both
    // flags ends those waits, nested or not, and the entry stays until its waiter collects the
    // reply and erases it.
    it->second.resolved = it->second.delivered = true;
    it->second.reply = Reply{false, {}, "the browser has stopped: " + _Failure};
    ++it;
  }
  _Inbox.clear();
  std::map<std::string, ZelChromiumSession*> sessions;
  // Swapped out before telling anyone, so listeners may detach while this loop runs.
  sessions.swap(_Sessions);
  _TargetSessions.clear();
  std::vector<ZelChromiumSession*> told;
  for (auto& [id, listener] : sessions) {
    if (std::find(told.begin(), told.end(), listener) != told.end()) continue;
    told.push_back(listener);
    listener->BrowserFailed(_Failure);
  }
  _Targets->Forget();
}

// The listener is borrowed, not owned: it must call Detach before it goes away, or HandOn would
// deliver events to a dead object. Attaching the same session again replaces the listener.
void ZelChromiumBrowser::Attach(const std::string& session, ZelChromiumSession* listener) {
  _Sessions[session] = listener;
}

void ZelChromiumBrowser::Detach(const std::string& session) {
  _Sessions.erase(session);
  _Endings.erase(session);
}

// Gives the cause that Demultiplex stored at a crash, or a general text when none is known. Detach
// removes the entry, so ask before detaching.
std::string ZelChromiumBrowser::Ending(const std::string& session) const {
  auto it = _Endings.find(session);
  return it == _Endings.end() ? std::string("the page's renderer ended") : it->second;
}

// Links a target to its page's session, which lets Demultiplex deliver events that name only a
// target.
void ZelChromiumBrowser::AttachTarget(const std::string& target, const std::string& session) {
  _TargetSessions[target] = session;
}

void ZelChromiumBrowser::DetachTarget(const std::string& target) { _TargetSessions.erase(target); }

// Ends a session's open calls without waiting for the browser. They are resolved at once, which is
// enough for a nested waiter, while others are released when HandOn reaches the queued answer. A
// real answer arriving later is ignored, because the call is already resolved.
void ZelChromiumBrowser::FailSession(const std::string& session, const std::string& why) {
  // Answered now, in the order of the pipe: the event that said why is handed on first.
  for (auto& [id, call] : _Calls) {
    if (call.session != session || call.resolved) continue;
    call.resolved = true;
    call.reply = Reply{false, {}, why};
    Item answer;
    answer.answer = id;
    _Inbox.push_back(std::move(answer));
  }
}

// Fire and forget: no entry is made in _Calls, so Demultiplex finds no call for the answer and
// drops it, errors included.
void ZelChromiumBrowser::Send(std::string_view method, std::string_view params, const std::string& session) {
  if (!Alive()) return;
  if (!_Process.Write(Frame(_NextId++, method, params, session), ZelChromiumProcess::NowMs() + CommandMs()))
    Fail("the browser stopped reading its commands (" + std::string(method) + ")");
}

// The callback runs from HandOn, during a later wait or pump. It is not called at all if the
// browser has stopped or fails first; the owner learns of a failure through BrowserFailed instead.
void ZelChromiumBrowser::CallThen(std::string_view method, std::string_view params, const std::string& session,
                                  Then then) {
  if (!Alive()) return;
  const std::int64_t id = _NextId++;
  Pending& call = _Calls[id];
  call.session = session;
  call.then = std::move(then);
  if (!_Process.Write(Frame(id, method, params, session), ZelChromiumProcess::NowMs() + CommandMs())) {
    _Calls.erase(id);
    Fail("the browser stopped reading its commands (" + std::string(method) + ")");
  }
}

std::string ZelChromiumBrowser::NoAnswerText(std::string_view method, int timeoutMs) {
  return "no answer to " + std::string(method) + " within " + Seconds(timeoutMs);
}

// Decides, after a timeout, between one stuck command and a dead browser by asking something
// simple. If the version is answered, nothing more happens and only the original call fails.
void ZelChromiumBrowser::NoAnswer(std::string_view method, int timeoutMs) {
  if (!Alive()) return;
  bool again = false;
  // CallOnce and not Call, which would come back here on a timeout and never end.
  const Reply alive = CallOnce("Browser.getVersion", "{}", "", CommandMs(), again);
  if (!alive.ok && Alive()) Fail("the browser did not answer " + std::string(method) + " within " + Seconds(timeoutMs));
}

// Sends one command and waits for its reply. The flag timedOut is set only when the browser is
// still alive and just did not answer, which is the one case where Call goes on to probe it.
ZelChromiumBrowser::Reply ZelChromiumBrowser::CallOnce(std::string_view method, std::string_view params,
                                                       const std::string& session, int timeoutMs, bool& timedOut) {
  timedOut = false;
  if (!Alive())
    return {false, {}, "the browser has stopped: " + (_Failure.empty() ? std::string("it is not running") : _Failure)};
  const std::int64_t id = _NextId++;
  // One deadline covers both writing the command and waiting for its answer.
  const std::int64_t deadline = ZelChromiumProcess::NowMs() + timeoutMs;
  _Calls[id].session = session;
  if (!_Process.Write(Frame(id, method, params, session), deadline)) {
    _Calls.erase(id);
    Fail("the browser stopped reading its commands (" + std::string(method) + ")");
    return {false, {}, "the browser has stopped: " + _Failure};
  }
  // Inside a handler, later events wait: the answer alone is enough.
  const bool nested = _Dispatching;
  Wait(
      [this, id, nested] {
        const Pending& call = _Calls[id];
        return call.delivered || (nested && call.resolved);
      },
      deadline);
  // The entry is taken out whatever the outcome, so an answer that arrives after the timeout finds
  // no call and is dropped.
  Pending call = std::move(_Calls[id]);
  _Calls.erase(id);
  if (call.resolved) return std::move(call.reply);
  if (!Alive()) return {false, {}, "the browser has stopped: " + _Failure};
  timedOut = true;
  return {false, {}, NoAnswerText(method, timeoutMs)};
}

// A negative timeout means the configured answer bound. A call that times out may take up to
// CommandMs longer than its timeout, because of the probe.
ZelChromiumBrowser::Reply ZelChromiumBrowser::Call(std::string_view method, std::string_view params,
                                                   const std::string& session, int timeoutMs) {
  if (timeoutMs < 0) timeoutMs = CommandMs();
  bool timedOut = false;
  Reply reply = CallOnce(method, params, session, timeoutMs, timedOut);
  if (!timedOut) return reply;
  // One call without an answer fails that call; a browser that answers nothing has failed.
  NoAnswer(method, timeoutMs);
  if (!Alive()) reply.error = "the browser has stopped: " + _Failure;
  return reply;
}

// Writes all commands before waiting for any answer, so they share one round trip and one
// deadline. Replies stand in the order of the commands, whatever order the answers come in. An
// empty list returns at once.
std::vector<ZelChromiumBrowser::Reply> ZelChromiumBrowser::CallEach(
    const std::vector<std::pair<std::string, std::string>>& commands, const std::string& session, int timeoutMs) {
  if (timeoutMs < 0) timeoutMs = CommandMs();
  std::vector<Reply> replies(commands.size());
  std::vector<std::int64_t> ids;
  const std::int64_t deadline = ZelChromiumProcess::NowMs() + timeoutMs;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (!Alive()) break;
    const std::int64_t id = _NextId++;
    _Calls[id].session = session;
    if (!_Process.Write(Frame(id, commands[i].first, commands[i].second, session), deadline)) {
      _Calls.erase(id);
      Fail("the browser stopped reading its commands (" + commands[i].first + ")");
      break;
    }
    ids.push_back(id);
  }
  const bool nested = _Dispatching;
  Wait(
      [this, &ids, nested] {
        for (std::int64_t id : ids) {
          const Pending& call = _Calls[id];
          if (!(call.delivered || (nested && call.resolved))) return false;
        }
        return true;
      },
      deadline);
  const std::string* unanswered = nullptr;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    // Commands past the end of ids were not sent, because the browser had stopped or a write
    // failed. Their positions still get a reply, so the result matches the commands one to one.
    if (i >= ids.size()) {
      replies[i] = {false, {}, "the browser has stopped: " + (_Failure.empty() ? std::string("it is not running") : _Failure)};
      continue;
    }
    Pending call = std::move(_Calls[ids[i]]);
    _Calls.erase(ids[i]);
    if (call.resolved) {
      replies[i] = std::move(call.reply);
    } else if (!Alive()) {
      replies[i] = {false, {}, "the browser has stopped: " + _Failure};
    } else {
      // The first silent command is enough: a single probe settles whether the browser is alive,
      // however many went unanswered.
      if (!unanswered) unanswered = &commands[i].first;
      replies[i] = {false, {}, NoAnswerText(commands[i].first, timeoutMs)};
    }
  }
  // As for one call: a browser that answers nothing more has failed.
  if (unanswered) NoAnswer(*unanswered, timeoutMs);
  return replies;
}

// Without a condition this makes one pass over what is already waiting and returns whether the
// browser is alive. With one it returns whether the condition came true in time.
bool ZelChromiumBrowser::Pump(const std::function<bool()>& done, int timeoutMs) {
  if (!done) {
    Wait([] { return false; }, ZelChromiumProcess::NowMs());
    return Alive();
  }
  return Wait(done, ZelChromiumProcess::NowMs() + timeoutMs);
}

// The loop under every blocking call: hand on what is queued, then read more frames and sort them.
// True means the condition holds; false means the deadline passed or the browser stopped.
bool ZelChromiumBrowser::Wait(const std::function<bool()>& done, std::int64_t deadlineMs) {
  std::deque<std::string> frames;
  for (bool first = true;; first = false) {
    // Asked before the alive check, because Fail resolves waiting calls and their waiters should
    // see that as done.
    if (HandOn(done)) return true;
    if (!Alive()) return false;
    // The first round skips the clock, so even a deadline of now gets one read. The frames from
    // that read are handed on at the top of the second round, before time is checked.
    if (!first && ZelChromiumProcess::NowMs() >= deadlineMs) return false;
    const ZelChromiumProcess::Read read = _Process.ReadFrames(deadlineMs, frames);
    while (!frames.empty() && Alive()) {
      Demultiplex(std::move(frames.front()));
      frames.pop_front();
    }
    if (read == ZelChromiumProcess::Read::Closed && Alive()) {
      const std::string how = _Process.Ended();
      Fail("the browser ended unexpectedly (" + (how.empty() ? std::string("its pipe closed") : how) + ")");
    }
  }
}

// Delivers queued items in the order of the pipe until the condition holds, and leaves the rest
// for the next wait. So a caller returns right after its answer, without events that came later
// having run.
bool ZelChromiumBrowser::HandOn(const std::function<bool()>& done) {
  if (done()) return true;
  // A handler that makes a call ends up here again. Handing on nothing then keeps handlers from
  // running inside each other and keeps events in order.
  if (_Dispatching) return false;
  while (!_Inbox.empty() && Alive()) {
    // Taken off the queue before any handler runs, since a handler may wait for a call and so add
    // to the queue. An answer field of 0 marks an event.
    Item item = std::move(_Inbox.front());
    _Inbox.pop_front();
    if (item.answer != 0) {
      auto call = _Calls.find(item.answer);
      if (call != _Calls.end() && call->second.then) {
        Then then = std::move(call->second.then);
        Reply reply = std::move(call->second.reply);
        // Callback and reply are moved out and the entry erased first, because the callback may
        // start new calls that change _Calls.
        _Calls.erase(call);
        _Dispatching = true;
        then(std::move(reply));
        _Dispatching = false;
      } else if (call != _Calls.end()) {
        call->second.delivered = true;
      }
    } else if (auto it = _Sessions.find(item.session); it != _Sessions.end()) {
      _Dispatching = true;
      it->second->SessionEvent(item.session, item.method, item.params);
      _Dispatching = false;
    }
    // The event's params point into its parser, so the parser may be reused only after
    // SessionEvent has returned. At most four spares are kept.
    if (item.parser && _Parsers.size() < 4) _Parsers.push_back(std::move(item.parser));
    if (done()) return true;
  }
  return false;
}

// A parser's next parse overwrites its previous document, so each queued event needs one of its
// own; spares save allocating buffers anew.
std::unique_ptr<simdjson::dom::parser> ZelChromiumBrowser::TakeParser() {
  if (_Parsers.empty()) return std::make_unique<simdjson::dom::parser>();
  std::unique_ptr<simdjson::dom::parser> parser = std::move(_Parsers.back());
  _Parsers.pop_back();
  return parser;
}

// Sorts one message into the inbox without running event handlers or callbacks: an answer resolves
// its call, an event gets the session it belongs to. HandOn does the delivery. Events that no page
// can be found for are dropped.
void ZelChromiumBrowser::Demultiplex(std::string message) {
  if (std::getenv("ZEL_TRACE_PIPE"))
    std::fprintf(stderr, "%lld %d << %.400s\n", static_cast<long long>(ZelChromiumProcess::NowMs()),
                 static_cast<int>(::getpid()), message.c_str());
  Item item;
  item.parser = TakeParser();
  simdjson::dom::element root;
  simdjson::dom::object object;
  if (item.parser->parse(message).get(root) != simdjson::SUCCESS || root.get(object) != simdjson::SUCCESS) {
    // The frames are no longer what they should be: nothing that follows can be trusted.
    std::string start = message.substr(0, 60);
    for (char& c : start)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    Fail("the browser broke the protocol: a message that is not a JSON object (" + start + ")");
    return;
  }
  std::int64_t id = 0;
  if (object["id"].get(id) == simdjson::SUCCESS) {
    auto call = _Calls.find(id);
    // Answers to Send, to calls that timed out and to calls already failed by FailSession end
    // here.
    if (call == _Calls.end() || call->second.resolved) return;
    Reply& reply = call->second.reply;
    simdjson::dom::element error;
    if (object["error"].get(error) == simdjson::SUCCESS) {
      std::string_view text;
      reply.error = error["message"].get(text) == simdjson::SUCCESS ? std::string(text) : simdjson::minify(error);
    } else {
      reply.ok = true;
      simdjson::dom::element result;
      // The result is copied out as JSON text, so it does not depend on the parser, which goes
      // back to the spares below. An answer without a result counts as "{}".
      reply.result = object["result"].get(result) == simdjson::SUCCESS ? simdjson::minify(result) : "{}";
    }
    call->second.resolved = true;
    Item answer;
    answer.answer = id;
    _Inbox.push_back(std::move(answer));
    if (_Parsers.size() < 4) _Parsers.push_back(std::move(item.parser));
    return;
  }
  std::string_view method;
  if (object["method"].get(method) != simdjson::SUCCESS || object["params"].get(item.params) != simdjson::SUCCESS) return;
  item.method = std::string(method);
  std::string_view session;
  if (method == "Target.detachedFromTarget") {
    // The session that ended is named inside the params; the one on the message itself, if
    // present, would be its parent's.
    if (item.params["sessionId"].get(session) != simdjson::SUCCESS) return;
  } else if (method == "Target.targetCrashed" || method == "Target.targetCreated" || method == "Target.targetInfoChanged") {
    // About a target: its own page's session, or that of the page that opened it.
    std::string_view target;
    simdjson::dom::element info;
    if (method == "Target.targetCrashed") {
      if (item.params["targetId"].get(target) != simdjson::SUCCESS) return;
    } else if (item.params["targetInfo"].get(info) != simdjson::SUCCESS ||
               info["openerId"].get(target) != simdjson::SUCCESS) {
      return;
    }
    auto it = _TargetSessions.find(std::string(target));
    // Targets without an opener, or opened by a target no page has registered, concern no page
    // here.
    if (it == _TargetSessions.end()) return;
    session = it->second;
  } else if (object["sessionId"].get(session) != simdjson::SUCCESS) {
    return;
  }
  // Copied, since the view points into the parser or into _TargetSessions, and both can change
  // before delivery.
  item.session = std::string(session);
  if (method == "Target.targetCrashed") {
    // The page's own calls can get no answer now: they fail at once, with the cause. A
    // renderer that ran out of script heap says so first on its standard error.
    std::string_view status;
    std::string cause = item.params["status"].get(status) == simdjson::SUCCESS ? std::string(status) : "crashed";
    std::int64_t code = 0;
    // For example, status "killed" with code 9 reads "killed (9)"; a missing or zero code adds
    // nothing.
    if (item.params["errorCode"].get(code) == simdjson::SUCCESS && code != 0) cause += " (" + std::to_string(code) + ")";
    const bool outOfMemory = _Process.TakeOutOfMemory() > 0;
    if (outOfMemory) cause = "out of memory";
    const std::string why = std::string(outOfMemory ? "Error: alloc failed: " : "") + "the page's renderer ended: " + cause;
    // Stored before the event is queued, so a handler that asks Ending while dealing with the
    // crash gets the cause.
    _Endings[item.session] = why;
    const std::string failed = item.session;
    // The event goes in ahead of the failed answers, so the page hears of the crash before its
    // waiting calls return. The session name was copied because the item is moved away here.
    _Inbox.push_back(std::move(item));
    FailSession(failed, why);
    return;
  }
  // A detached session gets the same treatment: the event first, then its open calls fail.
  const std::string failed = method == "Target.detachedFromTarget" ? item.session : std::string();
  _Inbox.push_back(std::move(item));
  if (!failed.empty()) FailSession(failed, "the browser closed the page");
}

// Standard base64 with padding. The two bytes "Ma" (77, 97) give the indexes 19, 22 and 4 and one
// padding sign: "TWE=".
std::string ZelBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Read as unsigned, since a negative char would shift into a negative index of the alphabet.
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]),
               c = static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[a >> 2];
    out += kAlphabet[((a & 3) << 4) | (b >> 4)];
    out += kAlphabet[((b & 15) << 2) | (c >> 6)];
    out += kAlphabet[c & 63];
  }
  if (i + 1 == bytes.size()) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    out += kAlphabet[a >> 2];
    out += kAlphabet[(a & 3) << 4];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    out += kAlphabet[a >> 2];
    out += kAlphabet[((a & 3) << 4) | (b >> 4)];
    out += kAlphabet[(b & 15) << 2];
    out += '=';
  }
  return out;
}

// Strict decoding: the length must be a multiple of four and whitespace is refused. Empty text
// decodes to no bytes and succeeds. On false, bytes may still hold the groups decoded before the
// bad one, so use it only on true.
bool ZelBase64Decode(std::string_view text, std::string& bytes) {
  bytes.clear();
  if (text.size() % 4 != 0) return false;
  bytes.reserve(text.size() / 4 * 3);
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding is accepted only at the end of the last group; an equals sign elsewhere has no value
    // and fails the decoding. "TQ==" has padding 2 and yields one byte, "TWE=" has 1 and yields
    // two.
    const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    int v[4];
    for (int k = 0; k < 4 - padding; ++k)
      if ((v[k] = value(text[i + static_cast<std::size_t>(k)])) < 0) return false;
    for (int k = 4 - padding; k < 4; ++k) v[k] = 0;
    const unsigned triple = (static_cast<unsigned>(v[0]) << 18) | (static_cast<unsigned>(v[1]) << 12) |
                            (static_cast<unsigned>(v[2]) << 6) | static_cast<unsigned>(v[3]);
    bytes += static_cast<char>((triple >> 16) & 0xFF);
    if (padding < 2) bytes += static_cast<char>((triple >> 8) & 0xFF);
    if (padding < 1) bytes += static_cast<char>(triple & 0xFF);
  }
  return true;
}

// Looks for an executable only; it does not start the browser, so a later start can still fail.
HRESULT ZelWebCheckChromium(std::string& problem) {
  std::string path;
  return ZelChromiumBrowser::FindExecutable(path, problem) ? S_OK : E_FAIL;
}

std::string ZelWebEngineFailure() { return ZelChromiumBrowser::Failure(); }

void ZelWebShutdownEngines() { ZelChromiumBrowser::Shutdown(); }

namespace {
bool g_Headed = false;
bool g_CaptureUserActions = false;
}  // namespace

// Read when a browser is chosen and started, so set it before the first page needs one. A running
// browser keeps its mode.
void ZelWebSetHeaded(bool headed) { g_Headed = headed; }
bool ZelWebIsHeaded() { return g_Headed; }
void ZelWebSetUserActionCapture(bool capture) { g_CaptureUserActions = capture; }
bool ZelWebIsCapturingUserActions() { return g_CaptureUserActions; }

// Lets a running browser's events through for waitMs; it never starts one. False means there was
// no living browser to pump.
bool ZelWebPumpEngines(int waitMs) {
  std::unique_ptr<ZelChromiumBrowser>& current = Current();
  if (!current || !current->Alive()) return false;
  ZelWebPersonTakesATurn();
  // Asked again because the turn just taken may have run code that ended the browser. The
  // reference shows the current state, where a saved pointer could be stale.
  if (!current || !current->Alive()) return false;
  // The condition never holds, so this uses the whole wait unless the browser stops first.
  current->Pump([] { return false; }, waitMs);
  return true;
}

void ZelWebForgetEngineFailure() { ZelChromiumBrowser::ForgetFailure(); }
