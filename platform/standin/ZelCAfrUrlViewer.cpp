/*
 * Implements the panel element that shows a web page: it resolves and reads the page's file, picks
 * the title and scripts out of the HTML, and runs them in a ZelWebPage. Navigations, deferred
 * scripts, page timers and posted messages go through the event loop as tasks owned by the viewer,
 * so teardown can cancel them together. A page reaches the host through the ZelWebPageHost
 * callbacks, which write to the journal or queue a message that is later raised as a component
 * event. Page code and event handlers can unload the page or release the viewer, so methods test
 * _Page again after running either, and hold a handle to themselves where needed.
 */
#include <algorithm>
#include <cctype>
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
#include "ZelPlatformReset.h"
#include "ZelWebCapture.h"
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

// The bool exists only to run the lambda during static initialisation, which registers the reset
// of the page settings.
const bool g_PageSettingsReset = [] {
  ZelRegisterReset([] { Settings() = PageSettings(); });
  return true;
}();

// A host call into the page, `name(arguments);`: its function name and its argument text,
// or false for another script.
bool SplitCall(std::string_view script, std::string& name, std::string& arguments) {
  // Drops trailing semicolons and white space, so "f(1); " is examined as "f(1)".
  while (!script.empty() && (script.back() == ';' || std::isspace(static_cast<unsigned char>(script.back()))))
    script.remove_suffix(1);
  std::size_t at = 0;
  // True where a name part must begin, at the start and after each dot. A digit is refused there,
  // so "a.b1(" passes while "1a(" and "a.(" do not.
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
  // Refuses an empty name, a name ending in a dot, and text that is not closed by a parenthesis.
  if (start || at == 0 || at >= script.size() || script[at] != '(' || script.back() != ')') return false;
  name = std::string(script.substr(0, at));
  // Leaves out both parentheses: for "f(1)", at is 1 and the size 4, so one character from
  // position 2 is taken, "1".
  arguments = std::string(script.substr(at + 1, script.size() - at - 2));
  return true;
}

}  // namespace

void ZelSetPageAnnounces(bool announces) { Settings().announces = announces; }
void ZelSetPageCallsObserved(bool observed) { Settings().callsObserved = observed; }

// Blocks the caller by running the event loop from here until the answer arrives or the virtual
// clock reaches the deadline. S_FALSE means that the time ran out; the script stays queued or
// running and may still answer later.
HRESULT ZelSYPDeferredJSResult::WaitForResult(std::int64_t timeoutMs) {
  if (IsAnswered()) return S_OK;
  // Tasks run below may drop the caller's last handle, and the members are read again afterwards.
  ZelVar<ZelSYPDeferredJSResult> self(this);
  ZelEventLoop& loop = ZelEventLoop::Get();
  // A negative timeout counts as 0, and 100,000,000 ms is cut to 86,400,000, which also keeps the
  // sum with Now() small.
  const std::int64_t wait = std::clamp<std::int64_t>(timeoutMs, 0, kLongestWaitMs);
  // Used only as an identity to match task owners, not dereferenced. It is the viewer's address,
  // handed over by ExecuteScriptWithResult.
  const void* page = _Page;
  // Runs only script tasks of the same viewer, its timers and pending navigation among them. Its
  // posted messages have another task kind and wait for the ordinary loop, so the host is not
  // handed a message in the middle of this wait.
  loop.RunSelectedUntil(
      [page](ZelTaskKind kind, const void* owner) { return kind == ZelTaskKind::PageScript && owner == page; },
      [this] { return IsAnswered(); }, loop.Now() + wait);
  return IsAnswered() ? S_OK : S_FALSE;
}

void ZelSYPDeferredJSResult::SetValue(const ZelUnicodeString& text) {
  // The first answer stands; a later value or error is ignored.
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
  // The error_code form does not throw, so a missing file or a directory simply answers false.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // Only a real read error fails. An empty file sets the fail state on `buffer`, not on `in`, and
  // gives an empty text.
  if (in.bad()) return false;
  text = buffer.str();
  return true;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because tolower is undefined for negative char values,
  // which UTF-8 bytes can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Finds `needle` (lower case) in `haystack` ignoring ASCII case.
std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t from) {
  if (needle.empty() || haystack.size() < needle.size()) return std::string::npos;
  // Written as a sum, because haystack.size() - needle.size() would wrap for a short haystack.
  for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k)
      same = std::tolower(static_cast<unsigned char>(haystack[i + k])) == needle[k];
    if (same) return i;
  }
  return std::string::npos;
}

// One pass, without looking at the output again: "&amp;lt;" becomes "&lt;" and not "<". Entities
// outside the table stay as written.
std::string DecodeEntities(std::string_view text) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        const std::string_view e(entity);
        if (text.substr(i, e.size()) == e) {
          out += c;
          i += e.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

using HtmlScript = ZelWebDocumentScript;
using HtmlDocument = ZelWebDocument;

// Reads the attributes of a start tag from `at` (just after the tag name) up to its '>'.
// Answers the position after '>' (npos when the tag never ends) and whether it closed itself.
std::size_t ReadAttributes(std::string_view html, std::size_t at, std::vector<std::pair<std::string, std::string>>& attributes,
                           bool& selfClosing) {
  selfClosing = false;
  while (at < html.size()) {
    while (at < html.size() && std::isspace(static_cast<unsigned char>(html[at]))) ++at;
    if (at >= html.size()) break;
    if (html[at] == '>') return at + 1;
    if (html[at] == '/') {
      ++at;
      if (at < html.size() && html[at] == '>') {
        selfClosing = true;
        return at + 1;
      }
      // A slash that does not end the tag is skipped like a space.
      continue;
    }
    const std::size_t nameStart = at;
    while (at < html.size() && !std::isspace(static_cast<unsigned char>(html[at])) && html[at] != '=' &&
           html[at] != '>' && html[at] != '/')
      ++at;
    // Lower case, so that ParseHtml can compare names directly with "src" and "type".
    std::string name = Lower(html.substr(nameStart, at - nameStart));
    while (at < html.size() && std::isspace(static_cast<unsigned char>(html[at]))) ++at;
    std::string value;
    if (at < html.size() && html[at] == '=') {
      ++at;
      while (at < html.size() && std::isspace(static_cast<unsigned char>(html[at]))) ++at;
      if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
        const char quote = html[at++];
        const std::size_t end = html.find(quote, at);
        // Without its closing quote the value has no end, so the tag counts as unfinished.
        if (end == std::string::npos) return std::string::npos;
        value = DecodeEntities(html.substr(at, end - at));
        at = end + 1;
      } else {
        const std::size_t valueStart = at;
        while (at < html.size() && !std::isspace(static_cast<unsigned char>(html[at])) && html[at] != '>') ++at;
        // An unquoted value ends at white space or '>' but not at a slash, so src=lib/a.js stays
        // whole.
        value = DecodeEntities(html.substr(valueStart, at - valueStart));
      }
    }
    if (name.empty()) {
      ++at;
      continue;
    }
    attributes.emplace_back(std::move(name), std::move(value));
  }
  return std::string::npos;
}

bool IsScriptType(const std::string& type) {
  const std::string t = Lower(Trim(type));
  // A script without a type, or with an empty one, counts as JavaScript.
  return t.empty() || t == "text/javascript" || t == "application/javascript" ||
         t == "application/ecmascript" || t == "text/ecmascript";
}

bool TagIs(std::string_view html, std::size_t at, std::string_view name) {
  if (Lower(html.substr(at, name.size())) != name) return false;
  // The character after the name must end it, so "<scripts>" is not taken for "<script>". Callers
  // pass the position after '<', which may be the end of the text; substr accepts that and gives
  // an empty string.
  const std::size_t after = at + name.size();
  return after >= html.size() || std::isspace(static_cast<unsigned char>(html[after])) || html[after] == '>' ||
         html[after] == '/';
}

// The little of HTML the viewer needs: the title and the scripts, in document order.
HtmlDocument ParseHtml(std::string_view html) {
  HtmlDocument doc;
  std::size_t at = 0;
  bool haveTitle = false;
  while ((at = html.find('<', at)) != std::string::npos) {
    // Comments are jumped over whole, so a script inside one does not run. An unclosed comment
    // ends the parse and keeps what was found so far.
    if (html.substr(at, 4) == "<!--") {
      const std::size_t end = html.find("-->", at + 4);
      if (end == std::string::npos) break;
      at = end + 3;
      continue;
    }
    if (TagIs(html, at + 1, "script")) {
      std::vector<std::pair<std::string, std::string>> attributes;
      bool selfClosing = false;
      // The 7 is the '<' plus the six letters of "script".
      const std::size_t contentStart = ReadAttributes(html, at + 7, attributes, selfClosing);
      if (contentStart == std::string::npos) break;
      std::size_t contentEnd = contentStart;
      std::size_t next = contentStart;
      if (!selfClosing) {
        // The content is raw text up to the end tag: a '<' inside the code starts no tag, and
        // entities are not decoded.
        contentEnd = FindNoCase(html, "</script", contentStart);
        // Without an end tag the rest of the document is the script's code.
        if (contentEnd == std::string::npos) contentEnd = html.size();
        const std::size_t close = html.find('>', contentEnd);
        next = close == std::string::npos ? html.size() : close + 1;
      }
      HtmlScript script;
      std::string type;
      for (const auto& [name, value] : attributes) {
        if (name == "src") {
          script.external = true;
          script.src = Trim(value);
        } else if (name == "type") {
          type = value;
        }
      }
      // With a src attribute, even an empty one, the inline content is ignored.
      if (!script.external) script.code = std::string(html.substr(contentStart, contentEnd - contentStart));
      // JavaScript is kept in document order and modules are only counted; a script of another
      // type, such as a JSON block, is dropped.
      if (IsScriptType(type)) {
        doc.scripts.push_back(std::move(script));
      } else if (Lower(Trim(type)) == "module") {
        ++doc.moduleScripts;
      }
      at = next;
      continue;
    }
    // Only the first complete title counts.
    if (!haveTitle && TagIs(html, at + 1, "title")) {
      const std::size_t start = html.find('>', at);
      if (start == std::string::npos) break;
      const std::size_t end = FindNoCase(html, "</title", start + 1);
      if (end == std::string::npos) break;
      doc.title = Trim(DecodeEntities(html.substr(start + 1, end - start - 1)));
      haveTitle = true;
      // Goes on at the end tag itself, which matches neither name and is stepped over.
      at = end;
      continue;
    }
    ++at;
  }
  return doc;
}

// The viewer owns its page, and the page calls back into the viewer as its ZelWebPageHost. Posted
// tasks capture a bare `this`, so they must carry the viewer as owner for CancelOwner to remove
// them before it dies.
class ZelCAfrUrlViewerElement : public ZelCAfrElementImpl<ZelICAfrUrlViewer>, public ZelWebPageHost {
  ZEL_DECLARE_CLASS(ZelCAfrUrlViewerElement)
 public:
  using ZelCAfrElementImpl::ZelCAfrElementImpl;
  ~ZelCAfrUrlViewerElement() override {
    UnloadPage();
    ZelEventLoop::Get().CancelOwner(this);
  }

  HRESULT Navigate(const ZelUnicodeString& url) override {
    // A viewer with a "Url" property takes the address through it, because Reload reads the
    // address back from there. Scheduling directly is left for a viewer without that property.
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
      // S_OK here says only that the script is queued; how it ends shows in the journal, not in
      // the return value.
      return S_OK;
    }
    if (!_Page) {
      ReportScript(script.Str(), false, "no page is loaded");
      return E_FAIL;
    }
    ReportCall(script.Utf8());
    // ReportCall may evaluate the arguments in the page, and that code can cause an unload, so
    // _Page is tested a second time.
    if (!_Page) {
      ReportScript(script.Str(), false, "no page is loaded");
      return E_FAIL;
    }
    // The script may unload its own page. UnloadPage then keeps the running engine alive, and only
    // the local outcome is used from here on.
    const ZelWebScriptOutcome outcome = _Page->RunScript(script.Utf8(), "zel:script");
    ReportScript(script.Str(), outcome.ok, outcome.text);
    return outcome.ok ? S_OK : E_FAIL;
  }

  // Returns at once with an unanswered result. RunDeferred fills it from a later task, which the
  // caller can drive with WaitForResult.
  ZelSYPDeferredJSResult_var ExecuteScriptWithResult(const ZelUnicodeString& script) override {
    ZelSYPDeferredJSResult_var result = ZelNew<ZelSYPDeferredJSResult>(static_cast<const void*>(this));
    if (_TornDown) {
      result->SetError(ZelUnicodeString("no page is loaded"));
      return result;
    }
    // The queued task holds the result only weakly: if the caller drops it, the script still runs
    // and its answer goes just to the journal.
    ZelWeak<ZelSYPDeferredJSResult> weak(result.Get());
    std::string code = script.Str();
    // Journaled when it is handed over: a script that never answers leaves no page.script.
    if (ZelHostJournal::IsObserved()) ZelHostJournal::Report({"page.run", {{"panel", PanelKey()}, {"script", code}}});
    ZelEventLoop::Get().Post([this, weak, code] { RunDeferred(code, weak); }, ZelTaskKind::PageScript, this);
    return result;
  }

  // Checks the type of each new value, null being accepted for all, and acts only on "Url". A
  // changed URL schedules a navigation; the page is not replaced before this returns.
  HRESULT OnPropertySet(ZelCAfrProperty& property, const ZelBaseUnknown_var& value) override {
    if (property.GetType() == ZelCAfrProperty::Type::Int) return ZelBoxingOfint::IsBoxed(value) || !value ? S_OK : E_INVALIDARG;
    if (!(property.GetName() == "Url")) return ZelBoxingOfZelUnicodeString::IsBoxed(value) || !value ? S_OK : E_INVALIDARG;
    ZelUnicodeString url;
    // A null value leaves the URL empty, and RunNavigation then unloads the page without opening
    // another.
    if (value && FAILED(ZelBoxingOfZelUnicodeString::Unbox(value, url))) return E_INVALIDARG;
    if (_TornDown) return S_OK;
    ZelHostJournal::Report({"panel.url", {{"panel", PanelKey()}, {"url", url.Str()}}});
    ScheduleNavigation(url.Str());
    return S_OK;
  }

  void TearDown() override {
    ZelCAfrElementImpl::TearDown();
    // Set before the page is unloaded, so that from here on requests to navigate or reload are
    // turned away.
    _TornDown = true;
    UnloadPage();
    ZelEventLoop::Get().CancelOwner(this);
    // Cancelled message tasks no longer subtract their sizes, so the count is cleared by hand.
    _QueuedBytes = 0;
  }

  void Reload() override {
    if (_TornDown) return;
    ZelUnicodeString url;
    if (ZelCAfrProperty* property = FindProperty("Url")) ZelBoxingOfZelUnicodeString::Unbox(property->Value(), url);
    // Loads from the file again. With an empty address the current page stays as it is.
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

  // ---- what the page asks of its viewer ----
  void PagePosted(std::string text) override {
    // A page that does not announce itself: its first "pageLoaded" after the navigation is
    // never heard.
    if (_WithholdAnnouncement && text == "pageLoaded") {
      // One-shot: a second "pageLoaded" from the same page is delivered.
      _WithholdAnnouncement = false;
      return;
    }
    // Texts wait in the host's queue, outside the page's heap: a page that posts faster than
    // the host delivers may hold at most as much there as in its heap.
    if (text.size() > ZelWebServer::MemoryLimit() - std::min(_QueuedBytes, ZelWebServer::MemoryLimit())) {
      // With the default limit of 256 MiB and 200 MiB waiting, a text of 57 MiB ends here and one
      // of 56 MiB is queued. The std::min in the test keeps the unsigned subtraction from wrapping
      // when the limit was lowered below what already waits.
      PageError("a posted message was dropped: too many posted texts wait for the host");
      return;
    }
    _QueuedBytes += text.size();
    // Queued rather than raised here, so the host's handler runs from the loop and not inside the
    // page's call.
    ZelEventLoop::Get().Post(
        [this, text = std::move(text)]() mutable {
          // The size must be read before the text is moved away on the next line. std::min keeps
          // the count from wrapping below zero.
          _QueuedBytes -= std::min(_QueuedBytes, text.size());
          DeliverMessage(std::move(text));
        },
        ZelTaskKind::PageMessage, this);
  }
  void PageConsole(const std::string& level, std::string text) override {
    ZelHostJournal::Report({"page.console", {{"panel", PanelKey()}, {"level", level}, {"text", std::move(text)}}});
  }
  void PageError(std::string text) override {
    ZelHostJournal::Report({"page.error", {{"panel", PanelKey()}, {"error", std::move(text)}}});
  }
  std::uint64_t PageSetTimer(std::int64_t delayMs, std::function<void()> fire) override {
    // Timers are script tasks of this viewer, so they also fire while a WaitForResult is running.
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
  void PageConsoleAt(const std::string& level, std::string text, const std::string& url, int line) override {
    // Without a source address the entry goes out in the plain form, with neither url nor line.
    if (url.empty()) return PageConsole(level, std::move(text));
    ZelHostJournal::Report({"page.console",
                            {{"panel", PanelKey()}, {"level", level}, {"text", std::move(text)}, {"url", url},
                             {"line", std::int64_t{line}}}});
  }
  void PageErrorAt(std::string text, const std::string& url, int line) override {
    if (url.empty()) return PageError(std::move(text));
    ZelHostJournal::Report(
        {"page.error", {{"panel", PanelKey()}, {"error", std::move(text)}, {"url", url}, {"line", std::int64_t{line}}}});
  }

 private:
  // Empty once the component is gone, so journal entries can still be written then.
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
    // The brackets turn the argument list into an array: for show(1, 'a') the page evaluates
    // JSON.stringify([1, 'a']), and [1,"a"] is journaled.
    const ZelWebScriptOutcome outcome = _Page->RunScript("JSON.stringify([" + arguments + "])", "zel:call");
    // Arguments that cannot be evaluated are passed over in silence; the call itself follows and
    // reports its own error.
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
    // The newest address wins: if two are set before the loop runs, only the second is opened.
    if (_PendingNavigation) loop.Cancel(_PendingNavigation);
    _PendingNavigation =
        loop.PostDelayed(0, [this, url = std::move(url)] { RunNavigation(url); }, ZelTaskKind::PageScript, this);
  }

  void UnloadPage() {
    if (!_Page) return;
    // Moved out first, so that _Page is already null for anything that runs while the page closes.
    // A page that is not running is destroyed at the end of this function.
    std::unique_ptr<ZelWebPage> page = std::move(_Page);
    _PageUrl.clear();
    if (page->IsRunning()) {
      // Unloaded from inside its own code: the engine goes once that code has returned.
      page->Close();
      // The shared_ptr makes the lambda copyable. The task is posted without an owner on purpose:
      // CancelOwner, which TearDown and the destructor call right after this, would otherwise drop
      // it and destroy the engine under its running code.
      std::shared_ptr<ZelWebPage> later(std::move(page));
      ZelEventLoop::Get().Post([later] {});
    }
  }

  // Journals the reason, then raises "NavigationError" with it as the only item. Its callers
  // return straight after, since the handler may change or release the viewer.
  void Fail(const std::string& reason) {
    PageError(reason);
    if (ZelVar<ZelCAfrComponentImpl> component = Component()) {
      ZelListValZelBaseUnknown_var items;
      items.Append(ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString(reason)));
      component->RaiseEvent(ZelString("NavigationError"), ZelString(), std::move(items));
    }
  }

  void RunNavigation(const std::string& url) {
    // Page scripts and event handlers run below and may release the last outside handle to this
    // viewer.
    ZelVar<ZelCAfrUrlViewerElement> self(this);
    // The task has started, so its id is spent; 0 means that nothing is pending.
    _PendingNavigation = 0;
    // The old page goes before the new address is looked up, so a failed navigation leaves no page
    // rather than the previous one.
    UnloadPage();
    if (url.empty() || _TornDown) return;
    ZelHostJournal::Report({"page.navigate", {{"panel", PanelKey()}, {"url", url}}});

    std::string path, reason, html;
    if (FAILED(ZelWebServer::ResolveUrl(url, path, reason))) return Fail("cannot open " + url + ": " + reason);
    if (!ReadFile(path, html)) return Fail("cannot open " + url + ": the server has no such file");
    const HtmlDocument doc = ParseHtml(html);
    std::string error;
    _Page = ZelWebPage::Create(*this, url, doc.title, error);
    if (!_Page) return Fail("cannot open " + url + ": " + error);
    // The address and the withholding flag must be set before Load, because the page's scripts can
    // already post "pageLoaded" while loading.
    _PageUrl = url;
    _WithholdAnnouncement = !Settings().announces;
    _Page->Load(doc);
    if (!_Page) return;  // unloaded meanwhile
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
    // The answer may come after this function has returned, so the callback holds its own copies
    // of the code and the weak handle.
    _Page->RunDeferred(code, [this, weak, code](bool ok, std::string text) {
      ReportScript(code, ok, text);
      // The script is journaled above in any case; only the answer is skipped when nobody holds
      // the result any more.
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
    // The name is the text before the first '=': "refreshsession=1" gives "refreshsession".
    // Without an '=' find answers npos and the whole text is the name.
    const std::string_view name = std::string_view(text).substr(0, text.find('='));
    if (name != "onMaturityModification" && name != "refreshsession" && name != "onDisplayMessageQTV") return;
    ZelHostJournal::Report({"session.noUpdater",
                            {{"panel", component.GetName().Str()},
                             {"command", component.GetCommandName()},
                             {"message", std::string(name)},
                             {"text", "the panel has no session updater: nothing of this message reaches the session"}}});
  }

  // The queued text itself becomes the event's block (or text): no copy of a large message.
  void DeliverMessage(std::string text) {
    // The controller may delete the panel, and with it this viewer, while it handles the text.
    ZelVar<ZelCAfrUrlViewerElement> self(this);
    ZelVar<ZelCAfrComponentImpl> component = Component();
    // The panel may have been deleted between the post and this task; the message is then dropped.
    if (!component || component->IsDeleted()) return;
    // Chooses both the event and its payload: "JSMessage" carries the text as a string,
    // "JavaScriptNotification" carries the same bytes as a binary block.
    const bool a2x = isA2X() != 0;
    const char* event = a2x ? "JSMessage" : "JavaScriptNotification";
    // Journaled before the text is moved into the event below, and so ahead of whatever the
    // handler journals.
    if (ZelHostJournal::IsObserved()) {
      ZelHostJournal::Report({"page.message", {{"panel", component->GetName().Str()}, {"event", event}, {"text", text}}});
      ReportMissingUpdater(*component, text);
    }
    ZelListValZelBaseUnknown_var items;
    if (a2x)
      items.Append(ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString::Adopt(std::move(text))));
    else
      items.Append(ZelBoxingOfZelBinary::Box(ZelBinary(std::move(text))));
    const ZelDeliveryScope delivering(component.Get());
    component->RaiseEvent(ZelString(event), ZelString(), std::move(items));
  }

  // Null whenever no page is loaded: before the first navigation, after a failed one and after
  // teardown.
  std::unique_ptr<ZelWebPage> _Page;
  std::string _PageUrl;
  // Task id of the scheduled navigation, 0 when there is none.
  std::uint64_t _PendingNavigation = 0;
  // Total size of the posted texts still waiting in the event loop; PagePosted checks it against
  // the memory limit.
  std::size_t _QueuedBytes = 0;
  bool _TornDown = false;
  bool _WithholdAnnouncement = false;
};
ZEL_DEFINE_CLASS(ZelCAfrUrlViewerElement, ZelBaseUnknown, "ZelAfrFoundation")

}  // namespace

HRESULT ZelWebCaptureViewer(ZelICAfrUrlViewer* viewer, std::string& png, std::string& problem) {
  png.clear();
  // A null viewer and another implementation of the interface both give null here and are answered
  // with "no viewer".
  auto* element = dynamic_cast<ZelCAfrUrlViewerElement*>(viewer);
  if (!element) {
    problem = "no viewer";
    return E_FAIL;
  }
  return element->CapturePage(png, problem);
}

ZelICAfrComponentElement_var ZelCAfrNewUrlViewer(ZelString name, ZelCAfrComponentImpl* component,
                                                 std::vector<ZelVar<ZelCAfrProperty>> properties,
                                                 ZelCAfrElementHooks** hooks) {
  ZelVar<ZelCAfrUrlViewerElement> viewer = ZelNew<ZelCAfrUrlViewerElement>(std::move(name), component);
  // Added before the viewer is handed out, since Navigate and Reload look up "Url" among these
  // properties.
  for (auto& property : properties) viewer->AddProperty(std::move(property));
  // A bare pointer without a reference of its own, valid only while a handle such as the returned
  // one keeps the viewer alive.
  if (hooks) *hooks = viewer.Get();
  return ZelICAfrComponentElement_var(viewer.Get());
}
