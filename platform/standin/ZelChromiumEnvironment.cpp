/*
 * Builds the JavaScript text that puts a page's documents and workers under the host's control.
 * The script reports to the host with JSON messages sent through zelHostCall, and the host drives
 * the top document by calling run, deferred or fire on __zelHost. Each of these calls brings the
 * host's virtual time as its first argument, so time in the page stands still between them. The
 * text is kept in pieces that are joined once, and the clock, epoch and seed marks are filled in
 * for each script requested.
 */
#include "ZelChromiumEnvironment.h"

#include "ZelChromiumJson.h"
#include "ZelPageScriptPieces.h"
#include "ZelWebPage.h"

namespace {

using namespace zelchromium;

// The channels that would leave the page, refused where they start (in documents and workers
// alike): what the interception of requests does not see (sockets, peer connections) and the
// workers it cannot reach (shared and service workers).
constexpr std::string_view kRefusedChannels = R"JS((function (g) {
  'use strict';
  function refused(name) {
    return function () { throw new DOMException(name + ' is refused: a panel has no network', 'SecurityError'); };
  }
  ['WebSocket', 'WebSocketStream', 'WebTransport', 'RTCPeerConnection', 'webkitRTCPeerConnection', 'SharedWorker']
    .forEach(function (name) {
      if (name in g) { Object.defineProperty(g, name, { value: refused(name), writable: false, configurable: false }); }
    });
  var workers = g.navigator && g.navigator.serviceWorker;
  if (workers) {
    Object.defineProperty(workers, 'register', { configurable: false, writable: false, value: function () {
      return Promise.reject(new DOMException('service workers are refused in a panel', 'SecurityError'));
    } });
  }
})(self);
)JS";

// Opens the function that part 3 closes, so later pieces share its variables. JSON.stringify,
// hasOwnProperty and others are captured here, before page scripts can replace them. Frames return
// at the `top` test: they keep posting, print and open but not the fake clock or __zelHost.
// FakeDate shares the real prototype, so instanceof still holds, and passes new.target on for
// subclasses. `now` and `start` begin equal: installed at 500, a later call bringing 750 makes
// performance.now() 250 and Date.now() epoch + 750.
constexpr std::string_view kEnvironmentPart1 = R"JS((function () {
  'use strict';
  var g = window, top = false;
  try { top = window.top === window; } catch (e) { top = false; }
  var wf = String.prototype.toWellFormed;
  function well(s) { return typeof wf === 'function' ? wf.call(s) : s; }
  var post = g.zelHostPost, call = g.zelHostCall;
  function send(t) { if (typeof post !== 'function') { post = g.zelHostPost; } post(well(String(t))); }
  function tell(o) { if (typeof call !== 'function') { call = g.zelHostCall; } call(stringify(o)); }
  var stringify = JSON.stringify, slice = Array.prototype.slice, hasOwn = Object.prototype.hasOwnProperty;
  g.zelHost = { postMessage: function (t) { send(t); } };
  g.print = function () { tell({ t: 'print' }); };
  // A panel opens no other window: the host is told instead.
  g.open = function (url) { tell({ t: 'popup', url: well(url === undefined ? '' : String(url)) }); return null; };
  if (!top) { return; }

  var now = @NOW@, start = @NOW@, epoch = @EPOCH@, seed = @SEED@ | 0;
  var RealDate = Date, indirect = eval;
  function current() { return epoch + now; }
  function FakeDate() {
    if (!new.target) { return new RealDate(current()).toString(); }
    return Reflect.construct(RealDate, arguments.length ? arguments : [current()], new.target);
  }
  FakeDate.prototype = RealDate.prototype;
  FakeDate.now = current;
  FakeDate.parse = RealDate.parse;
  FakeDate.UTC = RealDate.UTC;
  Object.defineProperty(RealDate.prototype, 'constructor', { value: FakeDate, writable: true, configurable: true });
  g.Date = FakeDate;
  if (g.performance) {
    Object.defineProperty(g.performance, 'now', { value: function () { return now - start; }, configurable: true });
  }
)JS";
// The page keeps the callback and the host does the waiting: setInterval(f, 50) as the first timer
// stores entry 1 and sends set with id 1 and ms 50. Ids start at 1 because the host drops ids
// below that. A negative, missing or NaN delay becomes 0. Clearing an unknown id sends nothing,
// and an animation frame is a one-shot timer of 16 ms.
constexpr std::string_view kEnvironmentPart2 = R"JS(
  var timers = {}, nextTimer = 0;
  function schedule(fn, ms, args, repeat) {
    var id = ++nextTimer;
    ms = Number(ms);
    if (!(ms > 0)) { ms = 0; }
    timers[id] = { fn: fn, args: args, ms: ms, repeat: repeat };
    tell({ t: 'set', id: id, ms: ms });
    return id;
  }
  g.setTimeout = function (fn, ms) { return schedule(fn, ms, slice.call(arguments, 2), false); };
  g.setInterval = function (fn, ms) { return schedule(fn, ms, slice.call(arguments, 2), true); };
  g.clearTimeout = g.clearInterval = function (id) {
    id = Number(id);
    if (hasOwn.call(timers, id)) { delete timers[id]; tell({ t: 'clear', id: id }); }
  };
  g.requestAnimationFrame = function (fn) { return schedule(function () { fn(now - start); }, 16, [], false); };
  g.cancelAnimationFrame = g.clearTimeout;

)JS";
// Indirect eval runs host code in the global scope, not inside this function. Turning a value into
// text has its own try, as it can throw after the code succeeded. `deferred` reads `then` once,
// answers plain values at once, and otherwise returns pending and sends one settle message; `done`
// drops later answers. `fire` asks for an interval's next round before running its callback, so a
// clearInterval inside the callback cancels that round. An id cleared in the meantime counts as
// ok.
constexpr std::string_view kEnvironmentPart3 = R"JS(  function errorText(e) { try { return String(e); } catch (x) { return 'Error'; } }
  var realConsole = g.console;
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
    var original = realConsole[level];
    realConsole[level] = function () {
      var parts = [];
      for (var i = 0; i < arguments.length; i++) { parts.push(show(arguments[i])); }
      original.call(realConsole, parts.join(' '));
    };
  });

  function source(code, file) { return code + '\n//# sourceURL=' + file; }
  Object.defineProperty(g, '__zelHost', { enumerable: false, writable: false, configurable: false, value: Object.freeze({
    run: function (n, code, file) {
      now = n;
      var v;
      try { v = indirect(source(code, file)); } catch (e) { return { ok: false, text: well(errorText(e)) }; }
      try { return { ok: true, text: well(text(v)) }; } catch (e2) { return { ok: false, text: well(errorText(e2)) }; }
    },
    deferred: function (n, code, id) {
      now = n;
      var v, then;
      try {
        v = indirect(source(code, 'zel:deferred'));
        if (v !== null && (typeof v === 'object' || typeof v === 'function')) { then = v.then; }
      } catch (e) { return { state: 'error', text: well(errorText(e)) }; }
      if (typeof then !== 'function') {
        try { return { state: 'value', text: well(text(v)) }; } catch (e2) { return { state: 'error', text: well(errorText(e2)) }; }
      }
      var done = false;
      var finish = function (ok, x) {
        if (done) { return; }
        done = true;
        var t;
        if (ok) {
          try { t = text(x); } catch (e3) { ok = false; t = errorText(e3); }
        } else {
          t = errorText(x);
        }
        tell({ t: 'settle', id: id, ok: ok, text: well(t) });
      };
      try { then.call(v, function (x) { finish(true, x); }, function (e) { finish(false, e); }); } catch (e4) { finish(false, e4); }
      return { state: 'pending' };
    },
    fire: function (n, id) {
      now = n;
      if (!hasOwn.call(timers, id)) { return { ok: true }; }
      var t = timers[id];
      if (t.repeat) { tell({ t: 'set', id: id, ms: t.ms }); } else { delete timers[id]; }
      try {
        if (typeof t.fn === 'function') { t.fn.apply(g, t.args); } else { indirect(String(t.fn)); }
      } catch (e) { return { ok: false, text: well(errorText(e)) }; }
      return { ok: true };
    }
  }) });
})();
//# sourceURL=zel:environment
)JS";

// The script, its pieces joined once.
const std::string& Pieces() {
  // The order matters: the refusals are a complete function of their own and run first, in frames
  // too, while the remaining pieces are fragments of one function and parse only when joined in
  // this sequence.
  static const std::string script = zelpagescript::Joined(
      {kRefusedChannels, kEnvironmentPart1, zelpagescript::kSeededRandom, kEnvironmentPart2, zelpagescript::kValueTexts, kEnvironmentPart3});
  return script;
}


// Replaces each occurrence and resumes after the inserted text, so a replacement that contains
// `what` is not replaced again. In "now = @NOW@, start = @NOW@" with "500", the first match is at
// 6 and the search goes on from 9. `what` must not be empty, since an empty text matches at every
// position.
std::string Replace(std::string text, std::string_view what, const std::string& with) {
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  return text;
}

}  // namespace

// Works on a copy, so the joined script keeps its marks for the next call. The time is fixed in
// the text, hence a script made earlier would start a document at an old time. The script applies
// `| 0` to the seed, which wraps it to a signed 32-bit number: 4294967295 would become -1.
std::string zelchromium::EnvironmentScript(double now) {
  std::string environment = Pieces();
  environment = Replace(environment, "@NOW@", Number(now));
  environment = Replace(environment, "@EPOCH@", Number(kZelWebEpochMs));
  return Replace(environment, "@SEED@", std::to_string(kZelWebRandomSeed));
}

// Workers get the refusals alone: that piece reaches its globals through `self`, which workers
// have too, while the rest needs `window`.
std::string zelchromium::WorkerScript() { return std::string(kRefusedChannels); }
