// The embedded engine's requests, written in the page's own language: XMLHttpRequest and
// fetch over one native, `request(id, method, url, headers, body, sync)`, which the host answers
// later with answer(id, ...) (at once, as its value, for a synchronous request), and the
// thenables fetch answers with. ES5 has no Promise: the thenables here follow the rules of one
// (callbacks run after the code that settles them, in order; a callback's value or throw
// settles the next thenable; a thenable given as a value is followed), and their callbacks run
// from a queue that the host drains at the end of each of its entries into the page, as a
// browser runs its microtasks; a rejection that no callback has taken by then is reported as
// the page's error, as a browser reports it.
//
// The function gets the global object, the environment's object (stash.zel: it gains `answer`
// and `drain`) and the natives request, cancel and report.
#pragma once

#include <string_view>

namespace zelembedded {

// fetch and an asynchronous send both store a callback in `waiting` under a fresh id before they
// call request; zel.answer deletes the entry before running it, so a repeated answer, or one to an
// id that abort or a new open has forgotten, does nothing. A synchronous send skips `waiting` and
// reads request's return value. settle acts only in state 0 (1 is fulfilled, 2 rejected), so the
// first outcome stands. drain rereads jobs.length, so jobs queued by a job run in the same pass,
// and it moves head before each call, so a drain cut short resumes after the interrupted job.
// Evaluate this after stash.zel exists.
inline constexpr std::string_view kRequests = R"JS((function (g, zel, request, cancel, report) {
  var jobs = [], head = 0, draining = false, nextRequest = 0, waiting = {}, unhandled = [];

  zel.drain = function () {
    if (draining) { return; }
    draining = true;
    try {
      while (head < jobs.length) { var job = jobs[head]; jobs[head++] = undefined; job(); }
      jobs = []; head = 0;
    } finally { draining = false; }
    // A rejection nobody took by now is the page's error, as a browser reports it.
    var left = unhandled;
    unhandled = [];
    for (var i = 0; i < left.length; i++) {
      if (!left[i]._unhandled) { continue; }
      left[i]._unhandled = false;
      var text;
      try { text = String(left[i]._value); } catch (e) { text = 'Error'; }
      report(text);
    }
  };
  zel.answer = function (id, ok, status, statusText, headers, body, url) {
    if (!waiting.hasOwnProperty(id)) { return; }
    var done = waiting[id];
    delete waiting[id];
    done(ok ? { status: status, statusText: statusText, headers: headers, body: body, url: url } : null);
  };

  function Thenable() { this._state = 0; this._value = undefined; this._reactions = []; }
  function settle(p, state, value) {
    if (p._state !== 0) { return; }
    p._state = state; p._value = value;
    var list = p._reactions;
    p._reactions = null;
    if (state === 2 && list.length === 0) { p._unhandled = true; unhandled.push(p); }
    for (var i = 0; i < list.length; i++) { react(p, list[i]); }
  }
  function react(p, r) {
    jobs.push(function () {
      var fn = p._state === 1 ? r.ok : r.fail;
      if (typeof fn !== 'function') { settle(r.next, p._state, p._value); return; }
      var x;
      try { x = fn(p._value); } catch (e) { settle(r.next, 2, e); return; }
      resolve(r.next, x);
    });
  }
  function resolve(p, x) {
    if (x === p) { settle(p, 2, new TypeError('a thenable cannot be resolved with itself')); return; }
    if (x !== null && (typeof x === 'object' || typeof x === 'function')) {
      var then, called = false;
      try { then = x.then; } catch (e) { settle(p, 2, e); return; }
      if (typeof then === 'function') {
        try {
          then.call(x, function (y) { if (!called) { called = true; resolve(p, y); } },
                    function (r) { if (!called) { called = true; settle(p, 2, r); } });
        } catch (e2) { if (!called) { called = true; settle(p, 2, e2); } }
        return;
      }
    }
    settle(p, 1, x);
  }
  Thenable.prototype.then = function (ok, fail) {
    var r = { ok: ok, fail: fail, next: new Thenable() };
    this._unhandled = false;
    if (this._state === 0) { this._reactions.push(r); } else { react(this, r); }
    return r.next;
  };
  Thenable.prototype['catch'] = function (fail) { return this.then(undefined, fail); };
  function settled(state, value) { var p = new Thenable(); settle(p, state, value); return p; }

  function named(name, message) { var e = new Error(message); e.name = name; return e; }
  var token = /^[!#$%&'*+.\^_`|~0-9A-Za-z\-]+$/;
  var forbidden = /^(accept-charset|accept-encoding|access-control-request-headers|access-control-request-method|connection|content-length|cookie|cookie2|date|dnt|expect|host|keep-alive|origin|referer|set-cookie|te|trailer|transfer-encoding|upgrade|via|proxy-.*|sec-.*)$/;
  // A request header added to `list` ([[name, value]], one entry per name as the page wrote
  // it first), as a browser takes it: a bad name or value throws, a forbidden one is dropped.
  function addHeader(list, name, value, Fault) {
    name = String(name);
    value = String(value).replace(/^[ \t]+|[ \t]+$/g, '');
    if (!token.test(name)) { throw new Fault("'" + name + "' is not a valid HTTP header field name."); }
    if (/[\0\r\n]/.test(value)) { throw new Fault("'" + value + "' is not a valid HTTP header field value."); }
    var lower = name.toLowerCase();
    if (forbidden.test(lower)) { return; }
    for (var i = 0; i < list.length; i++) {
      if (list[i][0].toLowerCase() === lower) { list[i][1] += ', ' + value; return; }
    }
    list.push([name, value]);
  }
  // The headers sent: the page's, and those a browser adds when the page gives none.
  function headerText(list, body) {
    var lines = [], given = {};
    for (var j = 0; j < list.length; j++) { given[list[j][0].toLowerCase()] = true; }
    if (!given.accept) { lines.push('Accept: */*'); }
    if (typeof body === 'string' && !given['content-type']) { lines.push('Content-Type: text/plain;charset=UTF-8'); }
    for (var i = 0; i < list.length; i++) { lines.push(list[i][0] + ': ' + list[i][1]); }
    return lines.join('\r\n');
  }
  function method(m) {
    m = String(m);
    var upper = m.toUpperCase();
    return /^(DELETE|GET|HEAD|OPTIONS|POST|PUT)$/.test(upper) ? upper : m;
  }
  function bodyOf(body) {
    if (body === undefined || body === null) { return null; }
    if (body instanceof ArrayBuffer || ArrayBuffer.isView(body)) { return body; }
    return String(body);
  }

  // The headers of an answer, from the host's "Name: value" lines.
  function Headers(text) {
    var list = [], lines = text ? String(text).split('\r\n') : [];
    for (var i = 0; i < lines.length; i++) {
      var at = lines[i].indexOf(':');
      if (at > 0) { list.push([lines[i].slice(0, at).toLowerCase(), lines[i].slice(at + 1).replace(/^[ \t]+/, '')]); }
    }
    this._list = list;
  }
  Headers.prototype.get = function (name) {
    var lower = String(name).toLowerCase(), found = [];
    for (var i = 0; i < this._list.length; i++) { if (this._list[i][0] === lower) { found.push(this._list[i][1]); } }
    return found.length ? found.join(', ') : null;
  };
  Headers.prototype.has = function (name) { return this.get(name) !== null; };
  Headers.prototype.forEach = function (fn, self) {
    var names = [], i;
    for (i = 0; i < this._list.length; i++) { if (names.indexOf(this._list[i][0]) < 0) { names.push(this._list[i][0]); } }
    names.sort();
    for (i = 0; i < names.length; i++) { fn.call(self, this.get(names[i]), names[i], this); }
  };

  function Response(a) {
    var body = a.body, self = this;
    this.status = a.status; this.statusText = a.statusText; this.ok = a.status >= 200 && a.status < 300;
    this.url = a.url; this.redirected = false; this.type = 'basic'; this.headers = new Headers(a.headers);
    this.bodyUsed = false;
    this._take = function (what) {
      if (self.bodyUsed) { throw new TypeError("Failed to execute '" + what + "' on 'Response': body stream already read"); }
      self.bodyUsed = true;
      return body;
    };
  }
  Response.prototype.text = function () {
    try { return settled(1, this._take('text')); } catch (e) { return settled(2, e); }
  };
  Response.prototype.json = function () {
    try { return settled(1, JSON.parse(this._take('json'))); } catch (e) { return settled(2, e); }
  };

  g.fetch = function (input, init) {
    var p = new Thenable();
    try {
      init = init || {};
      var m = method(init.method === undefined ? 'GET' : init.method), list = [], body = bodyOf(init.body), h = init.headers;
      if (h instanceof Array) {
        for (var i = 0; i < h.length; i++) { addHeader(list, h[i][0], h[i][1], TypeError); }
      } else if (h !== undefined && h !== null) {
        for (var k in h) { if (h.hasOwnProperty(k)) { addHeader(list, k, h[k], TypeError); } }
      }
      if (body !== null && (m === 'GET' || m === 'HEAD')) { throw new TypeError("Failed to execute 'fetch': Request with GET/HEAD method cannot have body."); }
      var id = ++nextRequest;
      waiting[id] = function (a) {
        if (a) { settle(p, 1, new Response(a)); } else { settle(p, 2, new TypeError('Failed to fetch')); }
      };
      request(id, m, String(input), headerText(list, body), body, false);
    } catch (e) { settle(p, 2, e); }
    return p;
  };

  var states = ['UNSENT', 'OPENED', 'HEADERS_RECEIVED', 'LOADING', 'DONE'];
  function XMLHttpRequest() {
    this.readyState = 0; this.status = 0; this.statusText = ''; this.responseText = ''; this.responseType = '';
    this.responseURL = ''; this.timeout = 0; this.withCredentials = false;
    this.onreadystatechange = null; this.onloadstart = null; this.onload = null; this.onerror = null;
    this.onabort = null; this.onloadend = null;
    this._listeners = {}; this._id = 0; this._sent = false; this._headers = []; this._answer = null;
  }
  for (var s = 0; s < states.length; s++) { XMLHttpRequest[states[s]] = XMLHttpRequest.prototype[states[s]] = s; }
  var xhr = XMLHttpRequest.prototype;
  function fire(x, type) {
    var ev = { type: type, target: x, currentTarget: x };
    var own = x['on' + type], l = x._listeners.hasOwnProperty(type) ? x._listeners[type].slice() : [];
    if (typeof own === 'function') { try { own.call(x, ev); } catch (e) { report(String(e)); } }
    for (var i = 0; i < l.length; i++) { try { l[i].call(x, ev); } catch (e2) { report(String(e2)); } }
  }
  xhr.addEventListener = function (type, fn) {
    if (typeof fn !== 'function') { return; }
    var l = this._listeners.hasOwnProperty(type) ? this._listeners[type] : (this._listeners[type] = []);
    if (l.indexOf(fn) < 0) { l.push(fn); }
  };
  xhr.removeEventListener = function (type, fn) {
    var l = this._listeners.hasOwnProperty(type) ? this._listeners[type] : null, i = l ? l.indexOf(fn) : -1;
    if (i >= 0) { l.splice(i, 1); }
  };
  function forget(x) {
    if (x._id) { delete waiting[x._id]; cancel(x._id); x._id = 0; }
  }
  xhr.open = function (m, url, async) {
    if (arguments.length < 2) { throw new TypeError("Failed to execute 'open' on 'XMLHttpRequest': 2 arguments required."); }
    forget(this);
    this._method = method(m); this._url = String(url); this._sync = arguments.length > 2 && !async;
    this._headers = []; this._sent = false; this._answer = null;
    this.status = 0; this.statusText = ''; this.responseText = ''; this.responseURL = '';
    this.readyState = 1;
    fire(this, 'readystatechange');
  };
  xhr.setRequestHeader = function (name, value) {
    if (this.readyState !== 1 || this._sent) { throw named('InvalidStateError', "Failed to execute 'setRequestHeader' on 'XMLHttpRequest': The object's state must be OPENED."); }
    addHeader(this._headers, name, value, SyntaxError);
  };
  function received(x, a) {
    x._answer = a; x.status = a.status; x.statusText = a.statusText; x.responseURL = a.url;
    x._responseHeaders = new Headers(a.headers);
  }
  xhr.send = function (body) {
    if (this.readyState !== 1 || this._sent) { throw named('InvalidStateError', "Failed to execute 'send' on 'XMLHttpRequest': The object's state must be OPENED."); }
    var b = this._method === 'GET' || this._method === 'HEAD' ? null : bodyOf(body), x = this, id = ++nextRequest;
    this._sent = true;
    if (this._sync) {
      var a = request(id, this._method, this._url, headerText(this._headers, b), b, true);
      this._sent = false;
      this.readyState = 4;
      if (!a) { throw named('NetworkError', "Failed to execute 'send' on 'XMLHttpRequest': Failed to load '" + this._url + "'."); }
      received(this, a);
      this.responseText = a.body;
      fire(this, 'readystatechange'); fire(this, 'load'); fire(this, 'loadend');
      return;
    }
    this._id = id;
    waiting[id] = function (a) {
      x._id = 0;
      if (!a) {
        x._sent = false; x.readyState = 4;
        fire(x, 'readystatechange'); fire(x, 'error'); fire(x, 'loadend');
        return;
      }
      received(x, a);
      x.readyState = 2; fire(x, 'readystatechange');
      if (x.readyState !== 2) { return; }  // a listener opened or aborted it again
      x.responseText = a.body;
      if (a.body !== '') {  // as in a browser, an empty body is never LOADING
        x.readyState = 3; fire(x, 'readystatechange');
        if (x.readyState !== 3) { return; }
      }
      x._sent = false; x.readyState = 4;
      fire(x, 'readystatechange'); fire(x, 'load'); fire(x, 'loadend');
    };
    fire(this, 'loadstart');
    request(id, this._method, this._url, headerText(this._headers, b), b, false);
  };
  xhr.abort = function () {
    var active = this._id !== 0 || (this._sent && this.readyState >= 1 && this.readyState <= 3);
    forget(this);
    if (active) {
      this._sent = false; this.readyState = 4; this.status = 0; this.statusText = ''; this.responseText = '';
      this._answer = null;
      fire(this, 'readystatechange'); fire(this, 'abort'); fire(this, 'loadend');
    }
    if (this.readyState === 4) { this.readyState = 0; }
  };
  xhr.getResponseHeader = function (name) {
    return this._answer && this.readyState >= 2 ? this._responseHeaders.get(name) : null;
  };
  xhr.getAllResponseHeaders = function () {
    if (!this._answer || this.readyState < 2) { return ''; }
    var text = '';
    this._responseHeaders.forEach(function (value, name) { text += name + ': ' + value + '\r\n'; });
    return text;
  };
  Object.defineProperty(xhr, 'response', {
    get: function () {
      if (this.responseType === 'json') {
        if (this.readyState !== 4 || !this._answer) { return null; }
        try { return JSON.parse(this.responseText); } catch (e) { return null; }
      }
      return this.responseText;
    }
  });
  g.XMLHttpRequest = XMLHttpRequest;
}))JS";

}  // namespace zelembedded
