// The Chromium engine's page (ZelWebPage.h): one browser target per page, attached with a flat
// session. Its sources, by concern: ZelChromiumPage.cpp (the target, loading, running page
// code, the events), ZelChromiumRequests.cpp (serving requests from the web roots and the
// page server),
// ZelChromiumPageTimers.cpp (the page's timers and settled answers on the host's clock),
// ZelChromiumPageErrors.cpp (console lines and uncaught errors), ZelChromiumDocument.cpp (the
// document as a person uses it: actions by locator and what the elements show),
// ZelChromiumUserActions.cpp (the person's own actions, as the capture in the documents tells
// them); the script every document gets first is ZelChromiumEnvironment.cpp.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZelChromiumBrowser.h"
#include "ZelChromiumRequests.h"
#include "ZelPageServerRouter.h"
#include "ZelWebEngine.h"
#include "ZelWebPage.h"

class ZelChromiumPage final : public ZelWebPage, public ZelChromiumSession {
 public:
  ZelChromiumPage(ZelWebPageHost& host, const std::string& url, ZelChromiumBrowser& browser)
      : ZelWebPage(host, url), _Browser(&browser), _Url(url) {
    const bool pathOnly = !url.empty() && url[0] == '/';
    _BrowserUrl = pathOnly ? std::string(zelchromium::kLocalOrigin) + url : url;
    _Origin = pathOnly ? std::string(zelchromium::kLocalOrigin) : zelchromium::BrowserOrigin(_Origin);
  }
  ~ZelChromiumPage() override { DoClose(); }

  bool Start(std::string& error);

  // The commands that set a new target up for a page, in their order, none needing the answer
  // of another: the bindings, the domains, the emulation (at the viewer's size, in `region`),
  // the auto-attach of the page's parts. RegionSetUp: those of them that follow the region.
  using Commands = std::vector<std::pair<std::string, std::string>>;
  static Commands SetUp(const ZelWebPageRegion& region);
  static Commands RegionSetUp(const ZelWebPageRegion& region);

  void SessionEvent(const std::string& session, std::string_view method, simdjson::dom::element params) override;
  void BrowserFailed(const std::string& why) override {
    if (_Broken.empty()) _Broken = why;
    _Browser = nullptr;
    if (!IsClosed()) _Host.PageError("the page's browser has stopped: " + why);
  }
  void BrowserEnded() override {
    if (_Broken.empty()) _Broken = "the browser was ended";
    _Browser = nullptr;
  }

 protected:
  void DoLoad(const ZelWebDocument& document) override;
  ZelWebScriptOutcome DoRunScript(std::string_view code, const std::string& fileName) override;
  void DoRunDeferred(std::string_view code, Settle settle) override;
  void DoClose() override;
  bool DoIsRunning() const override { return _Depth > 0 || _Loading; }
  HRESULT DoCapture(int width, int height, std::string& png, std::string& error) override;
  // ZelChromiumDocument.cpp: the document as a person uses it.
  HRESULT DoAct(const ZelWebDocumentAction& action, const std::function<void()>& before, std::string& outcome) override;
  HRESULT DoInspect(const ZelWebLocator& locator, ZelWebElementState& state, std::string& problem) override;

 private:
  // A request of the page below its server, held by the host: to be sent once a call into the
  // page has returned, or answered once the host's clock has moved by its delay.
  struct Answering {
    std::string session;     // of the document or worker that asked
    ZelWebRequest request;   // until it is sent
    std::string fulfilment;  // then the command's parameters of its answer
    std::uint64_t timer = 0;
    std::size_t bytes = 0;  // of the body held
  };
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

  bool Usable() const { return _Browser && _Broken.empty() && _Ended.empty() && !IsClosed(); }
  std::string Unusable() const {
    if (!_Ended.empty()) return _Ended;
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
  // `session` and `context` name a frame or worker instead (empty and 0: the top document).
  bool Evaluate(const std::string& expression, std::string& value, std::string& error,
                const std::string& session = std::string(), std::int64_t context = 0);
  // The document's script with one request (a JSON object text); its answer's JSON text.
  bool RunDocumentScript(const std::string& request, std::string& answer, std::string& error);
  struct DocumentStep;
  bool DocumentOperation(const char* op, const ZelWebDocumentAction& action, DocumentStep& step, std::string& error);
  bool GiveInput(std::string_view method, const std::string& params, std::string& error);
  bool ClickAt(double x, double y, std::string& error);
  void SettleInput();
  // ZelChromiumCoverage.cpp: the scripts' line coverage, when it is measured.
  void StartCoverage(std::vector<std::pair<std::string, std::string>>& setUp);
  void ScriptParsed(simdjson::dom::element params);
  // Hands what the document's scripts ran over (before the document goes).
  void CollectCoverage();
  struct ParsedScript {
    std::string file;   // the web root's file, or the URL
    int startLine = 0;  // where an inline script starts in its HTML file (0-based)
  };
  void Paused(const std::string& session, simdjson::dom::element params);
  // Answers a paused request by the page server: at once, or from a page timer once the
  // host's clock has moved by the answer's delay (the request stays paused meanwhile).
  void Serve(const std::string& session, const std::string& requestId, const std::string& url,
             simdjson::dom::element request);
  void Ask(const std::string& session, const std::string& requestId, ZelWebRequest asked, bool synchronous);
  // Whether the requests and answers held for the page may hold `bytes` more (as much as its
  // heap may); a request beyond is dropped: failed, with a page error.
  bool Held(std::size_t bytes) const;
  void Hold(const std::string& requestId, Answering answering);
  void Drop(const std::string& session, const std::string& requestId, const ZelWebRequest& asked);
  bool Reachable(const std::string& session) const;  // the page, or a part of it still attached
  void ForgetAnswers();
  void Attached(simdjson::dom::element params);
  void ChildEvent(const std::string& child, std::string_view method, simdjson::dom::element params);
  void Binding(simdjson::dom::element params);
  // A call of the environment: timers and settled answers of the top document; print from
  // any document.
  void HostCall(std::string_view payload, const std::string& session, std::int64_t context, bool top);
  // ZelChromiumUserActions.cpp: a person's action the document's capture told
  // (ZelWebSetUserActionCapture), checked and handed to the host.
  void UserAction(simdjson::dom::element call, bool top);
  void Console(simdjson::dom::element params);
  void Exception(simdjson::dom::element params);
  // Where a timer lives: the top document (the page's session, context 0), a frame or a worker.
  struct TimerKey {
    std::string session;
    std::int64_t context = 0;
    std::int64_t id = 0;
    auto operator<=>(const TimerKey&) const = default;
  };
  // Fires a timer at the time it was due (the host's clock, or earlier for a late teller).
  void FireTimer(const TimerKey& key, std::int64_t due);
  // Cancels the timers of one document or worker gone (context 0: all of the session's).
  void ForgetTimers(const std::string& session, std::int64_t context);
  void ForgetDocument();
  void DialogOpening(const std::string& session, simdjson::dom::element params);

  ZelChromiumBrowser* _Browser;
  std::string _Url, _BrowserUrl;
  std::string _Target, _Session, _MainFrame, _ScriptId;
  std::string _Broken;  // the browser failed, or closed the page
  std::string _Ended;   // the page's renderer ended
  std::string _LoaderId;
  std::set<std::string> _LoadedLoaders;
  std::map<std::int64_t, Context> _Contexts;
  std::set<std::string> _Children;  // sessions of the page's parts the browser runs apart
  std::map<std::pair<std::string, std::int64_t>, std::string> _ChildOrigins;
  std::map<TimerKey, std::uint64_t> _Timers;  // page timer -> loop timer id
  std::map<int, Settle> _Pending;
  int _NextSettleId = 1;
  std::map<std::string, Answering> _Answers;  // paused requests waiting for their delay, by id
  std::size_t _AnswerBytes = 0;                // what they hold
  int _Depth = 0;
  bool _Loading = false;
  bool _Coverage = false;
  bool _Closing = false;  // what the browser sends while the page closes is not heard
  std::map<std::string, ParsedScript> _Scripts;  // by script id, the scripts measured
};

