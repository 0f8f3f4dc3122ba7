/*
 * The page's side of the conversation with the host: how a message text is built and posted.
 *
 * A message is one text NAME "=" PAYLOAD. The host decodes eight percent sequences in every
 * payload (%3A %2F %7B %2C %7D %22 %5B %5D for ":" "/" "{" "," "}" "\"" "[" "]"); the page can
 * send its JSON payloads in that escaped form (setJsonEscaping(true)) or plain (the default,
 * easier to read in the host's transcript). The host knows no escape for the percent sign
 * itself, so a percent sign inside a JSON string is always written as the JSON escape \u0025:
 * the host's decoding then cannot turn a literal "%3A" of the user's text into a colon, and
 * the JSON reader gives the percent sign back. Plain-text payloads (log lines) are sent as they
 * are, so a "%3A" in a log line does arrive as a colon.
 *
 * An author's page may include this file as it is (docs/page-protocol.md, "The bridge"):
 * omdBridge.serve(handlers) installs the functions the host calls, omdBridge.announce() posts
 * "pageLoaded", omdBridge.post(name, payload) posts one message.
 *
 * ES5 only: this file runs in the host's embedded engine as well as in a browser.
 */

var omdBridge = (function () {
  'use strict';

  var ESCAPES = [
    [/:/g, '%3A'], [/\//g, '%2F'], [/\{/g, '%7B'], [/,/g, '%2C'],
    [/\}/g, '%7D'], [/"/g, '%22'], [/\[/g, '%5B'], [/\]/g, '%5D']
  ];

  var settings = { escapeJson: false };
  var sent = [];

  function globalObject() {
    if (typeof window !== 'undefined') { return window; }
    return Function('return this')() || {};
  }

  // The function the embedding gives the page to post a text to the host; in a browser
  // without a host, the text is only kept (and shown in the page's outbox).
  function findChannel() {
    var g = globalObject();
    if (g.zelHost && typeof g.zelHost.postMessage === 'function') {
      return function (text) { g.zelHost.postMessage(text); };
    }
    if (typeof g.zelPostMessage === 'function') {
      return function (text) { g.zelPostMessage(text); };
    }
    if (g.chrome && g.chrome.webview && typeof g.chrome.webview.postMessage === 'function') {
      return function (text) { g.chrome.webview.postMessage(text); };
    }
    return null;
  }

  function encodeJson(value) {
    var text = JSON.stringify(value).replace(/%/g, '\\u0025');
    if (!settings.escapeJson) { return text; }
    for (var i = 0; i < ESCAPES.length; i++) {
      text = text.replace(ESCAPES[i][0], ESCAPES[i][1]);
    }
    return text;
  }

  function postText(text) {
    text = String(text);
    sent.push(text);
    var channel = findChannel();
    if (channel) {
      channel(text);
    } else if (typeof console !== 'undefined' && console.log) {
      console.log('[no host] ' + text);
    }
    if (typeof omdRender === 'function') { omdRender(); }
    return text;
  }

  // The answer of a page-side operation as the host takes it: a text unchanged, another value
  // as its JSON text, a thenable answered when it settles.
  function answerText(value) {
    if (value !== null && typeof value === 'object' && typeof value.then === 'function') {
      return {
        then: function (resolve, reject) {
          value.then(function (settled) { resolve(answerText(settled)); }, reject);
        }
      };
    }
    return typeof value === 'string' ? value : JSON.stringify(value);
  }

  // Installs the functions the host calls in the page, each handing on to a handler (a
  // handler not given leaves the call without effect):
  //   items(list)         the objects to show, the whole list each time: [{ physicalId, name,
  //                       data: { key: text } }] (InitMap gives [], addItem one, addItems any)
  //   serverUrl(url)      InitMap's server URL
  //   menus(flat, tree)   SetCtxMenu's two documents
  //   actionDone(name)    dispatchWebAction: a web-to-win action the page asked for has run
  //   operation(name)     executeWebActionSync: the operation's result (an object, its JSON
  //                       text, or a thenable of either); throwing fails the operation
  function serve(handlers) {
    handlers = handlers || {};
    var g = globalObject();
    var call = function (name, args) {
      if (typeof handlers[name] === 'function') { return handlers[name].apply(handlers, args); }
      return undefined;
    };
    var item = function (entry) {
      var data = {};
      for (var key in entry) {
        if (Object.prototype.hasOwnProperty.call(entry, key) && key !== 'physicalId' && key !== 'name') { data[key] = entry[key]; }
      }
      return { physicalId: String(entry.physicalId), name: entry.name === undefined ? '' : String(entry.name), data: data };
    };
    g.InitMap = function (serverUrl) {
      call('serverUrl', [serverUrl === undefined ? '' : String(serverUrl)]);
      call('items', [[]]);
    };
    g.addItem = function (physicalId, name) { call('items', [[item({ physicalId: physicalId, name: name })]]); };
    g.addItems = function (entries) {
      var list = [];
      for (var i = 0; entries && i < entries.length; i++) {
        if (entries[i]) { list.push(item(entries[i])); }
      }
      call('items', [list]);
    };
    g.SetCtxMenu = function (flat, tree) { call('menus', [flat, tree]); };
    g.dispatchWebAction = function (name) { call('actionDone', [String(name)]); };
    g.executeWebActionSync = function (name) {
      if (typeof handlers.operation !== 'function') { throw new Error('unknown operation ' + name); }
      return answerText(handlers.operation(String(name)));
    };
  }

  return {
    // Installs the host's calls (above).
    serve: serve,
    // Tells the host the page is ready: it answers with InitMap and the objects.
    announce: function () { return postText('pageLoaded'); },
    // Posts one message: a text payload as it is, any other as JSON (an absent one as "").
    post: function (name, payload) {
      if (payload === undefined || typeof payload === 'string') {
        return postText(name + '=' + (payload === undefined ? '' : payload));
      }
      return postText(name + '=' + encodeJson(payload));
    },
    // Posts NAME=JSON(value).
    postJson: function (name, value) { return postText(name + '=' + encodeJson(value)); },
    // Posts NAME=text (text unchanged).
    postPlain: function (name, text) { return postText(name + '=' + (text === undefined ? '' : String(text))); },
    // Posts the text exactly as given.
    postRaw: postText,
    encodeJson: encodeJson,
    setJsonEscaping: function (on) { settings.escapeJson = !!on; },
    sentTexts: function () { return sent.slice(0); },
    hasHost: function () { return findChannel() !== null; }
  };
})();
