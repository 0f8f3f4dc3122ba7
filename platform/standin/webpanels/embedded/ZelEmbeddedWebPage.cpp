// The embedded page engine (ZelWebPage.h): one page = one Duktape heap with a small browser-like
// environment (location, timers, console, the host's post, XMLHttpRequest and fetch), its
// execution budget and memory limit, and the documents it loads as its top document.
#include "ZelWebPage.h"
#include "ZelPageScriptPieces.h"

#include <duktape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "ZelEmbeddedRequests.h"
#include "ZelEventLoop.h"
#include "ZelPageServerRouter.h"
#include "ZelWebHtml.h"
#include "ZelWebServer.h"

// The answer to one request of the page, in the engine's form (CESU-8).
struct ZelEmbeddedAnswer {
  bool ok = false;  // false: a network error (no status, no headers, no body)
  double status = 0;
  std::string statusText;
  std::string headers;  // "Name: value" lines joined by CRLF
  std::string body;
  std::string url;
  std::int64_t delayMs = 0;
};

// The embedded engine's page: one Duktape heap.
class ZelEmbeddedWebPage final : public ZelWebPage {
 public:
  struct HeapState;

  ZelEmbeddedWebPage(ZelWebPageHost& host, const std::string& url);
  ~ZelEmbeddedWebPage() override;
  bool Start(const std::string& url, const std::string& title, std::string& error);

  // Engine-side entries (called from the engine's native functions).
  void OnPost(std::string text) { Posted(std::move(text), _LocationOrigin, true); }
  void OnTimerRequest(std::int64_t id, double delayMs);
  void OnTimerClear(std::int64_t id);
  void OnSettle(int id, bool ok, const char* text, std::size_t length);
  ZelWebDialogAnswer OnDialog(const std::string& kind, const std::string& message, const std::string& defaultText) {
    return Dialog(kind, message, defaultText);
  }
  // location.assign(url), location.replace(url) or location.href = url: the page loads that
  // document as its top document once the current code has returned.
  void OnNavigate(const std::string& reference);
  // A request of the page (XMLHttpRequest or fetch; the method, URL and headers in the engine's
  // form, the body as bytes). A synchronous one is answered at once into `answer`; any other
  // is sent once the page's code has returned and answered by the page's answer call once the
  // virtual clock has moved by its delay.
  void OnRequest(int id, const std::string& method, const std::string& reference, const std::string& headers,
                 std::string body, bool sync, ZelEmbeddedAnswer& answer);
  void OnCancelRequest(int id);

 protected:
  void DoLoad(const ZelWebDocument& document) override;
  ZelWebScriptOutcome DoRunScript(std::string_view code, const std::string& fileName) override;
  void DoRunDeferred(std::string_view code, Settle settle) override;
  void DoClose() override;
  bool DoIsRunning() const override { return _Depth > 0 || _Loading; }

 private:
  friend struct ZelWebPageEntry;
  void DispatchLoadEvents();
  void FireTimer(std::int64_t id);
  void SendRequest(int id);
  bool Held(std::size_t bytes) const;
  void DeliverAnswer(int id);
  void ForgetRequests();
  void Navigate(const std::string& url);
  void DestroyHeap(HeapState& heap);

  std::string _Url;
  std::string _LocationOrigin;  // the page's location.origin
  std::unique_ptr<HeapState> _Heap;
  int _Depth = 0;
  bool _Loading = false;
  std::map<std::int64_t, std::uint64_t> _Timers;  // page timer id -> loop timer id
  std::map<int, Settle> _Pending;
  int _NextSettleId = 1;
  std::uint64_t _Navigation = 0;  // the loop timer of a navigation the page asked for
  struct Answering {
    std::string method, url, headers, body;  // the request, until it is sent
    bool dropped = false;                    // too much held already: a network error
    ZelEmbeddedAnswer answer;                // once it is sent
    std::uint64_t timer = 0;                 // the loop timer that sends it, then hands it to the page
  };
  std::map<int, Answering> _Answers;  // the page's requests not answered yet, by the page's id
  std::size_t _AnswerBytes = 0;       // what they hold
};

// Engine discipline, kept throughout this file: the engine reports errors by longjmp, which
// must never cross a C++ frame that owns an object with a destructor. So every host entry
// into the engine goes through duk_safe_call, and the functions that run inside it (and the
// native functions the page calls) make their engine calls while they own no such object;
// they only copy results out into storage owned by a frame outside the protected call.

struct ZelEmbeddedWebPage::HeapState {
  ZelEmbeddedWebPage* page = nullptr;
  duk_context* ctx = nullptr;
  std::int64_t checksLeft = 0;
  std::int64_t nativeUnits = 0;  // native work not yet taken from checksLeft
  bool expired = false;
  bool closing = false;
  std::size_t used = 0;
  std::size_t limit = 0;
  std::string dialogText;  // the answer of the dialog the page has open
  ZelEmbeddedAnswer syncAnswer;  // the answer of the synchronous request the page waits for
};

// Called by the engine every DUK_HTHREAD_INTCTR_DEFAULT (256 Ki) instructions; once it has
// answered 1 it keeps answering 1 until the host's entry is over, as the engine requires.
extern "C" duk_bool_t zel_duk_exec_timeout_check(void* udata) {
  auto* heap = static_cast<ZelEmbeddedWebPage::HeapState*>(udata);
  if (!heap) return 0;
  if (heap->expired) return 1;
  if (--heap->checksLeft < 0) {
    heap->expired = true;
    return 1;
  }
  return 0;
}

namespace {

constexpr std::int64_t kInstructionsPerCheck = 256 * 1024;

}  // namespace

// Called by the build's engine for the work of its built-ins (duktape/CMakeLists.txt), in
// instruction units: taken from the same budget as the bytecode, so that a script spending
// its time in a join, a sort or a regular expression ends as a busy loop does. Answers 1 once,
// when the budget runs out: the engine throws then, and the timeout check above takes over
// (the error being made must not be charged into a second one).
extern "C" duk_bool_t zel_duk_native_work(void* udata, duk_size_t units) {
  auto* heap = static_cast<ZelEmbeddedWebPage::HeapState*>(udata);
  if (!heap || heap->expired) return 0;
  heap->nativeUnits += static_cast<std::int64_t>(std::min<duk_size_t>(units, kInstructionsPerCheck * 1024));
  if (heap->nativeUnits < kInstructionsPerCheck) return 0;
  heap->checksLeft -= heap->nativeUnits / kInstructionsPerCheck;
  heap->nativeUnits %= kInstructionsPerCheck;
  if (heap->checksLeft < 0) {
    heap->expired = true;
    return 1;
  }
  return 0;
}

namespace {
constexpr std::size_t kHeader = alignof(std::max_align_t);

ZelEmbeddedWebPage::HeapState* StateOf(duk_context* ctx) {
  duk_memory_functions functions;
  duk_get_memory_functions(ctx, &functions);
  return static_cast<ZelEmbeddedWebPage::HeapState*>(functions.udata);
}

// Heap allocation with a per-page cap; each block carries its size in front.
void* HeapAlloc(void* udata, duk_size_t size) {
  auto* heap = static_cast<ZelEmbeddedWebPage::HeapState*>(udata);
  if (size > heap->limit - heap->used || size > std::numeric_limits<std::size_t>::max() - kHeader)
    return nullptr;
  auto* raw = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!raw) return nullptr;
  std::memcpy(raw, &size, sizeof size);
  heap->used += size;
  return raw + kHeader;
}

void HeapFree(void* udata, void* ptr) {
  if (!ptr) return;
  auto* heap = static_cast<ZelEmbeddedWebPage::HeapState*>(udata);
  unsigned char* raw = static_cast<unsigned char*>(ptr) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, raw, sizeof size);
  heap->used -= size;
  std::free(raw);
}

void* HeapRealloc(void* udata, void* ptr, duk_size_t size) {
  if (!ptr) return HeapAlloc(udata, size);
  if (size == 0) {
    HeapFree(udata, ptr);
    return nullptr;
  }
  auto* heap = static_cast<ZelEmbeddedWebPage::HeapState*>(udata);
  unsigned char* raw = static_cast<unsigned char*>(ptr) - kHeader;
  std::size_t old = 0;
  std::memcpy(&old, raw, sizeof old);
  if (size > old && (size - old > heap->limit - heap->used ||
                     size > std::numeric_limits<std::size_t>::max() - kHeader))
    return nullptr;
  auto* grown = static_cast<unsigned char*>(std::realloc(raw, size + kHeader));
  if (!grown) return nullptr;
  std::memcpy(grown, &size, sizeof size);
  heap->used = heap->used - old + size;
  return grown + kHeader;
}

// Reached only by an engine error outside any protected call, which this file never makes.
void HeapFatal(void*, const char* message) {
  std::fprintf(stderr, "web page engine: fatal error: %s\n", message ? message : "");
  std::fflush(stderr);
  std::abort();
}

template <class F>
duk_int_t SafeCall(duk_context* ctx, F& function, duk_idx_t nargs, duk_idx_t nrets) {
  return duk_safe_call(
      ctx, [](duk_context* c, void* u) -> duk_ret_t { return (*static_cast<F*>(u))(c); }, &function,
      nargs, nrets);
}

// The text of the value on top of the stack (String(value)), copied into `out`.
void TopText(duk_context* ctx, std::string& out) {
  struct Read {
    std::string* out;
    duk_ret_t operator()(duk_context* c) {
      duk_size_t length = 0;
      const char* text = duk_safe_to_lstring(c, -1, &length);
      *out = ZelCesu8ToUtf8(std::string_view(text, length));
      return 0;
    }
  } read{&out};
  if (SafeCall(ctx, read, 1, 0) != DUK_EXEC_SUCCESS) out = "Error";
}

// Pushes stash.zel[name] (undefined when missing).
void PushHelper(duk_context* c, const char* name) {
  duk_push_global_stash(c);
  duk_get_prop_string(c, -1, "zel");
  duk_get_prop_string(c, -1, name);
  duk_remove(c, -2);
  duk_remove(c, -2);
}

// Natives the bootstrap hands to the page's environment; each one only reads its arguments.
duk_ret_t NativePost(duk_context* ctx) {
  duk_size_t length = 0;
  const char* text = duk_get_lstring(ctx, 0, &length);
  ZelEmbeddedWebPage::HeapState* heap = StateOf(ctx);
  if (text && !heap->closing) heap->page->OnPost(ZelCesu8ToUtf8(std::string_view(text, length)));
  return 0;
}

duk_ret_t NativeConsole(duk_context* ctx) {
  duk_size_t levelLength = 0, length = 0;
  const char* level = duk_get_lstring(ctx, 0, &levelLength);
  const char* text = duk_get_lstring(ctx, 1, &length);
  ZelEmbeddedWebPage::HeapState* heap = StateOf(ctx);
  if (level && text && !heap->closing)
    heap->page->Host().PageConsole(std::string(level, levelLength),
                                   ZelCesu8ToUtf8(std::string_view(text, length)));
  return 0;
}

duk_ret_t NativeReport(duk_context* ctx) {
  duk_size_t length = 0;
  const char* text = duk_get_lstring(ctx, 0, &length);
  ZelEmbeddedWebPage::HeapState* heap = StateOf(ctx);
  if (text && !heap->closing) heap->page->Host().PageError(ZelCesu8ToUtf8(std::string_view(text, length)));
  return 0;
}

bool TimerId(duk_context* ctx, duk_idx_t index, std::int64_t& id) {
  const double value = duk_get_number_default(ctx, index, 0.0);
  if (!(value >= 1.0 && value <= 9007199254740992.0)) return false;
  id = static_cast<std::int64_t>(value);
  return true;
}

duk_ret_t NativeSetTimer(duk_context* ctx) {
  std::int64_t id = 0;
  const double delay = duk_get_number_default(ctx, 1, 0.0);
  ZelEmbeddedWebPage::HeapState* heap = StateOf(ctx);
  if (TimerId(ctx, 0, id) && !heap->closing) heap->page->OnTimerRequest(id, delay);
  return 0;
}

duk_ret_t NativeClearTimer(duk_context* ctx) {
  std::int64_t id = 0;
  ZelEmbeddedWebPage::HeapState* heap = StateOf(ctx);
  if (TimerId(ctx, 0, id)) heap->page->OnTimerClear(id);
  return 0;
}

duk_ret_t NativeNavigate(duk_context* ctx) {
  duk_size_t length = 0;
  const char* url = duk_safe_to_lstring(ctx, 0, &length);
  ZelEmbeddedWebPage::HeapState* heap = StateOf(ctx);
  if (url && !heap->closing) heap->page->OnNavigate(ZelCesu8ToUtf8(std::string_view(url, length)));
  return 0;
}

// The getter of location.href: the document's URL, as the environment was given it.
duk_ret_t NativeHref(duk_context* ctx) {
  duk_push_this(ctx);
  duk_get_prop_string(ctx, -1, "\xFFhref");
  return 1;
}

duk_ret_t NativeClock(duk_context* ctx) {
  duk_push_number(ctx, static_cast<double>(ZelEventLoop::Get().Now()));
  return 1;
}

duk_ret_t NativeSettle(duk_context* ctx) {
  const double id = duk_get_number_default(ctx, 0, 0.0);
  const bool ok = duk_get_boolean_default(ctx, 1, 0) != 0;
  duk_size_t length = 0;
  const char* text = duk_get_lstring(ctx, 2, &length);
  ZelEmbeddedWebPage::HeapState* heap = StateOf(ctx);
  if (id >= 1.0 && id <= 2147483647.0 && !heap->closing)
    heap->page->OnSettle(static_cast<int>(id), ok, text ? text : "", text ? length : 0);
  return 0;
}

// A request of the page: (id, method, url, headers, body, sync), the body a string, bytes (an
// ArrayBuffer or a view of one) or null. A synchronous request gets its answer as the value
// ({status, statusText, headers, body, url}, or undefined for a network error); any other
// gets nothing now and its answer later.
duk_ret_t NativeRequest(duk_context* ctx) {
  const double id = duk_get_number_default(ctx, 0, 0.0);
  duk_size_t methodLength = 0, urlLength = 0, headersLength = 0, bodyLength = 0;
  const char* method = duk_get_lstring(ctx, 1, &methodLength);
  const char* url = duk_get_lstring(ctx, 2, &urlLength);
  const char* headers = duk_get_lstring(ctx, 3, &headersLength);
  const char* body = nullptr;
  bool text = false;
  if (duk_is_string(ctx, 4)) {
    body = duk_get_lstring(ctx, 4, &bodyLength);
    text = true;
  } else if (duk_is_buffer_data(ctx, 4)) {
    body = static_cast<const char*>(duk_get_buffer_data(ctx, 4, &bodyLength));
  }
  const bool sync = duk_get_boolean_default(ctx, 5, 0) != 0;
  ZelEmbeddedWebPage::HeapState* heap = StateOf(ctx);
  if (!method || !url || !headers || !(id >= 1.0 && id <= 2147483647.0) || heap->closing) return 0;
  {
    // Everything the host makes is kept in the heap's state or gone before the engine is called.
    std::string bytes = !body ? std::string() : text ? ZelCesu8ToUtf8(std::string_view(body, bodyLength))
                                                      : std::string(body, bodyLength);
    heap->syncAnswer = ZelEmbeddedAnswer();
    heap->page->OnRequest(static_cast<int>(id), std::string(method, methodLength), std::string(url, urlLength),
                          std::string(headers, headersLength), std::move(bytes), sync, heap->syncAnswer);
  }
  const ZelEmbeddedAnswer& answer = heap->syncAnswer;
  if (!sync || !answer.ok) return 0;
  duk_push_object(ctx);
  duk_push_number(ctx, answer.status);
  duk_put_prop_string(ctx, -2, "status");
  duk_push_lstring(ctx, answer.statusText.data(), answer.statusText.size());
  duk_put_prop_string(ctx, -2, "statusText");
  duk_push_lstring(ctx, answer.headers.data(), answer.headers.size());
  duk_put_prop_string(ctx, -2, "headers");
  duk_push_lstring(ctx, answer.body.data(), answer.body.size());
  duk_put_prop_string(ctx, -2, "body");
  duk_push_lstring(ctx, answer.url.data(), answer.url.size());
  duk_put_prop_string(ctx, -2, "url");
  heap->syncAnswer = ZelEmbeddedAnswer();  // the page holds it now
  return 1;
}

duk_ret_t NativeCancelRequest(duk_context* ctx) {
  const double id = duk_get_number_default(ctx, 0, 0.0);
  ZelEmbeddedWebPage::HeapState* heap = StateOf(ctx);
  if (id >= 1.0 && id <= 2147483647.0) heap->page->OnCancelRequest(static_cast<int>(id));
  return 0;
}

// Runs the callbacks of the page's thenables that are due, at the end of a host entry (inside
// its protected call); the first error, if any, into `error`.
void DrainJobs(duk_context* c, std::string& error) {
  const duk_idx_t top = duk_get_top(c);
  PushHelper(c, "drain");
  if (duk_pcall(c, 0) != 0 && error.empty()) TopText(c, error);
  duk_set_top(c, top);
}

// A dialog of the page (kind, message, a prompt's default), answered at once by the host:
// confirm a boolean, prompt a text or null, the others undefined.
duk_ret_t NativeDialog(duk_context* ctx) {
  duk_size_t kindLength = 0, messageLength = 0, defaultLength = 0;
  const char* kind = duk_get_lstring(ctx, 0, &kindLength);
  const char* message = duk_get_lstring(ctx, 1, &messageLength);
  const char* given = duk_get_lstring(ctx, 2, &defaultLength);
  ZelEmbeddedWebPage::HeapState* heap = StateOf(ctx);
  if (!kind || !message || !given || heap->closing) return 0;
  const std::string_view which(kind, kindLength);
  const bool confirm = which == "confirm", prompt = which == "prompt";
  bool accept = false;
  {
    // The answer is kept in the heap's state: no C++ object lives while the engine is called.
    const ZelWebDialogAnswer reply =
        heap->page->OnDialog(std::string(which), ZelCesu8ToUtf8(std::string_view(message, messageLength)),
                             ZelCesu8ToUtf8(std::string_view(given, defaultLength)));
    accept = reply.accept;
    heap->dialogText = ZelUtf8ToCesu8(reply.text);
  }
  if (confirm) {
    duk_push_boolean(ctx, accept);
    return 1;
  }
  if (!prompt) return 0;
  if (accept)
    duk_push_lstring(ctx, heap->dialogText.data(), heap->dialogText.size());
  else
    duk_push_null(ctx);
  return 1;
}

// The page's dialogs, as a browser names them; each one is answered by the host at once.
constexpr std::string_view kDialogs = R"JS((function (g, dialog) {
  function said(args, i) { return args.length > i && args[i] !== undefined ? String(args[i]) : ''; }
  g.alert = function () { dialog('alert', said(arguments, 0), ''); };
  g.confirm = function () { return dialog('confirm', said(arguments, 0), ''); };
  g.prompt = function () { return dialog('prompt', said(arguments, 0), said(arguments, 1)); };
  g.print = function () { dialog('print', '', ''); };
}))JS";

// The page's environment, written in the page's own language. Its arguments are the global
// object, the natives above and the location; the object it answers stays in the global
// stash, out of the page's reach, so the page cannot replace what the host relies on.
constexpr std::string_view kBootstrapPart1 = R"JS((function (g, post, log, setTimer, clearTimer, settle, report, loc, title, clock, epoch, seed) {
  var stringify = JSON.stringify, slice = Array.prototype.slice;
  var RealDate = g.Date, start = clock();
  function current() { return epoch + clock(); }
  function FakeDate(a, b, c, d, e, f, h) {
    if (!(this instanceof FakeDate)) { return String(new RealDate(current())); }
    switch (arguments.length) {
      case 0: return new RealDate(current());
      case 1: return new RealDate(a);
      case 2: return new RealDate(a, b);
      case 3: return new RealDate(a, b, c);
      case 4: return new RealDate(a, b, c, d);
      case 5: return new RealDate(a, b, c, d, e);
      case 6: return new RealDate(a, b, c, d, e, f);
      default: return new RealDate(a, b, c, d, e, f, h);
    }
  }
  FakeDate.prototype = RealDate.prototype;
  FakeDate.now = current;
  FakeDate.parse = RealDate.parse;
  FakeDate.UTC = RealDate.UTC;
  RealDate.prototype.constructor = FakeDate;
  g.Date = FakeDate;
  g.performance = { now: function () { return clock() - start; } };
  seed = seed | 0;
)JS";
constexpr std::string_view kBootstrapPart2 = R"JS(  var timers = {}, nextTimer = 0, listeners = {};
)JS";
constexpr std::string_view kBootstrapPart3 = R"JS(  function line(args) {
    var parts = [];
    for (var i = 0; i < args.length; i++) { parts.push(show(args[i])); }
    return parts.join(' ');
  }
  g.window = g; g.self = g; g.globalThis = g;
  loc.toString = function () { return loc.href; };
  g.location = loc;
  g.document = { title: title, URL: loc.href, readyState: 'loading' };
  g.navigator = { userAgent: 'ZelHostWebViewer' };
  g.console = {
    log: function () { log('log', line(arguments)); },
    info: function () { log('info', line(arguments)); },
    warn: function () { log('warn', line(arguments)); },
    error: function () { log('error', line(arguments)); },
    debug: function () { log('debug', line(arguments)); }
  };
  g.zelHost = { postMessage: function (t) { post(String(t)); } };
  function schedule(fn, ms, args, repeat) {
    var id = ++nextTimer;
    ms = Number(ms);
    if (!(ms > 0)) { ms = 0; }
    timers[id] = { fn: fn, args: args, ms: ms, repeat: repeat };
    setTimer(id, ms);
    return id;
  }
  g.setTimeout = function (fn, ms) { return schedule(fn, ms, slice.call(arguments, 2), false); };
  g.setInterval = function (fn, ms) { return schedule(fn, ms, slice.call(arguments, 2), true); };
  g.clearTimeout = g.clearInterval = function (id) {
    id = Number(id);
    if (timers.hasOwnProperty(id)) { delete timers[id]; clearTimer(id); }
  };
  g.addEventListener = function (type, fn) {
    if (typeof fn !== 'function') { return; }
    var l = listeners.hasOwnProperty(type) ? listeners[type] : (listeners[type] = []);
    if (l.indexOf(fn) < 0) { l.push(fn); }
  };
  g.removeEventListener = function (type, fn) {
    var l = listeners.hasOwnProperty(type) ? listeners[type] : null;
    var i = l ? l.indexOf(fn) : -1;
    if (i >= 0) { l.splice(i, 1); }
  };
  function dispatch(type) {
    var l = listeners.hasOwnProperty(type) ? listeners[type].slice() : [], ev = { type: type, target: g };
    for (var i = 0; i < l.length; i++) { try { l[i].call(g, ev); } catch (e) { report(String(e)); } }
    if (type === 'load' && typeof g.onload === 'function') {
      try { g.onload.call(g, ev); } catch (e2) { report(String(e2)); }
    }
  }
  return {
    text: text,
    fire: function (id) {
      if (!timers.hasOwnProperty(id)) { return; }
      var t = timers[id];
      if (t.repeat) { setTimer(id, t.ms); } else { delete timers[id]; }
      if (typeof t.fn === 'function') { t.fn.apply(g, t.args); } else { (0, eval)(String(t.fn)); }
    },
    load: function () {
      g.document.readyState = 'interactive';
      dispatch('DOMContentLoaded');
      g.document.readyState = 'complete';
      dispatch('load');
    },
    deferred: function (v, id) {
      if (v === null || (typeof v !== 'object' && typeof v !== 'function')) { return false; }
      var then = v.then;
      if (typeof then !== 'function') { return false; }
      var done = false;
      function finish(ok, x) {
        if (done) { return; }
        done = true;
        var t;
        if (ok) {
          try { t = text(x); } catch (e) { ok = false; t = String(e); }
        } else {
          try { t = String(x); } catch (e3) { t = 'Error'; }
        }
        settle(id, ok, t);
      }
      then.call(v, function (x) { finish(true, x); }, function (e) { finish(false, e); });
      return true;
    }
  };
}))JS";

// The script, its pieces joined once.
const std::string& BootstrapScript() {
  static const std::string script = zelpagescript::Joined(
      {kBootstrapPart1, zelpagescript::kSeededRandom, kBootstrapPart2, zelpagescript::kValueTexts, kBootstrapPart3});
  return script;
}

struct LocationField {
  const char* name;
  std::string value;  // engine form
};

}  // namespace

// One host entry into the engine: a fresh execution budget for the outermost one.
struct ZelWebPageEntry {
  explicit ZelWebPageEntry(ZelEmbeddedWebPage& page) : _Page(page) {
    if (_Page._Depth++ == 0) {
      const std::int64_t budget = ZelWebServer::ScriptBudget();
      _Page._Heap->checksLeft = budget <= 0 ? 0 : (budget + kInstructionsPerCheck - 1) / kInstructionsPerCheck;
      _Page._Heap->nativeUnits = 0;
      _Page._Heap->expired = false;
    }
  }
  ~ZelWebPageEntry() {
    if (--_Page._Depth == 0) duk_set_top(_Page._Heap->ctx, 0);
  }
  ZelWebPageEntry(const ZelWebPageEntry&) = delete;
  ZelWebPageEntry& operator=(const ZelWebPageEntry&) = delete;
  ZelEmbeddedWebPage& _Page;
};

ZelEmbeddedWebPage::ZelEmbeddedWebPage(ZelWebPageHost& host, const std::string& url)
    : ZelWebPage(host, url), _Url(url), _LocationOrigin(ZelWebPageLocation::Parse(url).origin) {}

std::unique_ptr<ZelWebPage> ZelWebPage::CreateEmbedded(ZelWebPageHost& host, const std::string& url,
                                                       const std::string& title, std::string& error) {
  std::unique_ptr<ZelEmbeddedWebPage> page(new ZelEmbeddedWebPage(host, url));
  if (!page->Start(url, title, error)) return nullptr;
  return page;
}

bool ZelEmbeddedWebPage::Start(const std::string& url, const std::string& title, std::string& error) {
  ZelEmbeddedWebPage* page = this;
  page->_Heap = std::make_unique<HeapState>();
  page->_Heap->page = page;
  page->_Heap->limit = ZelWebServer::MemoryLimit();
  page->_Heap->ctx = duk_create_heap(HeapAlloc, HeapRealloc, HeapFree, page->_Heap.get(), HeapFatal);
  if (!page->_Heap->ctx) {
    error = "the page's engine could not start";
    return false;
  }

  const ZelWebPageLocation location = ZelWebPageLocation::Parse(url);
  const std::vector<LocationField> fields = {
      {"href", ZelUtf8ToCesu8(location.href)},         {"protocol", ZelUtf8ToCesu8(location.protocol)},
      {"host", ZelUtf8ToCesu8(location.host)},         {"hostname", ZelUtf8ToCesu8(location.hostname)},
      {"port", ZelUtf8ToCesu8(location.port)},         {"pathname", ZelUtf8ToCesu8(location.pathname)},
      {"search", ZelUtf8ToCesu8(location.search)},     {"hash", ZelUtf8ToCesu8(location.hash)},
      {"origin", ZelUtf8ToCesu8(location.origin)}};
  const std::string titleText = ZelUtf8ToCesu8(title);
  std::string failure;

  struct Init {
    const std::vector<LocationField>* fields;
    const std::string* title;
    std::string* failure;
    duk_ret_t operator()(duk_context* c) {
      duk_push_string(c, "zel:environment");
      if (duk_pcompile_lstring_filename(c, 0, BootstrapScript().data(), BootstrapScript().size()) != 0 ||
          duk_pcall(c, 0) != 0) {
        TopText(c, *failure);
        return 0;
      }
      duk_push_global_object(c);
      duk_push_c_function(c, NativePost, 1);
      duk_push_c_function(c, NativeConsole, 2);
      duk_push_c_function(c, NativeSetTimer, 2);
      duk_push_c_function(c, NativeClearTimer, 1);
      duk_push_c_function(c, NativeSettle, 3);
      duk_push_c_function(c, NativeReport, 1);
      duk_push_object(c);
      for (const LocationField& field : *fields) {
        duk_push_lstring(c, field.value.data(), field.value.size());
        duk_put_prop_string(c, -2, field.name);
      }
      duk_push_lstring(c, title->data(), title->size());
      duk_push_c_function(c, NativeClock, 0);
      duk_push_number(c, kZelWebEpochMs);
      duk_push_number(c, static_cast<double>(kZelWebRandomSeed));
      if (duk_pcall(c, 12) != 0) {
        TopText(c, *failure);
        return 0;
      }
      duk_push_global_stash(c);
      duk_dup(c, -2);
      duk_put_prop_string(c, -2, "zel");
      // Navigation: the location's href becomes an accessor (its value kept under a hidden
      // key), and assign and replace navigate as setting it does.
      duk_get_global_string(c, "location");
      duk_get_prop_string(c, -1, "href");
      duk_put_prop_string(c, -2, "\xFFhref");
      duk_push_string(c, "href");
      duk_push_c_function(c, NativeHref, 0);
      duk_push_c_function(c, NativeNavigate, 1);
      duk_def_prop(c, -4, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_ENUMERABLE);
      duk_push_c_function(c, NativeNavigate, 1);
      duk_put_prop_string(c, -2, "assign");
      duk_push_c_function(c, NativeNavigate, 1);
      duk_put_prop_string(c, -2, "replace");
      duk_pop(c);
      duk_pop_2(c);
      duk_push_string(c, "zel:dialogs");
      if (duk_pcompile_lstring_filename(c, 0, kDialogs.data(), kDialogs.size()) != 0 || duk_pcall(c, 0) != 0) {
        TopText(c, *failure);
        return 0;
      }
      duk_push_global_object(c);
      duk_push_c_function(c, NativeDialog, 3);
      if (duk_pcall(c, 2) != 0) {
        TopText(c, *failure);
        return 0;
      }
      duk_pop(c);
      duk_push_string(c, "zel:requests");
      const std::string_view requests = zelembedded::kRequests;
      if (duk_pcompile_lstring_filename(c, 0, requests.data(), requests.size()) != 0 || duk_pcall(c, 0) != 0) {
        TopText(c, *failure);
        return 0;
      }
      duk_push_global_object(c);
      duk_push_global_stash(c);
      duk_get_prop_string(c, -1, "zel");
      duk_remove(c, -2);
      duk_push_c_function(c, NativeRequest, 6);
      duk_push_c_function(c, NativeCancelRequest, 1);
      duk_push_c_function(c, NativeReport, 1);
      if (duk_pcall(c, 5) != 0) TopText(c, *failure);
      return 0;
    }
  } init{&fields, &titleText, &failure};

  {
    ZelWebPageEntry entry(*page);
    if (SafeCall(page->_Heap->ctx, init, 0, 0) != DUK_EXEC_SUCCESS && failure.empty())
      failure = "the page's environment could not be set up";
  }
  if (!failure.empty()) {
    error = failure;
    return false;
  }
  return true;
}

void ZelEmbeddedWebPage::DoLoad(const ZelWebDocument& document) {
  // Unloaded from inside (a script of the document) the page is closed, not gone: stop then.
  _Loading = true;
  // Said, not skipped in silence: a page whose code is all in modules otherwise just never
  // reports itself loaded.
  if (document.moduleScripts > 0)
    _Host.PageConsole("warning", std::to_string(document.moduleScripts) +
                                     (document.moduleScripts == 1 ? " <script type=\"module\"> was" : " <script type=\"module\"> were") +
                                     " not run: the embedded engine runs ES5 scripts only; a browser engine runs modules");
  int inlineCount = 0;
  for (const ZelWebDocumentScript& script : document.scripts) {
    if (IsClosed()) break;
    std::string code, name, reason;
    if (script.external) {
      name = ZelWebServer::ResolveReference(_Url, script.src);
      if (!ZelWebReadResource(name, code, reason)) {
        _Host.PageError("cannot load script " + name);
        continue;
      }
    } else {
      code = script.code;
      name = _Url + "#inline-" + std::to_string(++inlineCount);
    }
    const ZelWebScriptOutcome outcome = DoRunScript(code, name);
    if (!outcome.ok) _Host.PageError(outcome.text);
  }
  if (!IsClosed()) DispatchLoadEvents();
  _Loading = false;
}

void ZelEmbeddedWebPage::DoClose() {
  for (const auto& [id, loopId] : _Timers) _Host.PageCancelTimer(loopId);
  _Timers.clear();
  _Pending.clear();
  ForgetRequests();
  if (_Navigation) _Host.PageCancelTimer(_Navigation);
  _Navigation = 0;
  if (_Heap) _Heap->closing = true;
}

void ZelEmbeddedWebPage::DestroyHeap(HeapState& heap) {
  if (!heap.ctx) return;
  // Finalizers may still run while the heap goes: they get a budget and reach no host.
  heap.closing = true;
  ++_Depth;
  heap.checksLeft = 16;
  heap.expired = false;
  duk_destroy_heap(heap.ctx);
  heap.ctx = nullptr;
  --_Depth;
}

ZelEmbeddedWebPage::~ZelEmbeddedWebPage() {
  DoClose();
  if (_Heap) DestroyHeap(*_Heap);
}

void ZelEmbeddedWebPage::OnNavigate(const std::string& reference) {
  std::string url = ZelWebServer::ResolveReference(_Url, reference);
  if (_Navigation) _Host.PageCancelTimer(_Navigation);
  _Navigation = _Host.PageSetTimer(0, [this, url = std::move(url)] {
    _Navigation = 0;
    Navigate(url);
  });
}

// The new document gets a heap of its own; the page keeps the origin it was made for, so that
// a document of another site, loaded this way, is not heard (ZelWebPage::Posted).
void ZelEmbeddedWebPage::Navigate(const std::string& url) {
  if (IsClosed()) return;
  if (_Depth > 0) return OnNavigate(url);  // reached from a wait inside the page's own code
  std::string html, reason;
  if (!ZelWebReadResource(url, html, reason)) return _Host.PageError("cannot open " + url + ": " + reason);
  const ZelWebDocument document = ZelWebParseHtml(html);

  for (const auto& [id, loopId] : _Timers) _Host.PageCancelTimer(loopId);
  _Timers.clear();
  _Pending.clear();
  ForgetRequests();  // the old document's requests get no answer
  std::unique_ptr<HeapState> previous = std::move(_Heap);
  const std::string previousUrl = std::exchange(_Url, url);
  std::string error;
  if (!Start(url, document.title, error)) {
    if (_Heap) DestroyHeap(*_Heap);
    _Heap = std::move(previous);
    _Url = previousUrl;
    return _Host.PageError("cannot open " + url + ": " + error);
  }
  DestroyHeap(*previous);
  _LocationOrigin = ZelWebPageLocation::Parse(url).origin;
  DoLoad(document);
}

ZelWebScriptOutcome ZelEmbeddedWebPage::DoRunScript(std::string_view code, const std::string& fileName) {
  ZelWebScriptOutcome outcome;
  const std::string source = ZelUtf8ToCesu8(code);
  const std::string file = ZelUtf8ToCesu8(fileName);

  std::string later;  // an error of the callbacks run after the script
  struct Run {
    const std::string* source;
    const std::string* file;
    ZelWebScriptOutcome* outcome;
    std::string* later;
    duk_ret_t operator()(duk_context* c) {
      const duk_idx_t base = duk_get_top(c);
      duk_push_lstring(c, file->data(), file->size());
      if (duk_pcompile_lstring_filename(c, 0, source->data(), source->size()) != 0 || duk_pcall(c, 0) != 0) {
        outcome->ok = false;
        TopText(c, outcome->text);
      } else {
        PushHelper(c, "text");
        duk_swap(c, -1, -2);
        outcome->ok = duk_pcall(c, 1) == 0;
        TopText(c, outcome->text);
      }
      duk_set_top(c, base);
      DrainJobs(c, *later);
      return 0;
    }
  } run{&source, &file, &outcome, &later};

  {
    ZelWebPageEntry entry(*this);
    if (SafeCall(_Heap->ctx, run, 0, 0) != DUK_EXEC_SUCCESS) {
      outcome.ok = false;
      TopText(_Heap->ctx, outcome.text);
    }
  }
  if (!later.empty() && !IsClosed()) _Host.PageError(std::move(later));
  return outcome;
}

void ZelEmbeddedWebPage::DoRunDeferred(std::string_view code, Settle settle) {
  const int id = _NextSettleId++;
  _Pending[id] = std::move(settle);
  const std::string source = ZelUtf8ToCesu8(code);
  enum class State { Error, Value, Pending };
  State state = State::Error;
  std::string text;

  std::string later;  // an error of the callbacks run after the code
  struct Run {
    const std::string* source;
    int id;
    State* state;
    std::string* text;
    std::string* later;
    duk_ret_t operator()(duk_context* c) {
      const duk_idx_t base = duk_get_top(c);
      Evaluate(c);
      duk_set_top(c, base);
      DrainJobs(c, *later);
      return 0;
    }
    void Evaluate(duk_context* c) {
      duk_push_string(c, "zel:deferred");
      if (duk_pcompile_lstring_filename(c, 0, source->data(), source->size()) != 0 || duk_pcall(c, 0) != 0) {
        *state = State::Error;
        TopText(c, *text);
        return;
      }
      PushHelper(c, "deferred");
      duk_dup(c, -2);
      duk_push_int(c, id);
      if (duk_pcall(c, 2) != 0) {
        *state = State::Error;
        TopText(c, *text);
        return;
      }
      if (duk_get_boolean_default(c, -1, 0)) {
        *state = State::Pending;
        return;
      }
      duk_pop(c);
      PushHelper(c, "text");
      duk_swap(c, -1, -2);
      *state = duk_pcall(c, 1) == 0 ? State::Value : State::Error;
      TopText(c, *text);
    }
  } run{&source, id, &state, &text, &later};

  {
    ZelWebPageEntry entry(*this);
    if (SafeCall(_Heap->ctx, run, 0, 0) != DUK_EXEC_SUCCESS) {
      state = State::Error;
      TopText(_Heap->ctx, text);
    }
  }
  if (!later.empty() && !IsClosed()) _Host.PageError(std::move(later));
  if (state == State::Pending) return;
  auto it = _Pending.find(id);
  if (it == _Pending.end()) return;  // the page settled it already
  Settle done = std::move(it->second);
  _Pending.erase(it);
  if (done) done(state == State::Value, std::move(text));
}

void ZelEmbeddedWebPage::OnSettle(int id, bool ok, const char* text, std::size_t length) {
  auto it = _Pending.find(id);
  if (it == _Pending.end()) return;
  Settle done = std::move(it->second);
  _Pending.erase(it);
  if (done) done(ok, ZelCesu8ToUtf8(std::string_view(text, length)));
}

void ZelEmbeddedWebPage::DispatchLoadEvents() {
  std::string error;
  struct Run {
    std::string* error;
    duk_ret_t operator()(duk_context* c) {
      const duk_idx_t base = duk_get_top(c);
      PushHelper(c, "load");
      if (duk_pcall(c, 0) != 0) TopText(c, *error);
      duk_set_top(c, base);
      DrainJobs(c, *error);
      return 0;
    }
  } run{&error};
  {
    ZelWebPageEntry entry(*this);
    if (SafeCall(_Heap->ctx, run, 0, 0) != DUK_EXEC_SUCCESS) TopText(_Heap->ctx, error);
  }
  if (!error.empty()) _Host.PageError(std::move(error));
}

void ZelEmbeddedWebPage::OnTimerRequest(std::int64_t id, double delayMs) {
  // Browsers clamp delays to a signed 32-bit count of milliseconds.
  std::int64_t delay = 0;
  if (delayMs > 0) delay = delayMs >= 2147483647.0 ? 2147483647 : static_cast<std::int64_t>(delayMs);
  auto it = _Timers.find(id);
  if (it != _Timers.end()) {
    _Host.PageCancelTimer(it->second);
    _Timers.erase(it);
  }
  _Timers[id] = _Host.PageSetTimer(delay, [this, id] { FireTimer(id); });
}

void ZelEmbeddedWebPage::OnTimerClear(std::int64_t id) {
  auto it = _Timers.find(id);
  if (it == _Timers.end()) return;
  _Host.PageCancelTimer(it->second);
  _Timers.erase(it);
}

void ZelEmbeddedWebPage::FireTimer(std::int64_t id) {
  _Timers.erase(id);  // this loop timer has fired; an interval asks for the next one
  std::string error;
  struct Run {
    std::int64_t id;
    std::string* error;
    duk_ret_t operator()(duk_context* c) {
      const duk_idx_t base = duk_get_top(c);
      PushHelper(c, "fire");
      duk_push_number(c, static_cast<double>(id));
      if (duk_pcall(c, 1) != 0) TopText(c, *error);
      duk_set_top(c, base);
      DrainJobs(c, *error);
      return 0;
    }
  } run{id, &error};
  {
    ZelWebPageEntry entry(*this);
    if (SafeCall(_Heap->ctx, run, 0, 0) != DUK_EXEC_SUCCESS) TopText(_Heap->ctx, error);
  }
  if (!error.empty()) _Host.PageError(std::move(error));
}

namespace {

// The phrase a browser gives a status it is answered without one.
const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

std::vector<std::pair<std::string, std::string>> HeaderList(std::string_view lines) {
  std::vector<std::pair<std::string, std::string>> headers;
  while (!lines.empty()) {
    const std::size_t end = lines.find("\r\n");
    const std::string_view line = lines.substr(0, end);
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    headers.emplace_back(ZelCesu8ToUtf8(line.substr(0, colon)), ZelCesu8ToUtf8(value));
  }
  return headers;
}

// The bytes an answer holds.
std::size_t Size(const ZelEmbeddedAnswer& answer) {
  return answer.body.size() + answer.headers.size() + answer.url.size() + answer.statusText.size();
}

// The answer to a request of the page, as a browser in front of the platform's servers gets
// it: a file of the web roots, the page server's answer, or a network error for anything else
// (another origin: the request reaches nothing).
ZelEmbeddedAnswer Serve(const std::string& method, const std::string& url, const std::string& headerLines,
                        std::string body) {
  ZelEmbeddedAnswer answer;
  std::string base, below;
  if (!ZelWebServer::ServerOf(url, base, below)) return answer;
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string content;
  if (below.compare(0, 9, "/webapps/") == 0) {
    std::string reason;
    if (!ZelWebReadResource(url, content, reason)) return answer;
    headers = {{"Content-Type", ZelWebContentType(url)}, {"Cache-Control", "no-store"}};
  } else if (ZelPageServerTakes(url)) {
    ZelWebRequest request{method, url, HeaderList(headerLines), std::move(body)};
    ZelWebResponse response = ZelPageServerAnswer(request);
    // A status a browser cannot take as an answer fails as the browser fails it.
    if (response.status < 200 || response.status > 599) return answer;
    status = response.status;
    headers = std::move(response.headers);
    content = std::move(response.body);
    answer.delayMs = std::max<std::int64_t>(response.delayMs, 0);
  } else {
    return answer;
  }
  if (method == "HEAD" || status == 204 || status == 205 || status == 304) content.clear();
  answer.ok = true;
  answer.status = status;
  answer.statusText = ReasonPhrase(status);
  for (const auto& [name, value] : headers) {
    if (!answer.headers.empty()) answer.headers += "\r\n";
    answer.headers += ZelUtf8ToCesu8(name) + ": " + ZelUtf8ToCesu8(value);
  }
  answer.body = ZelUtf8ToCesu8(content);
  answer.url = ZelUtf8ToCesu8(url);
  return answer;
}

}  // namespace

void ZelEmbeddedWebPage::OnRequest(int id, const std::string& method, const std::string& reference,
                                   const std::string& headers, std::string body, bool sync,
                                   ZelEmbeddedAnswer& answer) {
  if (IsClosed()) return;
  std::string url = ZelWebServer::ResolveReference(_Url, ZelCesu8ToUtf8(reference));
  url.resize(std::min(url.size(), url.find('#')));  // a browser sends no fragment
  if (sync) {
    // Answered at once, whatever its delay: the page waits for nothing else.
    answer = Serve(ZelCesu8ToUtf8(method), url, headers, std::move(body));
    return;
  }
  OnCancelRequest(id);
  Answering& pending = _Answers[id];
  pending.method = ZelCesu8ToUtf8(method);
  pending.url = std::move(url);
  pending.headers = headers;
  if (!Held(body.size())) {
    pending.dropped = true;
  } else {
    pending.body = std::move(body);
    _AnswerBytes += pending.body.size();
  }
  // Sent once the page's current code has returned, as a browser sends it.
  pending.timer = _Host.PageSetTimer(0, [this, id] { SendRequest(id); });
}

// Whether the page's requests and answers not taken yet may hold `bytes` more: as much as the
// page's heap may, so that a page that asks for more at once gets network errors beyond that.
bool ZelEmbeddedWebPage::Held(std::size_t bytes) const {
  const std::size_t limit = ZelWebServer::MemoryLimit();
  return bytes <= limit - std::min(_AnswerBytes, limit);
}

void ZelEmbeddedWebPage::SendRequest(int id) {
  auto it = _Answers.find(id);
  if (it == _Answers.end() || IsClosed()) return;
  Answering& pending = it->second;
  _AnswerBytes -= std::min(_AnswerBytes, pending.body.size());
  if (!pending.dropped) pending.answer = Serve(pending.method, pending.url, pending.headers, std::move(pending.body));
  pending.body = std::string();
  if (pending.dropped || (pending.answer.ok && !Held(Size(pending.answer)))) {
    _Host.PageError("the answer to " + pending.method + " " + pending.url +
                    " was dropped: the page's requests and answers not yet taken would hold more than its heap may");
    pending.answer = ZelEmbeddedAnswer();
  }
  _AnswerBytes += Size(pending.answer);
  pending.timer = _Host.PageSetTimer(pending.answer.delayMs, [this, id] { DeliverAnswer(id); });
}

void ZelEmbeddedWebPage::OnCancelRequest(int id) {
  auto it = _Answers.find(id);
  if (it == _Answers.end()) return;
  _Host.PageCancelTimer(it->second.timer);
  _AnswerBytes -= std::min(_AnswerBytes, Size(it->second.answer) + it->second.body.size());
  _Answers.erase(it);
}

void ZelEmbeddedWebPage::ForgetRequests() {
  for (const auto& [id, pending] : _Answers) _Host.PageCancelTimer(pending.timer);
  _Answers.clear();
  _AnswerBytes = 0;
}

void ZelEmbeddedWebPage::DeliverAnswer(int id) {
  auto it = _Answers.find(id);
  if (it == _Answers.end() || IsClosed()) return;
  const ZelEmbeddedAnswer answer = std::move(it->second.answer);
  _Answers.erase(it);
  _AnswerBytes -= std::min(_AnswerBytes, Size(answer));
  std::string error;
  struct Run {
    int id;
    const ZelEmbeddedAnswer* answer;
    std::string* error;
    duk_ret_t operator()(duk_context* c) {
      const duk_idx_t base = duk_get_top(c);
      PushHelper(c, "answer");
      duk_push_int(c, id);
      duk_push_boolean(c, answer->ok);
      duk_push_number(c, answer->status);
      duk_push_lstring(c, answer->statusText.data(), answer->statusText.size());
      duk_push_lstring(c, answer->headers.data(), answer->headers.size());
      duk_push_lstring(c, answer->body.data(), answer->body.size());
      duk_push_lstring(c, answer->url.data(), answer->url.size());
      if (duk_pcall(c, 7) != 0) TopText(c, *error);
      duk_set_top(c, base);
      DrainJobs(c, *error);
      return 0;
    }
  } run{id, &answer, &error};
  {
    ZelWebPageEntry entry(*this);
    if (SafeCall(_Heap->ctx, run, 0, 0) != DUK_EXEC_SUCCESS) TopText(_Heap->ctx, error);
  }
  if (!error.empty() && !IsClosed()) _Host.PageError(std::move(error));
}

ZelWebPageLocation ZelWebPageLocation::Parse(const std::string& url) {
  ZelWebPageLocation location;
  location.href = url;
  std::string rest = url;
  const std::size_t hashAt = rest.find('#');
  if (hashAt != std::string::npos) {
    if (hashAt + 1 < rest.size()) location.hash = rest.substr(hashAt);
    rest.resize(hashAt);
  }
  const std::size_t queryAt = rest.find('?');
  if (queryAt != std::string::npos) {
    if (queryAt + 1 < rest.size()) location.search = rest.substr(queryAt);
    rest.resize(queryAt);
  }
  const std::size_t schemeAt = rest.find("://");
  if (schemeAt != std::string::npos && rest.find('/') > schemeAt) {
    location.protocol = rest.substr(0, schemeAt + 1);
    const std::size_t hostStart = schemeAt + 3;
    const std::size_t pathAt = rest.find('/', hostStart);
    location.host = rest.substr(hostStart, pathAt == std::string::npos ? std::string::npos : pathAt - hostStart);
    location.pathname = pathAt == std::string::npos ? "/" : rest.substr(pathAt);
    const std::size_t colon = location.host.rfind(':');
    location.hostname = colon == std::string::npos ? location.host : location.host.substr(0, colon);
    location.port = colon == std::string::npos ? "" : location.host.substr(colon + 1);
    location.origin = location.protocol + "//" + location.host;
  } else {
    location.pathname = rest;
    location.origin = "null";
  }
  return location;
}

namespace {

// Decodes one character at `i` (UTF-8, or the engine's 3-byte surrogate forms); answers
// false, and moves by one byte, on a malformed sequence.
bool DecodeOne(std::string_view s, std::size_t& i, char32_t& cp, bool allowSurrogates) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  int extra = 0;
  char32_t value = 0;
  if (c < 0x80) {
    cp = c;
    ++i;
    return true;
  } else if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
    value = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    value = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    value = c & 0x07;
  } else {
    ++i;
    return false;
  }
  if (i + static_cast<std::size_t>(extra) >= s.size()) {
    ++i;
    return false;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    value = (value << 6) | (t & 0x3F);
  }
  const bool overlong = (extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000);
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (overlong || value > 0x10FFFF || (surrogate && !allowSurrogates)) {
    ++i;
    return false;
  }
  i += static_cast<std::size_t>(extra) + 1;
  cp = value;
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Eight bytes at a time, a block of them before each test: a page posts messages of megabytes.
bool IsAscii(std::string_view s) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  constexpr std::size_t kBlock = 256;
  std::size_t at = 0;
  for (; at + kBlock <= s.size(); at += kBlock) {
    std::uint64_t any = 0;
    for (std::size_t i = at; i < at + kBlock; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, sizeof word);
      any |= word;
    }
    if (any & kHighBits) return false;
  }
  for (; at < s.size(); ++at)
    if (static_cast<unsigned char>(s[at]) >= 0x80) return false;
  return true;
}

}  // namespace

std::string ZelUtf8ToCesu8(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size() + 8);
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    if (!DecodeOne(utf8, i, cp, false)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      AppendUtf8(out, 0xD800 + (v >> 10));
      AppendUtf8(out, 0xDC00 + (v & 0x3FF));
    } else {
      AppendUtf8(out, cp);
    }
  }
  return out;
}

std::string ZelCesu8ToUtf8(std::string_view cesu8) {
  if (IsAscii(cesu8)) return std::string(cesu8);
  std::string out;
  out.reserve(cesu8.size());
  for (std::size_t i = 0; i < cesu8.size();) {
    char32_t cp = 0;
    if (!DecodeOne(cesu8, i, cp, true)) {
      AppendUtf8(out, 0xFFFD);
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::size_t j = i;
      char32_t low = 0;
      if (j < cesu8.size() && DecodeOne(cesu8, j, low, true) && low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
        i = j;
        continue;
      }
      cp = 0xFFFD;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}
