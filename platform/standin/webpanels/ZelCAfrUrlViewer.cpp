// The URL viewer of the web panels: the element that shows a page of a URL (navigation, the
// page's engine, the host's scripts into it and the texts it posts), the deferred result of a
// script the host waits for, and the picture of what a viewer shows. The HTML the viewer reads
// itself is ZelWebHtml.cpp's; the engines are below webpanels/.
#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "ZelBoxing.h"
#include "ZelCAfrComponentImpl.h"
#include "ZelEnvironment.h"
#include "ZelEventLoop.h"
#include "ZelHostControls.h"
#include "ZelHostJournal.h"
#include "ZelHostObservation.h"
#include "ZelICAfrUrlViewer.h"
#include "ZelPageServer.h"
#include "ZelPlatformReset.h"
#include "ZelWebCapture.h"
#include "ZelWebDocument.h"
#include "ZelWebHtml.h"
#include "ZelWebPage.h"
#include "ZelWebServer.h"

ZEL_DEFINE_INTERFACE(ZelICAfrUrlViewer, ZelICAfrComponentElement)
ZEL_DEFINE_CLASS(ZelSYPDeferredJSResult, ZelBaseUnknown, "ZelAfrFoundation")

namespace {

// A wait longer than a day of the virtual clock is taken as a day: the clock must stay usable.
constexpr std::int64_t kLongestWaitMs = 24ll * 60 * 60 * 1000;

// What the host controls set about pages (ZelHostControls.h), back to their start at reset.
struct PageSettings {
  bool announces = true;       // the page's own "pageLoaded" after a navigation is delivered
  bool callsObserved = false;  // each host call is journaled with the arguments it gives
};

PageSettings& Settings() {
  static PageSettings settings;
  return settings;
}

const bool g_PageSettingsReset = [] {
  ZelRegisterReset([] { Settings() = PageSettings(); });
  return true;
}();

// A host call into the page, `name(arguments);`: its function name and its argument text,
// or false for another script.
bool SplitCall(std::string_view script, std::string& name, std::string& arguments) {
  while (!script.empty() && (script.back() == ';' || std::isspace(static_cast<unsigned char>(script.back()))))
    script.remove_suffix(1);
  std::size_t at = 0;
  bool start = true;
  for (; at < script.size(); ++at) {
    const char c = script[at];
    const bool letter = std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    const bool digit = std::isdigit(static_cast<unsigned char>(c));
    if (c == '.' && !start) {
      start = true;
      continue;
    }
    if (start ? !letter : !(letter || digit)) break;
    start = false;
  }
  if (start || at == 0 || at >= script.size() || script[at] != '(' || script.back() != ')') return false;
  name = std::string(script.substr(0, at));
  arguments = std::string(script.substr(at + 1, script.size() - at - 2));
  return true;
}

}  // namespace

void ZelSetPageAnnounces(bool announces) { Settings().announces = announces; }
void ZelSetPageCallsObserved(bool observed) { Settings().callsObserved = observed; }

HRESULT ZelSYPDeferredJSResult::WaitForResult(std::int64_t timeoutMs) {
  if (IsAnswered()) return S_OK;
  ZelVar<ZelSYPDeferredJSResult> self(this);
  ZelEventLoop& loop = ZelEventLoop::Get();
  const std::int64_t wait = std::clamp<std::int64_t>(timeoutMs, 0, kLongestWaitMs);
  const void* page = _Page;
  loop.RunSelectedUntil(
      [page](ZelTaskKind kind, const void* owner) { return kind == ZelTaskKind::PageScript && owner == page; },
      [this] { return IsAnswered(); }, loop.Now() + wait);
  return IsAnswered() ? S_OK : S_FALSE;
}

void ZelSYPDeferredJSResult::SetValue(const ZelUnicodeString& text) {
  if (IsAnswered()) return;
  _State = State::Value;
  _Text = text;
}

void ZelSYPDeferredJSResult::SetError(const ZelUnicodeString& text) {
  if (IsAnswered()) return;
  _State = State::Error;
  _Text = text;
}

namespace {

bool ReadFile(const std::string& path, std::string& text) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  text = buffer.str();
  return true;
}

class ZelCAfrUrlViewerElement : public ZelCAfrElementImpl<ZelICAfrUrlViewer>, public ZelWebPageHost {
  ZEL_DECLARE_CLASS(ZelCAfrUrlViewerElement)
 public:
  using ZelCAfrElementImpl::ZelCAfrElementImpl;
  ~ZelCAfrUrlViewerElement() override {
    Forget(this);
    UnloadPage();
    ZelEventLoop::Get().CancelOwner(this);
  }

  HRESULT Navigate(const ZelUnicodeString& url) override {
    if (ZelCAfrProperty* property = FindProperty("Url"))
      return property->SetValue(ZelBoxingOfZelUnicodeString::Box(url), false);
    if (_TornDown) return E_FAIL;
    ScheduleNavigation(url.Str());
    return S_OK;
  }
  ZelUnicodeString GetPageUrl() const override { return _Page ? ZelUnicodeString(_PageUrl) : ZelUnicodeString(); }
  bool IsPageLoaded() const override { return _Page != nullptr; }

  HRESULT ExecuteScript(const ZelUnicodeString& script) override {
    if (script.IsEmpty()) return S_FALSE;
    if (_Page && _Page->IsRunning()) {
      // Asked from inside the page's own code: run it right after, as a page task (the one
      // copy of the text is the task's own).
      ZelEventLoop::Get().Post([this, copy = script] { ExecuteScript(copy); }, ZelTaskKind::PageScript, this);
      return S_OK;
    }
    if (!_Page) {
      ReportScript(script.Str(), false, "no page is loaded");
      return E_FAIL;
    }
    ReportCall(script.Utf8());
    if (!_Page) {
      ReportScript(script.Str(), false, "no page is loaded");
      return E_FAIL;
    }
    const ZelWebScriptOutcome outcome = _Page->RunScript(script.Utf8(), "zel:script");
    ReportScript(script.Str(), outcome.ok, outcome.text);
    return outcome.ok ? S_OK : E_FAIL;
  }

  ZelSYPDeferredJSResult_var ExecuteScriptWithResult(const ZelUnicodeString& script) override {
    ZelSYPDeferredJSResult_var result = ZelNew<ZelSYPDeferredJSResult>(static_cast<const void*>(this));
    if (_TornDown) {
      result->SetError(ZelUnicodeString("no page is loaded"));
      return result;
    }
    ZelWeak<ZelSYPDeferredJSResult> weak(result.Get());
    std::string code = script.Str();
    // Journaled when it is handed over: a script that never answers leaves no page.script.
    if (ZelHostJournal::IsObserved()) ZelHostJournal::Report({"page.run", {{"panel", PanelKey()}, {"script", code}}});
    ZelEventLoop::Get().Post([this, weak, code] { RunDeferred(code, weak); }, ZelTaskKind::PageScript, this);
    return result;
  }

  HRESULT OnPropertySet(ZelCAfrProperty& property, const ZelBaseUnknown_var& value) override {
    if (property.GetType() == ZelCAfrProperty::Type::Int) return ZelBoxingOfint::IsBoxed(value) || !value ? S_OK : E_INVALIDARG;
    if (!(property.GetName() == "Url")) return ZelBoxingOfZelUnicodeString::IsBoxed(value) || !value ? S_OK : E_INVALIDARG;
    ZelUnicodeString url;
    if (value && FAILED(ZelBoxingOfZelUnicodeString::Unbox(value, url))) return E_INVALIDARG;
    if (_TornDown) return S_OK;
    ZelHostJournal::Report({"panel.url", {{"panel", PanelKey()}, {"url", url.Str()}}});
    ScheduleNavigation(url.Str());
    return S_OK;
  }

  void TearDown() override {
    // What still waits can no longer reach the panel: each text is journaled, none is lost
    // without a word.
    const std::string panel = PanelKey();
    std::deque<HeldText> held;
    held.swap(_Held);
    for (HeldText& entry : held) Dropped(panel, std::move(entry.text));
    ZelCAfrElementImpl::TearDown();
    _TornDown = true;
    UnloadPage();
    ZelEventLoop::Get().CancelOwner(this);
    _QueuedBytes = 0;
  }

  // The panel is about to close: the texts waiting now are delivered at once, in order, while
  // its controller is still there. Texts the page posts meanwhile wait as usual (a page that
  // answers every delivery with a new text cannot keep the panel from closing).
  void DeliverHeld() override {
    ZelVar<ZelCAfrUrlViewerElement> self(this);
    for (std::size_t count = _Held.size(); count > 0 && !_Held.empty() && !_TornDown; --count) {
      ZelEventLoop::Get().Cancel(_Held.front().task);
      DeliverOldest();
    }
  }

  void Reload() override {
    if (_TornDown) return;
    ZelUnicodeString url;
    if (ZelCAfrProperty* property = FindProperty("Url")) ZelBoxingOfZelUnicodeString::Unbox(property->Value(), url);
    if (!url.IsEmpty()) ScheduleNavigation(url.Str());
  }

  HRESULT CapturePage(std::string& png, std::string& problem) {
    png.clear();
    if (!_Page) {
      problem = "no page is loaded";
      return E_FAIL;
    }
    return _Page->Capture(kZelWebViewerWidth, kZelWebViewerHeight, png, problem);
  }

  HRESULT ActOnPage(const ZelWebDocumentAction& action, std::string& outcome) {
    if (!_Page || _TornDown) {
      outcome = "no page is loaded";
      return E_FAIL;
    }
    if (_Page->IsRunning()) {
      outcome = "the page is running code";
      return E_FAIL;
    }
    // Journaled when the page gets it: what the action makes happen comes after it.
    const auto before = [this, &action] {
      ZelJournalEvent event{"page.action",
                            {{"panel", PanelKey()},
                             {"action", std::string(ZelWebDocumentActionName(action.kind))},
                             {"locator", action.hasLocator ? ZelWebLocatorText(action.locator) : std::string("(focused)")}}};
      if (action.kind == ZelWebDocumentActionKind::Type) event.fields.emplace_back("text", action.text);
      if (action.kind == ZelWebDocumentActionKind::Press) event.fields.emplace_back("key", action.text);
      if (action.kind == ZelWebDocumentActionKind::Select) event.fields.emplace_back("options", action.options);
      ZelHostJournal::Report(std::move(event));
    };
    // The host's own action is not the person's: the capture does not tell it.
    _HostActing = true;
    const HRESULT done = _Page->Act(action, before, outcome);
    _HostActing = false;
    return done;
  }

  // One try of the scripted person's action (ZelWebSetScriptedPerson), as ActOnPage's but
  // neither journaled as the host's nor hidden from the capture.
  HRESULT ActAsPerson(const ZelWebDocumentAction& action, std::string& outcome) {
    if (!_Page || _TornDown || _Page->IsRunning()) return S_FALSE;
    return _Page->Act(action, {}, outcome);
  }
  bool HasPage() const { return _Page && !_TornDown; }
  std::string Panel() const { return PanelKey(); }

  HRESULT InspectPage(const ZelWebLocator& locator, ZelWebElementState& state, std::string& problem) {
    if (!_Page || _TornDown) {
      problem = "no page is loaded";
      return E_FAIL;
    }
    if (_Page->IsRunning()) {
      problem = "the page is running code";
      return E_FAIL;
    }
    return _Page->Inspect(locator, state, problem);
  }

  // ---- what the page asks of its viewer ----
  void PagePosted(std::string text) override {
    // A page that does not announce itself: its first "pageLoaded" after the navigation is
    // never heard.
    if (_WithholdAnnouncement && text == "pageLoaded") {
      _WithholdAnnouncement = false;
      return;
    }
    // Texts wait in the host's queue, outside the page's heap: a page that posts faster than
    // the host delivers may hold at most as much there as in its heap.
    if (text.size() > ZelWebServer::MemoryLimit() - std::min(_QueuedBytes, ZelWebServer::MemoryLimit())) {
      PageError("a posted message was dropped: too many posted texts wait for the host");
      return;
    }
    _QueuedBytes += text.size();
    // The text waits here; its task delivers the oldest waiting text, so a text delivered
    // ahead (the panel closing) leaves the order unchanged.
    const std::uint64_t task =
        ZelEventLoop::Get().PostDelayed(0, [this] { DeliverOldest(); }, ZelTaskKind::PageMessage, this);
    _Held.push_back({task, std::move(text)});
  }
  void PageConsole(const std::string& level, std::string text) override {
    ZelHostJournal::Report({"page.console", {{"panel", PanelKey()}, {"level", level}, {"text", std::move(text)}}});
  }
  void PageError(std::string text) override {
    ZelHostJournal::Report({"page.error", {{"panel", PanelKey()}, {"error", std::move(text)}}});
  }
  std::uint64_t PageSetTimer(std::int64_t delayMs, std::function<void()> fire) override {
    return ZelEventLoop::Get().PostDelayed(delayMs, std::move(fire), ZelTaskKind::PageScript, this);
  }
  void PageCancelTimer(std::uint64_t id) override { ZelEventLoop::Get().Cancel(id); }
  void PageRefused(const std::string& origin, bool topDocument, const std::string& text) override {
    ZelHostJournal::Report({"page.refused",
                            {{"panel", PanelKey()},
                             {"origin", origin},
                             {"document", std::string(topDocument ? "top" : "frame")},
                             {"text", text}}});
  }
  void PageDialog(const std::string& kind, const std::string& message, const std::string& answer) override {
    ZelHostJournal::Report(
        {"page.dialog", {{"panel", PanelKey()}, {"kind", kind}, {"message", message}, {"answer", answer}}});
  }
  void PagePopup(const std::string& url) override {
    ZelHostJournal::Report({"page.popup", {{"panel", PanelKey()}, {"url", url}}});
  }
  void PageUserAction(const ZelWebUserAction& told) override {
    if (_HostActing || _TornDown) return;
    ZelJournalEvent event{"page.user", {{"panel", PanelKey()}}};
    auto& fields = event.fields;
    if (!told.replayable) {
      fields.emplace_back("action", std::string("other"));
      fields.emplace_back("what", told.what);
    } else {
      const ZelWebDocumentAction& a = told.action;
      fields.emplace_back("action", std::string(ZelWebDocumentActionName(a.kind)));
      fields.emplace_back("locator", a.hasLocator ? ZelWebLocatorText(a.locator) : std::string("(focused)"));
      if (a.hasLocator) {
        // The locator's parts, as a step names them.
        static constexpr const char* kBy[] = {"css", "text", "role", "testId"};
        fields.emplace_back("by", std::string(kBy[static_cast<int>(a.locator.kind)]));
        fields.emplace_back("value", a.locator.value);
        if (a.locator.kind == ZelWebLocatorKind::Role) fields.emplace_back("name", a.locator.name);
        if (a.locator.exact) fields.emplace_back("exact", true);
      }
      if (a.kind == ZelWebDocumentActionKind::Type) fields.emplace_back("text", a.text);
      if (a.kind == ZelWebDocumentActionKind::Press) fields.emplace_back("key", a.text);
      if (a.kind == ZelWebDocumentActionKind::Select) fields.emplace_back("options", a.options);
    }
    fields.emplace_back("document", std::string(told.topDocument ? "top" : "frame"));
    ZelHostJournal::Report(std::move(event));
  }
  void PageConsoleAt(const std::string& level, std::string text, const std::string& url, int line, int column) override {
    if (url.empty()) return PageConsole(level, std::move(text));
    ZelHostJournal::Report({"page.console",
                            {{"panel", PanelKey()}, {"level", level}, {"text", std::move(text)}, {"url", url},
                             {"line", std::int64_t{line}}, {"column", std::int64_t{column}}}});
  }
  void PageErrorAt(std::string text, const std::string& url, int line, int column) override {
    if (url.empty()) return PageError(std::move(text));
    ZelHostJournal::Report({"page.error",
                            {{"panel", PanelKey()}, {"error", std::move(text)}, {"url", url}, {"line", std::int64_t{line}},
                             {"column", std::int64_t{column}}}});
  }

 private:
  std::string PanelKey() const {
    ZelVar<ZelCAfrComponentImpl> component = Component();
    return component ? component->GetName().Str() : std::string();
  }

  // What the page function of a host call receives: its arguments as the page sees them,
  // read in the page (JSON.stringify of the argument list) before the call runs.
  void ReportCall(std::string_view script) {
    if (!Settings().callsObserved || !_Page || !ZelHostJournal::IsObserved()) return;
    std::string name, arguments;
    if (!SplitCall(script, name, arguments)) return;
    const ZelWebScriptOutcome outcome = _Page->RunScript("JSON.stringify([" + arguments + "])", "zel:call");
    if (!outcome.ok) return;
    ZelHostJournal::Report(
        {"page.call", {{"panel", PanelKey()}, {"function", name}, {"arguments", outcome.text}}});
  }

  void ReportScript(const std::string& script, bool ok, const std::string& text) {
    if (!ZelHostJournal::IsObserved()) return;  // scripts may be megabytes long
    ZelHostJournal::Report(
        {"page.script", {{"panel", PanelKey()}, {"script", script}, {ok ? "result" : "error", text}}});
  }

  void ScheduleNavigation(std::string url) {
    ZelEventLoop& loop = ZelEventLoop::Get();
    if (_PendingNavigation) loop.Cancel(_PendingNavigation);
    _PendingNavigation =
        loop.PostDelayed(0, [this, url = std::move(url)] { RunNavigation(url); }, ZelTaskKind::PageScript, this);
  }

  void UnloadPage() {
    if (!_Page) return;
    std::unique_ptr<ZelWebPage> page = std::move(_Page);
    _PageUrl.clear();
    if (page->IsRunning()) {
      // Unloaded from inside its own code: the engine goes once that code has returned.
      page->Close();
      std::shared_ptr<ZelWebPage> later(std::move(page));
      ZelEventLoop::Get().Post([later] {});
    }
  }

  void Fail(const std::string& reason) {
    PageError(reason);
    if (ZelVar<ZelCAfrComponentImpl> component = Component()) {
      ZelListValZelBaseUnknown_var items;
      items.Append(ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString(reason)));
      component->RaiseEvent(ZelString("NavigationError"), ZelString(), std::move(items));
    }
  }

  void RunNavigation(const std::string& url) {
    ZelVar<ZelCAfrUrlViewerElement> self(this);
    _PendingNavigation = 0;
    UnloadPage();
    if (url.empty() || _TornDown) return;
    ZelHostJournal::Report({"page.navigate", {{"panel", PanelKey()}, {"url", url}}});

    std::string path, reason, html;
    if (FAILED(ZelWebServer::ResolveUrl(url, path, reason))) return Fail("cannot open " + url + ": " + reason);
    if (!ReadFile(path, html)) return Fail("cannot open " + url + ": the server has no such file");
    const ZelWebDocument doc = ZelWebParseHtml(html);
    std::string error;
    _Page = ZelWebPage::Create(*this, url, doc.title, error);
    if (!_Page) return Fail("cannot open " + url + ": " + error);
    _PageUrl = url;
    _WithholdAnnouncement = !Settings().announces;
    _Page->Load(doc);
    if (!_Page) return;  // unloaded meanwhile
    Forget(this);
    Loaded().push_back(this);
    ZelHostJournal::Report({"page.loaded", {{"panel", PanelKey()}, {"url", url}}});
    if (ZelVar<ZelCAfrComponentImpl> component = Component()) {
      ZelListValZelBaseUnknown_var items;
      items.Append(ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString(url)));
      component->RaiseEvent(ZelString("NavigationCompleteNotification"), ZelString(), std::move(items));
    }
  }

  void RunDeferred(const std::string& code, const ZelWeak<ZelSYPDeferredJSResult>& weak) {
    ZelVar<ZelCAfrUrlViewerElement> self(this);
    if (!_Page) {
      ReportScript(code, false, "no page is loaded");
      if (ZelSYPDeferredJSResult_var result = weak.Get()) result->SetError(ZelUnicodeString("no page is loaded"));
      return;
    }
    ReportCall(code);
    if (!_Page) {
      ReportScript(code, false, "no page is loaded");
      if (ZelSYPDeferredJSResult_var result = weak.Get()) result->SetError(ZelUnicodeString("no page is loaded"));
      return;
    }
    _Page->RunDeferred(code, [this, weak, code](bool ok, std::string text) {
      ReportScript(code, ok, text);
      ZelSYPDeferredJSResult_var result = weak.Get();
      if (!result) return;
      if (ok)
        result->SetValue(ZelUnicodeString(text));
      else
        result->SetError(ZelUnicodeString(text));
    });
  }

  // A message whose changes go to the panel's session updater, for a panel that has none: the
  // host sees it arrive, and journals that nothing of it can reach the session. The panel gets
  // an updater when its page reports that it is loaded, only for the commands named
  // "ZelPLMChangeMaturityWidgetCmd" and "ZelPLMManageAccessRightsWidgetCmd", or for the
  // operation code 5 (docs/lifecycle-commands.md).
  static void ReportMissingUpdater(const ZelCAfrComponentImpl& component, const std::string& text) {
    if (component.HasSessionUpdater()) return;
    const std::string_view name = std::string_view(text).substr(0, text.find('='));
    if (name != "onMaturityModification" && name != "refreshsession" && name != "onDisplayMessageQTV") return;
    ZelHostJournal::Report({"session.noUpdater",
                            {{"panel", component.GetName().Str()},
                             {"command", component.GetCommandName()},
                             {"message", std::string(name)},
                             {"text", "the panel has no session updater: nothing of this message reaches the session"}}});
  }

  // A text that can no longer be delivered: journaled with its message name.
  static void Dropped(const std::string& panel, std::string text) {
    std::string name = text.substr(0, text.find('='));
    ZelHostJournal::Report({"page.dropped", {{"panel", panel}, {"message", std::move(name)}, {"text", std::move(text)}}});
  }

  void DeliverOldest() {
    if (_Held.empty()) return;
    std::string text = std::move(_Held.front().text);
    _Held.pop_front();
    _QueuedBytes -= std::min(_QueuedBytes, text.size());
    DeliverMessage(std::move(text));
  }

  // The queued text itself becomes the event's block (or text): no copy of a large message.
  void DeliverMessage(std::string text) {
    // The controller may delete the panel, and with it this viewer, while it handles the text.
    ZelVar<ZelCAfrUrlViewerElement> self(this);
    ZelVar<ZelCAfrComponentImpl> component = Component();
    if (!component || component->IsDeleted() || !component->HasController())
      return Dropped(component ? component->GetName().Str() : std::string(), std::move(text));
    const bool a2x = isA2X() != 0;
    const char* event = a2x ? "JSMessage" : "JavaScriptNotification";
    if (ZelHostJournal::IsObserved()) {
      ZelHostJournal::Report({"page.message", {{"panel", component->GetName().Str()}, {"event", event}, {"text", text}}});
      ReportMissingUpdater(*component, text);
    }
    ZelListValZelBaseUnknown_var items;
    if (a2x)
      items.Append(ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString::Adopt(std::move(text))));
    else
      items.Append(ZelBoxingOfZelBinary::Box(ZelBinary(std::move(text))));
    {
      const ZelDeliveryScope delivering(component.Get());
      component->RaiseEvent(ZelString(event), ZelString(), std::move(items));
    }
    // The host has handled the page's message: does its session now agree with what the
    // page's requests changed on the server?
    ZelPageServer::CheckAgreement();
  }

  // The viewers whose page loaded, the latest last (the scripted person's choice).
  static std::vector<ZelCAfrUrlViewerElement*>& Loaded() {
    static std::vector<ZelCAfrUrlViewerElement*> viewers;
    return viewers;
  }
  static void Forget(ZelCAfrUrlViewerElement* viewer) { std::erase(Loaded(), viewer); }

 public:
  static ZelCAfrUrlViewerElement* LatestWithPage() {
    for (auto it = Loaded().rbegin(); it != Loaded().rend(); ++it)
      if ((*it)->HasPage()) return *it;
    return nullptr;
  }

 private:
  struct HeldText {
    std::uint64_t task;  // the loop task that delivers it
    std::string text;
  };

  std::unique_ptr<ZelWebPage> _Page;
  std::string _PageUrl;
  std::deque<HeldText> _Held;  // posted, not yet delivered, oldest first
  std::uint64_t _PendingNavigation = 0;
  std::size_t _QueuedBytes = 0;
  bool _TornDown = false;
  bool _WithholdAnnouncement = false;
  bool _HostActing = false;
};
ZEL_DEFINE_CLASS(ZelCAfrUrlViewerElement, ZelBaseUnknown, "ZelAfrFoundation")

}  // namespace

HRESULT ZelWebCaptureViewer(ZelICAfrUrlViewer* viewer, std::string& png, std::string& problem) {
  png.clear();
  auto* element = dynamic_cast<ZelCAfrUrlViewerElement*>(viewer);
  if (!element) {
    problem = "no viewer";
    return E_FAIL;
  }
  return element->CapturePage(png, problem);
}

namespace {

// The scripted person (ZelWebSetScriptedPerson): what is left to do, and how many turns the
// next action has waited for the page.
struct ScriptedPerson {
  std::deque<ZelWebDocumentAction> actions;
  int waited = 0;
};
ScriptedPerson& Person() {
  static ScriptedPerson person;
  return person;
}
// The turns one action may wait for the page (each turn is one pump of the browser, up to
// 50 ms of wall time during a hold), before the person gives up.
constexpr int kPersonPatience = 400;

}  // namespace

void ZelWebSetScriptedPerson(std::vector<ZelWebDocumentAction> actions) {
  Person() = ScriptedPerson{{actions.begin(), actions.end()}, 0};
}

void ZelWebPersonTakesATurn() {
  ScriptedPerson& person = Person();
  if (person.actions.empty()) return;
  ZelCAfrUrlViewerElement* latest = ZelCAfrUrlViewerElement::LatestWithPage();
  if (!latest) return;
  ZelVar<ZelCAfrUrlViewerElement> viewer(latest);
  std::string outcome;
  HRESULT done = viewer->ActAsPerson(person.actions.front(), outcome);
  if (done == S_FALSE && ++person.waited < kPersonPatience) return;
  const ZelWebDocumentAction action = person.actions.front();
  person.actions.pop_front();
  person.waited = 0;
  if (done == S_OK) return;
  const std::string locator = action.hasLocator ? ZelWebLocatorText(action.locator) : std::string("the focused element");
  viewer->PageError(std::string("the scripted person cannot ") + ZelWebDocumentActionName(action.kind) + " " +
                    locator + ": " + (outcome.empty() ? std::string("the page never let her") : outcome));
  person.actions.clear();
  // She gives up, and closes the panel as a person does, once the pump is over.
  ZelEventLoop::Get().Post([panel = viewer->Panel()] { (void)ZelUserClosesPanel(ZelString(panel)); });
}

HRESULT ZelWebActInViewer(ZelICAfrUrlViewer* viewer, const ZelWebDocumentAction& action, std::string& outcome) {
  outcome.clear();
  auto* element = dynamic_cast<ZelCAfrUrlViewerElement*>(viewer);
  if (!element) {
    outcome = "no viewer";
    return E_FAIL;
  }
  return element->ActOnPage(action, outcome);
}

HRESULT ZelWebInspectInViewer(ZelICAfrUrlViewer* viewer, const ZelWebLocator& locator, ZelWebElementState& state,
                              std::string& problem) {
  state = ZelWebElementState{};
  auto* element = dynamic_cast<ZelCAfrUrlViewerElement*>(viewer);
  if (!element) {
    problem = "no viewer";
    return E_FAIL;
  }
  return element->InspectPage(locator, state, problem);
}

ZelICAfrComponentElement_var ZelCAfrNewUrlViewer(ZelString name, ZelCAfrComponentImpl* component,
                                                 std::vector<ZelVar<ZelCAfrProperty>> properties,
                                                 ZelCAfrElementHooks** hooks) {
  ZelVar<ZelCAfrUrlViewerElement> viewer = ZelNew<ZelCAfrUrlViewerElement>(std::move(name), component);
  for (auto& property : properties) viewer->AddProperty(std::move(property));
  if (hooks) *hooks = viewer.Get();
  return ZelICAfrComponentElement_var(viewer.Get());
}
