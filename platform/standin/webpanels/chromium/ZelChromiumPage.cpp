// The Chromium engine's page: one browser target per page, attached with a flat session.
//
// The browser loads the document itself; each of its requests is paused (Fetch) and answered
// from the web roots, so the page reaches no network. Before any script of a document runs,
// an environment script (ZelChromiumEnvironment.h) gives it zelHost.postMessage and, in the top document,
// the host's clock: Date, performance.now, Math.random and the timers are replaced by fakes
// that only the host moves. The host fires a page timer when its virtual clock reaches it,
// by running the page's fire call, exactly as the embedded engine's timers are fired.
//
// Everything the page tells the host comes as events on the pipe (bindings for posted texts,
// timers and answers; the console; uncaught errors). They are handled in the order they come,
// while the host waits for the answer of the page call that caused them, so the host sees
// them at the same points as with the embedded engine.
#include "ZelChromiumPage.h"

#include "ZelChromiumEnvironment.h"
#include "ZelChromiumJson.h"
#include "ZelEventLoop.h"
#include "ZelWebCapture.h"
#include "ZelWebEngine.h"

using namespace zelchromium;

namespace {

// Bounds, in milliseconds of wall time (ZelWebSetBrowserBounds).
int LoadMs() { return ZelWebGetBrowserBounds().loadMs; }      // a document and its resources
int ScriptMs() { return ZelWebGetBrowserBounds().scriptMs; }  // one run of page code, then it is terminated

}  // namespace

bool ZelChromiumPage::Start(std::string& error) {
  std::string context;
  if (!_Browser->Context(context, error)) return false;
  ZelChromiumBrowser::Reply reply = _Browser->Call(
      "Target.createTarget", Params().Str("url", "about:blank").Str("browserContextId", context).Text(), "");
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
  _Browser->AttachTarget(_Target, _Session);
  std::vector<std::pair<std::string, std::string>> setUp = {
      {"Runtime.addBinding", Params().Str("name", "zelHostPost").Text()},
      {"Runtime.addBinding", Params().Str("name", "zelHostCall").Text()},
      {"Page.enable", "{}"},
      {"Page.setLifecycleEventsEnabled", Params().Bool("enabled", true).Text()},
      {"Runtime.enable", "{}"},
      {"Inspector.enable", "{}"},
      {"Fetch.enable", R"({"patterns":[{"urlPattern":"*"}]})"},
      {"Emulation.setTimezoneOverride", Params().Str("timezoneId", ZelWebGetPageRegion().timeZone).Text()},
      {"Emulation.setLocaleOverride", Params().Str("locale", ZelWebGetPageRegion().locale).Text()},
      // Laid out at the viewer's size, whatever the browser's window is.
      {"Emulation.setDeviceMetricsOverride", Params()
                                                 .Int("width", kZelWebViewerWidth)
                                                 .Int("height", kZelWebViewerHeight)
                                                 .Int("deviceScaleFactor", 1)
                                                 .Bool("mobile", false)
                                                 .Text()},
      {"Target.setAutoAttach", R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})"},
  };
  StartCoverage(setUp);
  // Sent together: none of them needs the answer of another.
  const std::vector<ZelChromiumBrowser::Reply> replies =
      Usable() ? _Browser->CallEach(setUp, _Session) : std::vector<ZelChromiumBrowser::Reply>(setUp.size(), {false, {}, Unusable()});
  for (std::size_t i = 0; i < setUp.size(); ++i) {
    if (!replies[i].ok) {
      error = "the browser's page cannot be set up (" + setUp[i].first + "): " + replies[i].error;
      return false;
    }
  }
  return true;
}

void ZelChromiumPage::DoLoad(const ZelWebDocument&) {
  if (!Usable()) return _Host.PageError("cannot open " + _Url + ": " + Unusable());
  Entry entry(*this);
  CollectCoverage();  // of the document this one replaces
  _Loading = true;
  // The environment of the documents to come, with the host's clock as it is now.
  if (!_ScriptId.empty()) Send("Page.removeScriptToEvaluateOnNewDocument", Params().Str("identifier", _ScriptId).Text());
  ZelChromiumBrowser::Reply reply = Call("Page.addScriptToEvaluateOnNewDocument", Params().Str("source", EnvironmentScript(static_cast<double>(ZelEventLoop::Get().Now()))).Text());
  simdjson::dom::parser parser;
  simdjson::dom::element result;
  if (reply.ok && parser.parse(reply.result).get(result) == simdjson::SUCCESS)
    _ScriptId = std::string(StringAt(result, "identifier"));
  reply = Call("Page.navigate", Params().Str("url", _BrowserUrl).Text(), LoadMs());
  if (!reply.ok || parser.parse(reply.result).get(result) != simdjson::SUCCESS) {
    _Loading = false;
    if (!IsClosed() && _Broken.empty() && _Ended.empty()) _Host.PageError("cannot open " + _Url + ": " + reply.error);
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

bool ZelChromiumPage::Evaluate(const std::string& expression, std::string& value, std::string& error,
                               const std::string& session, std::int64_t context) {
  const std::string guarded = "typeof __zelHost === 'object' ? " + expression + " : undefined";
  if (!Usable()) {
    error = Unusable();
    return false;
  }
  Params params;
  params.Str("expression", guarded).Bool("returnByValue", true).Bool("userGesture", true).Int("timeout", ScriptMs());
  if (context != 0) params.Int("contextId", context);
  const ZelChromiumBrowser::Reply reply = _Browser->Call("Runtime.evaluate", params.Text(),
                                                         session.empty() ? _Session : session,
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



void ZelChromiumPage::DoClose() {
  if (!_Closing) {
    _Closing = true;
    CollectCoverage();
  }
  ForgetDocument();
  ForgetAnswers();
  if (_Browser && !_Session.empty()) {
    _Browser->Detach(_Session);
    _Browser->DetachTarget(_Target);
    for (const std::string& child : _Children) _Browser->Detach(child);
    if (_Browser->Alive()) _Browser->Send("Target.closeTarget", Params().Str("targetId", _Target).Text(), "");
  }
  _Browser = nullptr;
}

void ZelChromiumPage::SessionEvent(const std::string& session, std::string_view method,
                                   simdjson::dom::element params) {
  if (IsClosed() || _Closing) return;
  if (method == "Debugger.scriptParsed" && session == _Session) return ScriptParsed(params);
  if (method == "Target.targetCreated") {
    // A window the page opened (a link or form with a target): closed before it loads.
    simdjson::dom::element info;
    if (params["targetInfo"].get(info) != simdjson::SUCCESS || StringAt(info, "type") != "page") return;
    Popup(std::string(StringAt(info, "url")));
    if (Usable()) _Browser->Send("Target.closeTarget", Params().Str("targetId", StringAt(info, "targetId")).Text(), "");
    return;
  }
  if (session != _Session) return ChildEvent(session, method, params);
  if (method == "Target.attachedToTarget") return Attached(params);
  if (method == "Fetch.requestPaused") return Paused(_Session, params);
  if (method == "Runtime.bindingCalled") return Binding(params);
  if (method == "Runtime.consoleAPICalled") return Console(params);
  if (method == "Runtime.exceptionThrown") return Exception(params);
  if (method == "Page.javascriptDialogOpening") return DialogOpening(_Session, params);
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
    if (params["executionContextId"].get(id) != simdjson::SUCCESS) return;
    _Contexts.erase(id);
    if (id != 0) ForgetTimers(_Session, id);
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
  if (method == "Target.targetCrashed") {
    // The page is gone with its renderer; the other pages and the run go on.
    if (_Broken.empty() && _Ended.empty()) {
      _Ended = _Browser ? _Browser->Ending(_Session) : std::string("the page's renderer ended");
      // Its answers still awaited are failed with the cause; its timers go.
      std::map<int, Settle> pending;
      pending.swap(_Pending);
      ForgetDocument();
      _Host.PageError(_Ended);
      for (auto& [id, settle] : pending)
        if (settle) settle(false, _Ended);
    }
    return;
  }
  if (method == "Target.detachedFromTarget") {
    if (_Broken.empty() && _Ended.empty()) {
      _Broken = "the browser closed the page";
      ZelChromiumBrowser::NoteFailure(_Broken + " (" + _Url + ")");
      _Host.PageError("the page's browser has stopped: " + _Broken);
    }
    return;
  }}

void ZelChromiumPage::Attached(simdjson::dom::element params) {
  // A part of the page the browser runs apart (a frame of another site, a worker): it is
  // served from the web roots as well, and may post, to be refused; it never runs host calls.
  const std::string child(StringAt(params, "sessionId"));
  if (child.empty() || !Usable()) return;
  _Children.insert(child);
  _Browser->Attach(child, this);
  simdjson::dom::element target;
  if (params["targetInfo"].get(target) == simdjson::SUCCESS) _Browser->AttachTarget(std::string(StringAt(target, "targetId")), child);
  simdjson::dom::element info;
  const std::string_view type = params["targetInfo"].get(info) == simdjson::SUCCESS ? StringAt(info, "type") : "";
  const bool frame = type == "iframe";
  _Browser->Send("Fetch.enable", R"({"patterns":[{"urlPattern":"*"}]})", child);
  if (type.find("worker") != std::string_view::npos) {
    // The worker's environment runs before its script: the worker waits for the debugger.
    _Browser->Send("Runtime.addBinding", Params().Str("name", "zelHostCall").Text(), child);
    _Browser->Send("Runtime.enable", "{}", child);
    _Browser->Send("Runtime.evaluate",
                   Params().Str("expression", EnvironmentScript(static_cast<double>(ZelEventLoop::Get().Now()))).Text(),
                   child);
  }
  if (frame) {
    _Browser->Send("Runtime.addBinding", Params().Str("name", "zelHostPost").Text(), child);
    _Browser->Send("Runtime.addBinding", Params().Str("name", "zelHostCall").Text(), child);
    _Browser->Send("Page.enable", "{}", child);
    _Browser->Send("Page.addScriptToEvaluateOnNewDocument", Params().Str("source", EnvironmentScript(static_cast<double>(ZelEventLoop::Get().Now()))).Text(), child);
    _Browser->Send("Runtime.enable", "{}", child);
    _Browser->Send("Emulation.setTimezoneOverride", Params().Str("timezoneId", ZelWebGetPageRegion().timeZone).Text(), child);
    _Browser->Send("Emulation.setLocaleOverride", Params().Str("locale", ZelWebGetPageRegion().locale).Text(), child);
  }
  _Browser->Send("Target.setAutoAttach",
                 R"({"autoAttach":true,"waitForDebuggerOnStart":true,"flatten":true})", child);
  _Browser->Send("Runtime.runIfWaitingForDebugger", "{}", child);
}

void ZelChromiumPage::ChildEvent(const std::string& child, std::string_view method, simdjson::dom::element params) {
  if (method == "Target.attachedToTarget") return Attached(params);
  if (method == "Page.javascriptDialogOpening") return DialogOpening(child, params);
  if (method == "Runtime.bindingCalled" && StringAt(params, "name") == "zelHostCall") {
    std::int64_t context = 0;
    if (params["executionContextId"].get(context) != simdjson::SUCCESS) return;
    return HostCall(StringAt(params, "payload"), child, context, false);
  }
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
    ForgetTimers(child, 0);
    if (_Browser) _Browser->Detach(child);
  }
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
  if (name == "zelHostCall" && contextId != 0) HostCall(payload, _Session, top ? 0 : contextId, top);
}

void ZelChromiumPage::DialogOpening(const std::string& session, simdjson::dom::element params) {
  // The browser holds the document until the dialog is answered: it is answered at once.
  const std::string kind(StringAt(params, "type"));
  const ZelWebDialogAnswer answer =
      Dialog(kind, std::string(StringAt(params, "message")), std::string(StringAt(params, "defaultPrompt")));
  if (!_Browser || !_Broken.empty()) return;
  Params reply;
  reply.Bool("accept", answer.accept);
  if (kind == "prompt") reply.Str("promptText", answer.text);
  _Browser->Send("Page.handleJavaScriptDialog", reply.Text(), session);
}

std::unique_ptr<ZelWebPage> ZelWebPage::CreateChromium(ZelWebPageHost& host, const std::string& url,
                                                       const std::string&, std::string& error) {
  ZelChromiumBrowser* browser = ZelChromiumBrowser::Get(error);
  if (!browser) return nullptr;
  std::unique_ptr<ZelChromiumPage> page(new ZelChromiumPage(host, url, *browser));
  if (!page->Start(error)) return nullptr;
  return page;
}
