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

  return {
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
