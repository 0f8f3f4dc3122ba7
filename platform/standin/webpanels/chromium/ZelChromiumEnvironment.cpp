// The script installed in every document and worker of a Chromium page before its own
// scripts (ZelChromiumEnvironment.h): refused channels, synchronous requests marked, zelHost,
// dialogs, clock and chance, and the capture of the person's actions.
#include "ZelChromiumEnvironment.h"

#include "ZelChromiumJson.h"
#include "ZelChromiumLocatorScript.h"
#include "ZelPageScriptPieces.h"
#include "ZelWebEngine.h"
#include "ZelWebPage.h"

namespace {

using namespace zelchromium;

// The most animation-frame callbacks one frame runs.
constexpr int kFrameCallbacks = 10000;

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

// A synchronous XMLHttpRequest is marked (a request header the host takes off again): the
// page waits for its answer within one run of its code, while the host's clock cannot move, so
// the host answers it at once whatever its delay, as the embedded engine does.
constexpr std::string_view kSynchronousRequests = R"JS((function (g) {
  'use strict';
  var X = g.XMLHttpRequest;
  if (!X) { return; }
  var open = X.prototype.open, send = X.prototype.send, mark = X.prototype.setRequestHeader, sync = new WeakSet();
  X.prototype.open = function (method, url, async) {
    if (arguments.length > 2 && !async) { sync.add(this); } else { sync.delete(this); }
    return open.apply(this, arguments);
  };
  X.prototype.send = function () {
    if (sync.has(this)) { try { mark.call(this, 'X-Zel-Synchronous', '1'); } catch (e) { } }
    return send.apply(this, arguments);
  };
})(self);
)JS";

// Every document and worker of the page runs on the host's clock and the run's chance. The top
// document's clock is moved by each host call; a frame of its origin reads it from there; a
// document or worker the top cannot reach keeps the time of its own last call from the host.
constexpr std::string_view kEnvironmentPart1 = R"JS((function () {
  'use strict';
  var g = self, top = false;
  var worker = typeof WorkerGlobalScope !== 'undefined' && g instanceof WorkerGlobalScope;
  if (!worker) { try { top = window.top === window; } catch (e) { top = false; } }
  var wf = String.prototype.toWellFormed;
  function well(s) { return typeof wf === 'function' ? wf.call(s) : s; }
  var post = g.zelHostPost, call = g.zelHostCall;
  function send(t) { if (typeof post !== 'function') { post = g.zelHostPost; } post(well(String(t))); }
  function tell(o) { if (typeof call !== 'function') { call = g.zelHostCall; } call(stringify(o)); }
  var stringify = JSON.stringify, slice = Array.prototype.slice, hasOwn = Object.prototype.hasOwnProperty;
  if (!worker) {
    g.zelHost = { postMessage: function (t) { send(t); } };
    g.print = function () { tell({ t: 'print' }); };
    // A panel opens no other window: the host is told instead.
    g.open = function (url) { tell({ t: 'popup', url: well(url === undefined ? '' : String(url)) }); return null; };
  }

  var now = @NOW@, start = @NOW@, epoch = @EPOCH@, seed = @SEED@ | 0, chance = (@SEED@ ^ 0x5bd1e995) | 0;
  var zone = @ZONE@, locale = @LOCALE@;
  var RealDate = Date, indirect = eval;
  function clock() {
    if (!top && !worker) {
      try { var h = window.top.__zelHost; if (h && h.now() > now) { now = h.now(); } } catch (e) { }
    }
    return now;
  }
  function current() { return epoch + clock(); }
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
    Object.defineProperty(g.performance, 'now', { value: function () { return clock() - start; }, configurable: true });
    Object.defineProperty(g.performance, 'timeOrigin', { value: epoch + start, configurable: true });
  }
  function chanceByte() { chance ^= chance << 13; chance ^= chance >>> 17; chance ^= chance << 5; return chance & 255; }
  var crypto = g.crypto;
  if (crypto && crypto.getRandomValues) {
    var realRandomValues = crypto.getRandomValues;
    Object.defineProperty(crypto, 'getRandomValues', { configurable: true, writable: true, value: function (array) {
      realRandomValues.call(crypto, array);  // the browser's own checks of the array
      var bytes = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
      for (var i = 0; i < bytes.length; i++) { bytes[i] = chanceByte(); }
      return array;
    } });
    if (crypto.randomUUID) {
      Object.defineProperty(crypto, 'randomUUID', { configurable: true, writable: true, value: function () {
        var b = crypto.getRandomValues(new Uint8Array(16)), h = [];
        b[6] = (b[6] & 15) | 64;
        b[8] = (b[8] & 63) | 128;
        for (var i = 0; i < 16; i++) { h.push((b[i] + 256).toString(16).slice(1)); }
        h = h.join('');
        return h.slice(0, 8) + '-' + h.slice(8, 12) + '-' + h.slice(12, 16) + '-' + h.slice(16, 20) + '-' + h.slice(20);
      } });
    }
  }
  var RealFormat = g.Intl && Intl.DateTimeFormat;
  if (RealFormat) {
    var FakeFormat = function DateTimeFormat(locales, options) {
      var o = Object.assign({}, options);
      if (o.timeZone === undefined) { o.timeZone = zone; }
      return Reflect.construct(RealFormat, [locales === undefined ? locale : locales, o], new.target || FakeFormat);
    };
    FakeFormat.prototype = RealFormat.prototype;
    FakeFormat.supportedLocalesOf = RealFormat.supportedLocalesOf;
    Object.defineProperty(RealFormat.prototype, 'constructor', { value: FakeFormat, writable: true, configurable: true });
    Intl.DateTimeFormat = FakeFormat;
    var formatOf = Object.getOwnPropertyDescriptor(RealFormat.prototype, 'format').get;
    Object.defineProperty(RealFormat.prototype, 'format', { configurable: true, get: function () {
      var f = formatOf.call(this);
      return function (d) { return f(d === undefined ? current() : d); };
    } });
    var partsOf = RealFormat.prototype.formatToParts;
    Object.defineProperty(RealFormat.prototype, 'formatToParts', { configurable: true, writable: true, value: function (d) {
      return partsOf.call(this, d === undefined ? current() : d);
    } });
  }
)JS";
// The page's timers never run by themselves: schedule keeps the function and arguments under an id
// and tells the host, which later calls __zelHost.fire with that id. A delay that is not above
// zero, NaN included, becomes 0. Clearing removes the entry before the host is told, so a fire
// already on its way finds nothing to run. runFrame empties `frame` and `frameTimer` before it
// runs the callbacks, so one that asks for a frame again starts a new 16 ms timer instead of
// lengthening this run. A callback that throws does not stop the others; the first failure is
// thrown after them.
constexpr std::string_view kEnvironmentPart2 = R"JS(
  var timers = {}, nextTimer = 0;
  function schedule(fn, ms, args, repeat) {
    var id = ++nextTimer;
    ms = Number(ms);
    if (!(ms > 0)) { ms = 0; }
    timers[id] = { fn: fn, args: args, ms: ms, repeat: repeat };
    tell({ t: 'set', id: id, ms: ms, at: now });
    return id;
  }
  g.setTimeout = function (fn, ms) { return schedule(fn, ms, slice.call(arguments, 2), false); };
  g.setInterval = function (fn, ms) { return schedule(fn, ms, slice.call(arguments, 2), true); };
  g.clearTimeout = g.clearInterval = function (id) {
    id = Number(id);
    if (hasOwn.call(timers, id)) { delete timers[id]; tell({ t: 'clear', id: id }); }
  };
  // Animation frames come every 16 ms of the host's clock, each one running the callbacks asked
  // for before it; one frame runs at most @FRAMECALLBACKS@ of them, like any run that would not end.
  var frame = [], frameTimer = 0, nextFrame = 0;
  function runFrame() {
    var due = frame, at = clock() - start, failure = null;
    frame = [];
    frameTimer = 0;
    var count = Math.min(due.length, @FRAMECALLBACKS@);
    for (var i = 0; i < count; i++) {
      try { due[i].fn.call(g, at); } catch (e) { if (failure === null) { failure = e; } }
    }
    if (due.length > count) { throw new RangeError('execution timeout: more than @FRAMECALLBACKS@ animation frame callbacks'); }
    if (failure !== null) { throw failure; }
  }
  g.requestAnimationFrame = function (fn) {
    var id = ++nextFrame;
    if (typeof fn === 'function') { frame.push({ id: id, fn: fn }); }
    if (!frameTimer) { frameTimer = schedule(runFrame, 16, [], false); }
    return id;
  };
  g.cancelAnimationFrame = function (id) {
    id = Number(id);
    for (var i = 0; i < frame.length; i++) { if (frame[i].id === id) { frame.splice(i, 1); return; } }
  };

)JS";
// Each host call sets `now` before any page code runs, so dates and new timers see the host's
// time. In fire a repeating timer is set again before its callback, so a clearInterval inside the
// callback is told after the set and wins; a one-shot is deleted first, so firing its id twice
// runs it once. An interval of 50 fired at 200 tells ms 50, at 200. deferred answers pending for a
// thenable and settles later under its id, and `done` lets only the first outcome through. The
// closing sourceURL must stay equal to kEnvironmentUrl.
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
    now: function () { return now; },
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
      if (t.repeat) { tell({ t: 'set', id: id, ms: t.ms, at: now }); } else { delete timers[id]; }
      try {
        if (typeof t.fn === 'function') { t.fn.apply(g, t.args); } else { indirect(String(t.fn)); }
      } catch (e) { return { ok: false, text: well(errorText(e)) }; }
      return { ok: true };
    }
  }) });
})();
//# sourceURL=zel:environment
)JS";

// The person's own actions, while the host captures them (ZelWebSetUserActionCapture): in
// each document, capture-phase listeners of the window see the trusted clicks, input, changes
// and keys before the page's own handlers (which may change the document), and tell each as a
// step would give it again, with the steadiest locator that finds its element now. Nothing of
// the page's is changed or stopped; whatever fails here is swallowed, never the page's error.
constexpr std::string_view kCaptureHead = R"JS(  if (!worker) { (function () {
)JS";
// locatorOf tries test id, role with name, text, then a CSS path; the first three count only if
// locate finds exactly one element and it is the right one. The second of three li in the only ul
// of body, without ids, gives body > ul > li:nth-of-type(2). One action can raise several events:
// Enter on a button reports a press and sets `pressedIn`, so the click with detail 0 that follows
// is dropped, and a label's click sets `handedOn`, so its control's click is dropped. A mousedown
// clears both. Each input event reports the field's whole value, not the key.
constexpr std::string_view kCaptureBody = R"JS(    var LONGEST = 200, LONGEST_TEXT = 100000;
    function report(o) { o.t = 'user'; o.top = top; try { tell(o); } catch (e) { } }
    function found(l, el, inside) {
      var list;
      try { list = locate(l); } catch (e) { return false; }
      return list !== null && list.length === 1 && (list[0] === el || (inside && el.contains(list[0])));
    }
    var escape = g.CSS && typeof CSS.escape === 'function' ? CSS.escape : null;
    function only(selector, el) {
      try { var all = document.querySelectorAll(selector); return all.length === 1 && all[0] === el; } catch (e) { return false; }
    }
    function cssPath(el) {
      if (el.id && escape && only('#' + escape(el.id), el)) { return '#' + escape(el.id); }
      var parts = [];
      for (var n = el; n && n.nodeType === 1; n = n.parentElement) {
        if (n !== el && n.id && escape && only('#' + escape(n.id), n)) { parts.unshift('#' + escape(n.id)); break; }
        var tag = n.tagName.toLowerCase();
        if (tag === 'body' || tag === 'html') { parts.unshift(tag); break; }
        var part = tag, parent = n.parentElement, same = [];
        if (parent) {
          for (var c = parent.firstElementChild; c; c = c.nextElementSibling) { if (c.tagName === n.tagName) { same.push(c); } }
        }
        if (same.length > 1) { part += ':nth-of-type(' + (same.indexOf(n) + 1) + ')'; }
        parts.unshift(part);
      }
      return parts.join(' > ');
    }
    // `inside`: a click, which a locator of an element inside it gives as well.
    function locatorOf(el, inside) {
      var id = el.getAttribute('data-testid');
      if (id && id.length <= LONGEST && found({ kind: 'testId', value: id }, el, false)) { return { kind: 'testId', value: id }; }
      var role = roleOf(el);
      if (role && exposed(el)) {
        var name = nameOf(el, role);
        if (name && name.length <= LONGEST) {
          if (found({ kind: 'role', value: role, name: name, exact: false }, el, false)) { return { kind: 'role', value: role, name: name }; }
          if (found({ kind: 'role', value: role, name: name, exact: true }, el, false)) { return { kind: 'role', value: role, name: name, exact: true }; }
        }
      }
      var t = textOf(el);
      if (t && t.length <= LONGEST) {
        if (found({ kind: 'text', value: t, exact: false }, el, inside)) { return { kind: 'text', value: t }; }
        if (found({ kind: 'text', value: t, exact: true }, el, inside)) { return { kind: 'text', value: t, exact: true }; }
      }
      return { kind: 'css', value: cssPath(el) };
    }
    var ACTIONABLE = 'button, a[href], input, select, textarea, summary, label, [contenteditable], [role=button], ' +
                     '[role=link], [role=checkbox], [role=radio], [role=switch], [role=tab], [role=menuitem], ' +
                     '[role=menuitemcheckbox], [role=menuitemradio], [role=option], [role=treeitem]';
    function elementOf(e) {
      var t = e.target;
      if (t && t.nodeType === 3) { t = t.parentElement; }
      return t && t.nodeType === 1 ? t : null;
    }
    // The control a label handed its click on to, and the element a key was pressed in: the
    // click that follows from them is the same action.
    var handedOn = null, pressedIn = null, typing = { field: null, locator: null };
    g.addEventListener('mousedown', function (e) { if (e.isTrusted) { handedOn = null; pressedIn = null; } }, true);
    g.addEventListener('focusin', function (e) { if (e.target !== typing.field) { typing.field = null; } }, true);
    g.addEventListener('click', function (e) {
      try {
        if (!e.isTrusted) { return; }
        var t = elementOf(e);
        if (!t) { return; }
        var el = t.closest(ACTIONABLE) || t;
        if (e.detail === 0 && pressedIn && (pressedIn === el || pressedIn.contains(el) || el.contains(pressedIn))) { pressedIn = null; return; }
        pressedIn = null;
        if (handedOn === el) { handedOn = null; return; }
        if (el.tagName === 'SELECT' || el.tagName === 'OPTION' || el === document.body || el === document.documentElement) { return; }
        if (el.tagName === 'LABEL' && el.control) {
          handedOn = el.control;
          var c = el.control;
          if (checkable(c)) { return report({ action: 'check', locator: locatorOf(c, false), checked: radio(c) || !checkedOf(c) }); }
          return report({ action: 'click', locator: locatorOf(el, true) });
        }
        if (checkable(el)) {
          // An input's state has changed already when its click is dispatched; another's changes
          // in the page's handler, after this.
          var now = el.tagName === 'INPUT' ? checkedOf(el) : radio(el) || !checkedOf(el);
          return report({ action: 'check', locator: locatorOf(el, false), checked: now });
        }
        report({ action: 'click', locator: locatorOf(el, true) });
      } catch (x) { }
    }, true);
    g.addEventListener('input', function (e) {
      try {
        if (!e.isTrusted) { return; }
        var t = elementOf(e);
        if (!t || !editable(t)) { return; }  // selects, checkboxes, sliders: their own events
        var value = t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' ? String(t.value) : String(t.textContent);
        if (value.length > LONGEST_TEXT) { return report({ action: 'other', what: 'typed more than ' + LONGEST_TEXT + ' characters into ' + describe(t) }); }
        // Each key of the typing: the field's locator is worked out once, at its first key.
        if (typing.field !== t) { typing.field = t; typing.locator = locatorOf(t, false); }
        report({ action: 'type', locator: typing.locator, text: value });
      } catch (x) { }
    }, true);
    g.addEventListener('change', function (e) {
      try {
        if (!e.isTrusted) { return; }
        var t = elementOf(e);
        if (!t) { return; }
        if (t.tagName === 'SELECT') {
          var chosen = [];
          for (var i = 0; i < t.options.length; i++) { if (t.options[i].selected) { chosen.push(t.options[i].value); } }
          return report({ action: 'select', locator: locatorOf(t, false), options: chosen });
        }
        if (t.tagName === 'INPUT' && !editable(t) && !checkable(t)) { report({ action: 'other', what: 'changed ' + describe(t) }); }
      } catch (x) { }
    }, true);
    var NAMED = { Enter: 1, Tab: 1, Escape: 1, Backspace: 1, Delete: 1, ArrowLeft: 1, ArrowUp: 1, ArrowRight: 1,
                  ArrowDown: 1, Home: 1, End: 1, PageUp: 1, PageDown: 1, Insert: 1 };
    var EDITING = { Backspace: 1, Delete: 1, ArrowLeft: 1, ArrowUp: 1, ArrowRight: 1, ArrowDown: 1, Home: 1, End: 1,
                    PageUp: 1, PageDown: 1, Insert: 1 };
    g.addEventListener('keydown', function (e) {
      try {
        if (!e.isTrusted || e.isComposing) { return; }
        var t = elementOf(e), key = e.key, held = e.ctrlKey || e.altKey || e.metaKey;
        var field = t && editable(t), select = t && t.tagName === 'SELECT';
        var name;
        if (NAMED[key] === 1) {
          // In a field the editing keys are part of what is typed (its input), in a select of
          // what is chosen (its change).
          if (select && key !== 'Tab' && key !== 'Escape') { return; }
          if (field && (EDITING[key] === 1 || (key === 'Enter' && t.tagName !== 'INPUT'))) { return; }
          name = (e.shiftKey ? 'Shift+' : '') + key;
        } else if (held && Array.from(key).length === 1 && key !== ' ' && !field) {
          name = key;
        } else {
          return;  // a character typed, Space (a click, or typing): their own events
        }
        name = (e.metaKey ? 'Meta+' : '') + (e.altKey ? 'Alt+' : '') + (e.ctrlKey ? 'Control+' : '') + name;
        var inBody = !t || t === document.body || t === document.documentElement;
        pressedIn = inBody ? null : t;
        report({ action: 'press', key: name, locator: inBody ? null : locatorOf(t, false) });
      } catch (x) { }
    }, true);
  })(); }
)JS";

// The script, its pieces joined once.
const std::string& Pieces(bool capture) {
  // Part1 opens one function and Part3 closes it, so the pieces between them share its variables:
  // Part2 and Part3 use tell, now and hasOwn from Part1, and fire reads the timers table of Part2.
  // Moving a piece outside that pair cuts it off from them. The first two pieces are complete
  // functions of their own. The placeholders such as @NOW@ stay unfilled here, because this text
  // is kept for the whole process while the values differ between calls.
  static const std::string script = zelpagescript::Joined(
      {kRefusedChannels, kSynchronousRequests, kEnvironmentPart1, zelpagescript::kSeededRandom, kEnvironmentPart2,
       zelpagescript::kValueTexts, kEnvironmentPart3});
  // The same script with three more pieces before Part3, where tell, top and worker are already in
  // scope. kCaptureHead opens an inner function and kCaptureBody closes it, so the three must stay
  // together and in this order. The inner function also keeps names apart: the click listener has
  // its own `now`, which must not overwrite the clock's. A worker skips the whole block, having no
  // document to listen to.
  static const std::string capturing = zelpagescript::Joined(
      {kRefusedChannels, kSynchronousRequests, kEnvironmentPart1, zelpagescript::kSeededRandom, kEnvironmentPart2,
       zelpagescript::kValueTexts, kCaptureHead, kLocatorFunctions, kCaptureBody, kEnvironmentPart3});
  // Both texts are joined on the first call, whichever is asked for, and live until the process
  // ends, so the reference stays valid. They are const because later calls start from the same
  // unfilled text; a caller that fills in values has to work on a copy.
  return capture ? capturing : script;
}


// Works on its own copy of the text, so the caller's string changes only when the result is
// assigned back. `what` must not be empty: an empty string is found at every position, and the
// loop would never run out of matches. The value goes in exactly as given, so quoting and escaping
// are the caller's part.
std::string Replace(std::string text, std::string_view what, const std::string& with) {
  // The search goes on after the inserted value, so a value that contains the placeholder is not
  // expanded again and the loop ends. With "now = @NOW@, start = @NOW@" and the value 1500, the
  // first match is at 6, the search resumes at 10, the second match is at 20, and from 24, the end
  // of the text, nothing more is found.
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  // A text without the placeholder comes back unchanged and without an error, so a misspelt name
  // on either side shows only when the browser meets the leftover @ in the script.
  return text;
}

}  // namespace

// Takes the joined pieces and fills in the placeholders one after another; the result is complete
// JavaScript with nothing left for the caller to add. The time is written into the text, so a text
// made earlier starts a document at that earlier time, until a host call moves its clock or, in a
// frame, the top document's later time is read.
std::string zelchromium::EnvironmentScript(double now) {
  // The capture switch is read once for each text: turning it on or off afterwards does not change
  // a script already made, and a new one has to be built. The assignment copies the shared text,
  // so the replacements below leave the original with its placeholders.
  std::string environment = Pieces(ZelWebIsCapturingUserActions());
  // Fills both `now` and `start` in Part1, which must begin equal so that performance.now() starts
  // at 0. Made at 1500, the script gives a timeOrigin of epoch + 1500; when the host then runs
  // code at 1750, performance.now() returns 250 and Date.now() returns epoch + 1750. Number writes
  // 17 significant digits, enough for a double to be read back unchanged. The time must be finite,
  // since inf and nan are not JavaScript numbers.
  environment = Replace(environment, "@NOW@", Number(now));
  // The host's virtual time is added to this value, in milliseconds, wherever the page asks for
  // the current date: Date without arguments, Date.now and Intl's formatting without a date. Since
  // every document gets the same epoch, documents at the same virtual time agree on the date even
  // if they were opened at different times.
  environment = Replace(environment, "@EPOCH@", Number(kZelWebEpochMs));
  // The plain digits go into the limit in runFrame as well as into the text of its error, so the
  // message always states the limit in force. With 10001 callbacks due, the first 10000 run and
  // then the RangeError is thrown.
  environment = Replace(environment, "@FRAMECALLBACKS@", std::to_string(kFrameCallbacks));
  // Read once, so that time zone and locale come from the same reading. They become part of the
  // text: a later change of region reaches only scripts built after it.
  const ZelWebPageRegion region = ZelWebGetPageRegion();
  // Part1 has the placeholder without quotes, so Literal must supply them along with the escaping:
  // Europe/Paris becomes "Europe/Paris" with its quotes. It is the default only; a page that names
  // its own timeZone in the options keeps it.
  environment = Replace(environment, "@ZONE@", Literal(region.timeZone));
  // Quoted by Literal in the same way. DateTimeFormat uses it when the page passes no locales;
  // locales the page does pass go through to the browser's own constructor.
  environment = Replace(environment, "@LOCALE@", Literal(region.locale));
  // Filled in twice in Part1: as `seed`, and mixed with a constant as `chance`, the state behind
  // crypto's random bytes, so the two do not start from the same number. Each document starts from
  // the same seed, which makes its random values repeat from run to run. The seed must not equal
  // that constant in its low 32 bits: `chance` would start at 0, and shifting and xoring 0 gives 0
  // again, so every byte would be 0.
  return Replace(environment, "@SEED@", std::to_string(kZelWebRandomSeed));
}

