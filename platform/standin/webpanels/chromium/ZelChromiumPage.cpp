// The Chromium engine's page: one browser target per page, attached with a flat session.
//
// The browser loads the document itself; each of its requests is paused (Fetch) and answered
// from the web roots, so the page reaches no network. Before any script of a document runs,
// an environment script (EnvironmentScript) gives it zelHost.postMessage and, in the top document,
// the host's clock: Date, performance.now, Math.random and the timers are replaced by fakes
// that only the host moves. The host fires a page timer when its virtual clock reaches it,
// by running the page's fire call, exactly as the embedded engine's timers are fired.
//
// Everything the page tells the host comes as events on the pipe (bindings for posted texts,
// timers and answers; the console; uncaught errors). They are handled in the order they come,
// while the host waits for the answer of the page call that caused them, so the host sees
// them at the same points as with the embedded engine.
#include "ZelRapidJsonWriter.h"
#include "ZelPageScriptPieces.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "ZelChromiumBrowser.h"
#include "ZelEventLoop.h"
#include "ZelWebCapture.h"
#include "ZelWebEngine.h"
#include "ZelWebPage.h"
#include "ZelWebServer.h"

namespace {

// Bounds, in milliseconds of wall time (ZelWebSetBrowserBounds).
int LoadMs() { return ZelWebGetBrowserBounds().loadMs; }      // a document and its resources
int ScriptMs() { return ZelWebGetBrowserBounds().scriptMs; }  // one run of page code, then it is terminated

// Where a path-only URL ("/webapps/App/Page.html") is served from in the browser, which
// needs an origin: a name that no resolver knows (the request never leaves the host).
constexpr std::string_view kLocalOrigin = "https://local.zel.invalid";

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
const std::string& EnvironmentScript() {
  static const std::string script = zelpagescript::Joined(
      {kEnvironmentPart1, zelpagescript::kSeededRandom, kEnvironmentPart2, zelpagescript::kValueTexts, kEnvironmentPart3});
  return script;
}

constexpr std::string_view kEnvironmentUrl = "zel:environment";

// A JSON object text, written field by field.
class Params {
 public:
  Params() : _Writer(_Buffer) { _Writer.StartObject(); }
  Params& Str(const char* key, std::string_view value) {
    _Writer.Key(key);
    _Writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    return *this;
  }
  Params& Int(const char* key, std::int64_t value) {
    _Writer.Key(key);
    _Writer.Int64(value);
    return *this;
  }
  Params& Bool(const char* key, bool value) {
    _Writer.Key(key);
    _Writer.Bool(value);
    return *this;
  }
  Params& Raw(const char* key, std::string_view json) {
    _Writer.Key(key);
    _Writer.RawValue(json.data(), json.size(), rapidjson::kObjectType);
    return *this;
  }
  std::string Text() {
    _Writer.EndObject();
    return std::string(_Buffer.GetString(), _Buffer.GetSize());
  }

 private:
  rapidjson::StringBuffer _Buffer;
  rapidjson::Writer<rapidjson::StringBuffer> _Writer;
};

// The text as a JavaScript string literal (JSON's form, which today's JavaScript reads as is).
std::string Literal(std::string_view text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string Replace(std::string text, std::string_view what, const std::string& with) {
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The origin as the browser writes it: lower case, without the scheme's default port.
std::string BrowserOrigin(const std::string& origin) {
  std::string o = Lower(origin);
  for (const char* port : {"https://:443", "http://:80"}) {
    const std::string_view p(port);
    const std::string scheme(p.substr(0, p.find("://") + 3));
    const std::string suffix(p.substr(p.find("://") + 3));
    if (o.rfind(scheme, 0) == 0 && o.size() > suffix.size() && o.compare(o.size() - suffix.size(), suffix.size(), suffix) == 0)
      o.resize(o.size() - suffix.size());
  }
  return o;
}

// The URL the browser asks for, in the platform's form (the default port written out, the
// local origin back to a path-only URL), so that it resolves as the platform's URLs do.
std::vector<std::string> PlatformForms(const std::string& url) {
  if (url.compare(0, kLocalOrigin.size(), kLocalOrigin) == 0) return {url.substr(kLocalOrigin.size())};
  std::vector<std::string> forms{url};
  const std::size_t schemeAt = url.find("://");
  if (schemeAt == std::string::npos) return forms;
  const std::size_t pathAt = url.find_first_of("/?#", schemeAt + 3);
  const std::string authority = url.substr(schemeAt + 3, pathAt == std::string::npos ? std::string::npos : pathAt - schemeAt - 3);
  if (authority.find(':') != std::string::npos) return forms;
  const std::string scheme = Lower(url.substr(0, schemeAt));
  const char* port = scheme == "https" ? "443" : scheme == "http" ? "80" : nullptr;
  if (port) forms.push_back(url.substr(0, schemeAt + 3) + authority + ":" + port + (pathAt == std::string::npos ? "" : url.substr(pathAt)));
  return forms;
}

std::string ContentType(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const std::size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : Lower(path.substr(dot + 1));
  if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "json") return "application/json; charset=utf-8";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }

std::string_view StringAt(simdjson::dom::element element, std::string_view key) {
  std::string_view value;
  if (element[key].get(value) != simdjson::SUCCESS) return {};
  return value;
}

class ZelChromiumPage final : public ZelWebPage, public ZelChromiumSession {
 public:
  ZelChromiumPage(ZelWebPageHost& host, const std::string& url, ZelChromiumBrowser& browser)
      : ZelWebPage(host, url), _Browser(&browser), _Url(url) {
    const bool pathOnly = !url.empty() && url[0] == '/';
    _BrowserUrl = pathOnly ? std::string(kLocalOrigin) + url : url;
    _Origin = pathOnly ? std::string(kLocalOrigin) : BrowserOrigin(_Origin);
  }
  ~ZelChromiumPage() override { DoClose(); }

  bool Start(std::string& error);

  void SessionEvent(const std::string& session, std::string_view method, simdjson::dom::element params) override;
  void BrowserFailed(const std::string& why) override {
    if (_Broken.empty()) _Broken = why;
    _Browser = nullptr;
    if (!IsClosed()) _Host.PageError("the page's browser has stopped: " + why);
  }

 protected:
  void DoLoad(const ZelWebDocument& document) override;
  ZelWebScriptOutcome DoRunScript(std::string_view code, const std::string& fileName) override;
  void DoRunDeferred(std::string_view code, Settle settle) override;
  void DoClose() override;
  bool DoIsRunning() const override { return _Depth > 0 || _Loading; }
  HRESULT DoCapture(int width, int height, std::string& png, std::string& error) override;

 private:
  struct Context {
    std::string origin;
    std::string frame;
    bool isDefault = false;
  };
  struct Entry {
    explicit Entry(ZelChromiumPage& page) : _Page(page) { ++_Page._Depth; }
    ~Entry() { --_Page._Depth; }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ZelChromiumPage& _Page;
  };

  bool Usable() const { return _Browser && _Broken.empty() && !IsClosed(); }
  std::string Unusable() const {
    return _Broken.empty() ? std::string("no page is loaded") : "the page's browser has stopped: " + _Broken;
  }
  ZelChromiumBrowser::Reply Call(std::string_view method, const std::string& params, int timeoutMs = -1) {
    if (!Usable()) return {false, {}, Unusable()};
    return _Browser->Call(method, params, _Session, timeoutMs);
  }
  void Send(std::string_view method, const std::string& params) {
    if (Usable()) _Browser->Send(method, params, _Session);
  }
  // Runs one call of the environment in the top document; the JSON text of its value.
  bool Evaluate(const std::string& expression, std::string& value, std::string& error);
  void Paused(const std::string& session, simdjson::dom::element params);
  void Attached(simdjson::dom::element params);
  void ChildEvent(const std::string& child, std::string_view method, simdjson::dom::element params);
  std::string Environment() const;
  void Binding(simdjson::dom::element params);
  void HostCall(std::string_view payload);
  void Console(simdjson::dom::element params);
  void Exception(simdjson::dom::element params);
  void FireTimer(std::int64_t id);
  void ForgetDocument();

  ZelChromiumBrowser* _Browser;
  std::string _Url, _BrowserUrl;
  std::string _Target, _Session, _MainFrame, _ScriptId;
  std::string _Broken;
  std::string _LoaderId;
  std::set<std::string> _LoadedLoaders;
  std::map<std::int64_t, Context> _Contexts;
  std::set<std::string> _Children;  // sessions of the page's parts the browser runs apart
  std::map<std::pair<std::string, std::int64_t>, std::string> _ChildOrigins;
  std::map<std::int64_t, std::uint64_t> _Timers;  // page timer id -> loop timer id
  std::map<int, Settle> _Pending;
  int _NextSettleId = 1;
  int _Depth = 0;
  bool _Loading = false;
};

bool ZelChromiumPage::Start(std::string& error) {
  ZelChromiumBrowser::Reply reply = _Browser->Call("Target.createTarget", Params().Str("url", "about:blank").Text(), "");
  simdjson::dom::parser parser;
  simdjson::dom::element result;
  if (!reply.ok || parser.parse(reply.result).get(result) != simdjson::SUCCESS || StringAt(result, "targetId").empty()) {
    error = "the browser gives no page: " + reply.error;
    return false;
  }
  _Target = std::string(StringAt(result, "targetId"));
  _MainFrame = _Target;
  reply = _Browser->Call("Target.attachToTarget", Params().Str("targetId", _Target).Bool("flatten", true).Text(), "");
  if (!reply.ok || parser.parse(reply.result).get(result) != simdjson::SUCCESS || StringAt(result, "sessionId").empty()) {
    error = "the browser's page cannot be reached: " + reply.error;
    _Browser->Send("Target.closeTarget", Params().Str("targetId", _Target).Text(), "");
    return false;
  }
  _Session = std::string(StringAt(result, "sessionId"));
  _Browser->Attach(_Session, this);
  const std::pair<const char*, std::string> setUp[] = {
      {"Runtime.addBinding", Params().Str("name", "zelHostPost").Text()},
      {"Runtime.addBinding", Params().Str("name", "zelHostCall").Text()},
      {"Page.enable", "{}"},
      {"Page.setLifecycleEventsEnabled", Params().Bool("enabled", true).Text()},
      {"Runtime.enable", "{}"},
      {"Inspector.enable", "{}"},
      {"Fetch.enable", R"({"patterns":[{"urlPattern":"*"}]})"},
      {"Emulation.setTimezoneOverride", Params().Str("timezoneId", "UTC").Text()},
      // Laid out at the viewer's size, whatever the browser's window is.
      {"Emulation.setDeviceMetricsOverride", Params()
                                                 .Int("width", kZelWebViewerWidth)
                                                 .Int("height", kZelWebViewerHeight)
                                                 .Int("deviceScaleFactor", 1)
                                                 .Bool("mobile", false)
                                                 .Text()},
      {"Target.setAutoAttach", R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})"},
  };
  for (const auto& [method, params] : setUp) {
    reply = Call(method, params);
    if (!reply.ok) {
      error = std::string("the browser's page cannot be set up (") + method + "): " + reply.error;
      return false;
    }
  }
  return true;
}

void ZelChromiumPage::DoLoad(const ZelWebDocument&) {
  if (!Usable()) return _Host.PageError("cannot open " + _Url + ": " + Unusable());
  Entry entry(*this);
  _Loading = true;
  // The environment of the documents to come, with the host's clock as it is now.
  if (!_ScriptId.empty()) Send("Page.removeScriptToEvaluateOnNewDocument", Params().Str("identifier", _ScriptId).Text());
  ZelChromiumBrowser::Reply reply = Call("Page.addScriptToEvaluateOnNewDocument", Params().Str("source", Environment()).Text());
  simdjson::dom::parser parser;
  simdjson::dom::element result;
  if (reply.ok && parser.parse(reply.result).get(result) == simdjson::SUCCESS)
    _ScriptId = std::string(StringAt(result, "identifier"));
  reply = Call("Page.navigate", Params().Str("url", _BrowserUrl).Text(), LoadMs());
  if (!reply.ok || parser.parse(reply.result).get(result) != simdjson::SUCCESS) {
    _Loading = false;
    if (!IsClosed() && _Broken.empty()) _Host.PageError("cannot open " + _Url + ": " + reply.error);
    return;
  }
  if (!StringAt(result, "errorText").empty()) {
    _Loading = false;
    _Host.PageError("cannot open " + _Url + ": " + std::string(StringAt(result, "errorText")));
    return;
  }
  _LoaderId = std::string(StringAt(result, "loaderId"));
  const bool loaded = _Browser->Pump(
      [this] { return !Usable() || _LoaderId.empty() || _LoadedLoaders.count(_LoaderId) != 0; }, LoadMs());
  if (!loaded && Usable()) {
    // A script of the document that never returns: end it; the page stays as it is.
    Send("Runtime.terminateExecution", "{}");
    _Host.PageError("the page did not finish loading within " + std::to_string(LoadMs() / 1000) + " s");
  }
  _Loading = false;
}

bool ZelChromiumPage::Evaluate(const std::string& expression, std::string& value, std::string& error) {
  const std::string guarded = "typeof __zelHost === 'object' ? " + expression + " : undefined";
  const ZelChromiumBrowser::Reply reply = Call("Runtime.evaluate",
                                               Params()
                                                   .Str("expression", guarded)
                                                   .Bool("returnByValue", true)
                                                   .Bool("userGesture", true)
                                                   .Int("timeout", ScriptMs())
                                                   .Text(),
                                               ScriptMs() + ZelChromiumBrowser::CommandMs());
  if (!reply.ok) {
    // A run cut off at its bound is answered with the browser's own words: it is reported
    // as in the embedded engine, which no catch of the page holds off either.
    error = reply.error == "Execution was terminated" ? std::string("RangeError: execution timeout") : reply.error;
    return false;
  }
  simdjson::dom::parser parser;
  simdjson::dom::element result;
  if (parser.parse(reply.result).get(result) != simdjson::SUCCESS) {
    error = "the browser's answer cannot be read";
    return false;
  }
  simdjson::dom::element details;
  if (result["exceptionDetails"].get(details) == simdjson::SUCCESS) {
    // The environment catches what the code throws: only a run cut off gets here.
    simdjson::dom::element exception;
    std::string_view description;
    if (details["exception"].get(exception) == simdjson::SUCCESS) description = StringAt(exception, "description");
    error = description.empty() ? "RangeError: execution timeout" : FirstLine(description);
    return false;
  }
  simdjson::dom::element answer;
  if (result["result"]["value"].get(answer) != simdjson::SUCCESS) {
    error = IsClosed() ? "no page is loaded" : "the page has no host environment (it is not the panel's page)";
    return false;
  }
  value = simdjson::minify(answer);
  return true;
}

std::string ZelChromiumPage::Environment() const {
  std::string environment = EnvironmentScript();
  environment = Replace(environment, "@NOW@", Number(static_cast<double>(ZelEventLoop::Get().Now())));
  environment = Replace(environment, "@EPOCH@", Number(kZelWebEpochMs));
  return Replace(environment, "@SEED@", std::to_string(kZelWebRandomSeed));
}

ZelWebScriptOutcome ZelChromiumPage::DoRunScript(std::string_view code, const std::string& fileName) {
  ZelWebScriptOutcome outcome;
  if (!Usable()) {
    outcome.text = Unusable();
    return outcome;
  }
  Entry entry(*this);
  std::string value;
  const std::string expression = "__zelHost.run(" + Number(static_cast<double>(ZelEventLoop::Get().Now())) + "," +
                                 Literal(ZelCesu8ToUtf8(code)) + "," + Literal(ZelCesu8ToUtf8(fileName)) + ")";
  if (!Evaluate(expression, value, outcome.text)) return outcome;
  simdjson::dom::parser parser;
  simdjson::dom::element answer;
  bool ok = false;
  if (parser.parse(value).get(answer) != simdjson::SUCCESS || answer["ok"].get(ok) != simdjson::SUCCESS) {
    outcome.text = "the page's answer cannot be read";
    return outcome;
  }
  outcome.ok = ok;
  outcome.text = std::string(StringAt(answer, "text"));
  return outcome;
}

void ZelChromiumPage::DoRunDeferred(std::string_view code, Settle settle) {
  if (!Usable()) {
    if (settle) settle(false, Unusable());
    return;
  }
  const int id = _NextSettleId++;
  _Pending[id] = std::move(settle);
  std::string value, text;
  bool ok = false, pending = false;
  {
    Entry entry(*this);
    const std::string expression = "__zelHost.deferred(" + Number(static_cast<double>(ZelEventLoop::Get().Now())) +
                                   "," + Literal(ZelCesu8ToUtf8(code)) + "," + std::to_string(id) + ")";
    if (Evaluate(expression, value, text)) {
      simdjson::dom::parser parser;
      simdjson::dom::element answer;
      if (parser.parse(value).get(answer) == simdjson::SUCCESS) {
        const std::string_view state = StringAt(answer, "state");
        pending = state == "pending";
        ok = state == "value";
        text = std::string(StringAt(answer, "text"));
      } else {
        text = "the page's answer cannot be read";
      }
    }
  }
  if (pending) return;
  auto it = _Pending.find(id);
  if (it == _Pending.end()) return;  // the page settled it already
  Settle done = std::move(it->second);
  _Pending.erase(it);
  if (done) done(ok, std::move(text));
}

HRESULT ZelChromiumPage::DoCapture(int width, int height, std::string& png, std::string& error) {
  png.clear();
  if (!Usable()) {
    error = Unusable();
    return E_FAIL;
  }
  if (width < 1 || height < 1) {
    error = "a picture needs a width and a height of at least one pixel";
    return E_FAIL;
  }
  const std::string clip = R"({"x":0,"y":0,"width":)" + std::to_string(width) + R"(,"height":)" +
                           std::to_string(height) + R"(,"scale":1})";
  const ZelChromiumBrowser::Reply reply =
      Call("Page.captureScreenshot", Params().Str("format", "png").Raw("clip", clip).Text());
  simdjson::dom::parser parser;
  simdjson::dom::element result;
  if (!reply.ok) {
    error = "the browser gives no picture: " + reply.error;
    return E_FAIL;
  }
  if (parser.parse(reply.result).get(result) != simdjson::SUCCESS ||
      !ZelBase64Decode(StringAt(result, "data"), png) || png.empty()) {
    png.clear();
    error = "the browser's picture cannot be read";
    return E_FAIL;
  }
  return S_OK;
}

void ZelChromiumPage::FireTimer(std::int64_t id) {
  _Timers.erase(id);  // this loop timer has fired; an interval asks for the next one
  if (!Usable()) return;
  std::string value, error;
  {
    Entry entry(*this);
    const std::string expression =
        "__zelHost.fire(" + Number(static_cast<double>(ZelEventLoop::Get().Now())) + "," + std::to_string(id) + ")";
    if (Evaluate(expression, value, error)) {
      simdjson::dom::parser parser;
      simdjson::dom::element answer;
      bool ok = true;
      if (parser.parse(value).get(answer) == simdjson::SUCCESS && answer["ok"].get(ok) == simdjson::SUCCESS && !ok)
        error = std::string(StringAt(answer, "text"));
    }
  }
  if (!error.empty() && !IsClosed()) _Host.PageError(std::move(error));
}

void ZelChromiumPage::ForgetDocument() {
  for (const auto& [id, loopId] : _Timers) _Host.PageCancelTimer(loopId);
  _Timers.clear();
  _Pending.clear();
}

void ZelChromiumPage::DoClose() {
  ForgetDocument();
  if (_Browser && !_Session.empty()) {
    _Browser->Detach(_Session);
    for (const std::string& child : _Children) _Browser->Detach(child);
    if (_Browser->Alive()) _Browser->Send("Target.closeTarget", Params().Str("targetId", _Target).Text(), "");
  }
  _Browser = nullptr;
}

void ZelChromiumPage::SessionEvent(const std::string& session, std::string_view method,
                                   simdjson::dom::element params) {
  if (IsClosed()) return;
  if (session != _Session) return ChildEvent(session, method, params);
  if (method == "Target.attachedToTarget") return Attached(params);
  if (method == "Fetch.requestPaused") return Paused(_Session, params);
  if (method == "Runtime.bindingCalled") return Binding(params);
  if (method == "Runtime.consoleAPICalled") return Console(params);
  if (method == "Runtime.exceptionThrown") return Exception(params);
  if (method == "Page.lifecycleEvent") {
    if (StringAt(params, "name") == "load" && StringAt(params, "frameId") == _MainFrame)
      _LoadedLoaders.insert(std::string(StringAt(params, "loaderId")));
    return;
  }
  if (method == "Runtime.executionContextCreated") {
    simdjson::dom::element context;
    std::int64_t id = 0;
    if (params["context"].get(context) != simdjson::SUCCESS || context["id"].get(id) != simdjson::SUCCESS) return;
    Context c;
    c.origin = std::string(StringAt(context, "origin"));
    if (c.origin.empty() || c.origin == "://") c.origin = "null";
    simdjson::dom::element aux;
    bool isDefault = false;
    if (context["auxData"].get(aux) == simdjson::SUCCESS) {
      c.frame = std::string(StringAt(aux, "frameId"));
      if (aux["isDefault"].get(isDefault) == simdjson::SUCCESS) c.isDefault = isDefault;
    }
    _Contexts[id] = std::move(c);
    return;
  }
  if (method == "Runtime.executionContextDestroyed") {
    std::int64_t id = 0;
    if (params["executionContextId"].get(id) == simdjson::SUCCESS) _Contexts.erase(id);
    return;
  }
  if (method == "Runtime.executionContextsCleared") {
    // The top document was replaced: its timers and awaited answers went with it.
    _Contexts.clear();
    ForgetDocument();
    return;
  }
  if (method == "Page.frameNavigated") {
    simdjson::dom::element frame;
    if (params["frame"].get(frame) == simdjson::SUCCESS && frame["parentId"].error() && !StringAt(frame, "id").empty())
      _MainFrame = std::string(StringAt(frame, "id"));
    return;
  }
  if (method == "Inspector.targetCrashed" || method == "Target.detachedFromTarget" || method == "Target.targetCrashed") {
    const std::string why = method == "Target.detachedFromTarget" ? "the browser closed the page" : "the page's renderer crashed";
    if (_Broken.empty()) {
      _Broken = why;
      ZelChromiumBrowser::NoteFailure(why + " (" + _Url + ")");
      _Host.PageError("the page's browser has stopped: " + why);
    }
    return;
  }
}

void ZelChromiumPage::Attached(simdjson::dom::element params) {
  // A part of the page the browser runs apart (a frame of another site, a worker): it is
  // served from the web roots as well, and may post, to be refused; it never runs host calls.
  const std::string child(StringAt(params, "sessionId"));
  if (child.empty() || !Usable()) return;
  _Children.insert(child);
  _Browser->Attach(child, this);
  simdjson::dom::element info;
  const bool frame = params["targetInfo"].get(info) == simdjson::SUCCESS && StringAt(info, "type") == "iframe";
  _Browser->Send("Fetch.enable", R"({"patterns":[{"urlPattern":"*"}]})", child);
  if (frame) {
    _Browser->Send("Runtime.addBinding", Params().Str("name", "zelHostPost").Text(), child);
    _Browser->Send("Page.enable", "{}", child);
    _Browser->Send("Page.addScriptToEvaluateOnNewDocument", Params().Str("source", Environment()).Text(), child);
    _Browser->Send("Runtime.enable", "{}", child);
  }
  _Browser->Send("Target.setAutoAttach",
                 R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})", child);
  _Browser->Send("Runtime.runIfWaitingForDebugger", "{}", child);
}

void ZelChromiumPage::ChildEvent(const std::string& child, std::string_view method, simdjson::dom::element params) {
  if (method == "Target.attachedToTarget") return Attached(params);
  if (method == "Fetch.requestPaused") return Paused(child, params);
  if (method == "Runtime.executionContextCreated") {
    simdjson::dom::element context;
    std::int64_t id = 0;
    if (params["context"].get(context) == simdjson::SUCCESS && context["id"].get(id) == simdjson::SUCCESS) {
      std::string origin(StringAt(context, "origin"));
      _ChildOrigins[{child, id}] = origin.empty() || origin == "://" ? std::string("null") : origin;
    }
    return;
  }
  if (method == "Runtime.bindingCalled" && StringAt(params, "name") == "zelHostPost") {
    std::int64_t id = 0;
    std::string origin = "null";
    if (params["executionContextId"].get(id) == simdjson::SUCCESS) {
      auto it = _ChildOrigins.find({child, id});
      if (it != _ChildOrigins.end()) origin = it->second;
    }
    return Posted(std::string(StringAt(params, "payload")), origin, false);
  }
  if (method == "Target.detachedFromTarget") {
    _Children.erase(child);
    if (_Browser) _Browser->Detach(child);
  }
}

void ZelChromiumPage::Paused(const std::string& session, simdjson::dom::element params) {
  const std::string requestId(StringAt(params, "requestId"));
  simdjson::dom::element request;
  std::string url;
  if (params["request"].get(request) == simdjson::SUCCESS) url = std::string(StringAt(request, "url"));
  const std::string_view type = StringAt(params, "resourceType");
  std::string body, reason;
  bool found = false;
  for (const std::string& form : PlatformForms(url)) {
    if ((found = ZelWebReadResource(form, body, reason))) break;
  }
  if (!found) {
    if (Usable()) _Browser->Send("Fetch.failRequest", Params().Str("requestId", requestId).Str("errorReason", "Failed").Text(), session);
    // As in the embedded engine, the scripts and documents that fail are page errors; what
    // else the browser asks for (the site's icon, images, style sheets) only fails.
    if (type == "Script")
      _Host.PageError("cannot load script " + url);
    else if (type == "Document")
      _Host.PageError("cannot open " + url + ": " + reason);
    return;
  }
  const std::string headers = R"([{"name":"Content-Type","value":)" + Literal(ContentType(url)) +
                              R"(},{"name":"Cache-Control","value":"no-store"}])";
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("requestId");
  writer.String(requestId.data(), static_cast<rapidjson::SizeType>(requestId.size()));
  writer.Key("responseCode");
  writer.Int(200);
  writer.Key("responseHeaders");
  writer.RawValue(headers.data(), headers.size(), rapidjson::kArrayType);
  writer.Key("body");
  const std::string encoded = ZelBase64(body);
  writer.String(encoded.data(), static_cast<rapidjson::SizeType>(encoded.size()));
  writer.EndObject();
  if (Usable()) _Browser->Send("Fetch.fulfillRequest", std::string(buffer.GetString(), buffer.GetSize()), session);
}

void ZelChromiumPage::Binding(simdjson::dom::element params) {
  const std::string_view name = StringAt(params, "name");
  const std::string_view payload = StringAt(params, "payload");
  std::int64_t contextId = 0;
  Context context;
  context.origin = "null";
  if (params["executionContextId"].get(contextId) == simdjson::SUCCESS) {
    auto it = _Contexts.find(contextId);
    if (it != _Contexts.end()) context = it->second;
  }
  const bool top = context.isDefault && context.frame == _MainFrame;
  if (name == "zelHostPost") return Posted(std::string(payload), context.origin, top);
  if (name == "zelHostCall" && top) HostCall(payload);
}

void ZelChromiumPage::HostCall(std::string_view payload) {
  simdjson::dom::parser parser;
  simdjson::dom::element call;
  if (parser.parse(payload).get(call) != simdjson::SUCCESS) return;
  const std::string_view kind = StringAt(call, "t");
  double number = 0;
  if (call["id"].get(number) != simdjson::SUCCESS || !(number >= 1 && number <= 9007199254740992.0)) return;
  const auto id = static_cast<std::int64_t>(number);
  if (kind == "set") {
    double ms = 0;
    if (call["ms"].get(ms) != simdjson::SUCCESS) ms = 0;
    // Browsers clamp delays to a signed 32-bit count of milliseconds.
    std::int64_t delay = 0;
    if (ms > 0) delay = ms >= 2147483647.0 ? 2147483647 : static_cast<std::int64_t>(ms);
    auto it = _Timers.find(id);
    if (it != _Timers.end()) {
      _Host.PageCancelTimer(it->second);
      _Timers.erase(it);
    }
    _Timers[id] = _Host.PageSetTimer(delay, [this, id] { FireTimer(id); });
  } else if (kind == "clear") {
    auto it = _Timers.find(id);
    if (it == _Timers.end()) return;
    _Host.PageCancelTimer(it->second);
    _Timers.erase(it);
  } else if (kind == "settle") {
    if (number > 2147483647.0) return;
    auto it = _Pending.find(static_cast<int>(id));
    if (it == _Pending.end()) return;
    bool ok = false;
    if (call["ok"].get(ok) != simdjson::SUCCESS) ok = false;
    Settle done = std::move(it->second);
    _Pending.erase(it);
    if (done) done(ok, std::string(StringAt(call, "text")));
  }
}

// The script and line of a console call or an error: the first frame outside the environment.
void SourceOf(simdjson::dom::element stack, std::string& url, int& line) {
  simdjson::dom::array frames;
  if (stack["callFrames"].get(frames) != simdjson::SUCCESS) return;
  for (simdjson::dom::element frame : frames) {
    const std::string_view at = StringAt(frame, "url");
    if (at == kEnvironmentUrl) continue;
    std::int64_t number = 0;
    if (frame["lineNumber"].get(number) == simdjson::SUCCESS) line = static_cast<int>(number) + 1;
    url = std::string(at);
    return;
  }
}

void ZelChromiumPage::Console(simdjson::dom::element params) {
  std::string level(StringAt(params, "type"));
  if (level == "warning") level = "warn";
  std::string text;
  simdjson::dom::array args;
  if (params["args"].get(args) == simdjson::SUCCESS) {
    bool first = true;
    for (simdjson::dom::element arg : args) {
      std::string piece;
      std::string_view value;
      if (arg["value"].get(value) == simdjson::SUCCESS) {
        piece = std::string(value);
      } else if (!StringAt(arg, "description").empty()) {
        piece = std::string(StringAt(arg, "description"));
      } else if (!arg["value"].error()) {
        piece = simdjson::minify(arg["value"].value_unsafe());
      } else {
        piece = std::string(StringAt(arg, "type"));
      }
      text += (first ? "" : " ") + piece;
      first = false;
    }
  }
  std::string url;
  int line = 0;
  simdjson::dom::element stack;
  if (params["stackTrace"].get(stack) == simdjson::SUCCESS) SourceOf(stack, url, line);
  _Host.PageConsoleAt(level, std::move(text), url, line);
}

void ZelChromiumPage::Exception(simdjson::dom::element params) {
  simdjson::dom::element details;
  if (params["exceptionDetails"].get(details) != simdjson::SUCCESS) return;
  std::string text;
  simdjson::dom::element exception;
  if (details["exception"].get(exception) == simdjson::SUCCESS) {
    const std::string_view objectId = StringAt(exception, "objectId");
    std::string_view value;
    if (!objectId.empty() && Usable()) {
      // String(exception), as the embedded engine reports it.
      const ZelChromiumBrowser::Reply reply = Call(
          "Runtime.callFunctionOn",
          Params()
              .Str("objectId", objectId)
              .Str("functionDeclaration", "function () { try { return String(this); } catch (e) { return 'Error'; } }")
              .Bool("returnByValue", true)
              .Text());
      simdjson::dom::parser parser;
      simdjson::dom::element result;
      if (reply.ok && parser.parse(reply.result).get(result) == simdjson::SUCCESS &&
          result["result"]["value"].get(value) == simdjson::SUCCESS)
        text = std::string(value);
    }
    if (text.empty() && exception["value"].get(value) == simdjson::SUCCESS) text = std::string(value);
    if (text.empty()) text = FirstLine(StringAt(exception, "description"));
  }
  if (text.empty()) text = std::string(StringAt(details, "text"));
  std::string url(StringAt(details, "url"));
  int line = 0;
  std::int64_t number = 0;
  if (details["lineNumber"].get(number) == simdjson::SUCCESS) line = static_cast<int>(number) + 1;
  simdjson::dom::element stack;
  if (url.empty() && details["stackTrace"].get(stack) == simdjson::SUCCESS) SourceOf(stack, url, line);
  if (!IsClosed()) _Host.PageErrorAt(std::move(text), url, line);
}

}  // namespace

std::unique_ptr<ZelWebPage> ZelWebPage::CreateChromium(ZelWebPageHost& host, const std::string& url,
                                                       const std::string&, std::string& error) {
  ZelChromiumBrowser* browser = ZelChromiumBrowser::Get(error);
  if (!browser) return nullptr;
  std::unique_ptr<ZelChromiumPage> page(new ZelChromiumPage(host, url, *browser));
  if (!page->Start(error)) return nullptr;
  return page;
}
