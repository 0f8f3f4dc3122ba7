// The runs' browser contexts and their pages' targets, made ahead (ZelChromiumTargets.h).
#include "ZelChromiumTargets.h"

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "ZelChromiumBrowser.h"
#include "ZelChromiumJson.h"
#include "ZelChromiumPage.h"
#include "ZelWebEngine.h"

using zelchromium::Params;
using zelchromium::StringAt;

// One target on its way to a page: a context made (when it has none given), a target in it,
// attached, set up. Each step is a command whose answer starts the next, as it comes (Ahead),
// or at once while the caller waits (Now, for a page asked for inside a handler of the
// browser's events, where answers are not handed on). A spare let go before its chain ends
// (Abandon) cleans up after itself when the answer it waits for comes.
class ZelChromiumTargets::Spare final : public ZelChromiumSession, public std::enable_shared_from_this<Spare> {
 public:
  enum class Pace { Ahead, Now };
  enum class State { Making, Ready, Failed };

  Spare(ZelChromiumBrowser& browser, std::string context, Pace pace)
      : _Browser(browser), _Context(std::move(context)), _OwnContext(_Context.empty()), _Pace(pace),
        _Region(ZelWebGetPageRegion()) {}
  ~Spare() override { StopListening(); }

  void Begin() {
    if (_Context.empty()) {
      Step("Target.createBrowserContext", "{}", "", &Spare::ContextMade);
    } else {
      MakeTarget();
    }
  }

  State Now() const { return _State; }
  bool Ended() const { return _Ended; }
  const std::string& Error() const { return _Error; }
  const std::string& Context() const { return _Context; }
  const std::string& Target() const { return _Target; }
  const std::string& Session() const { return _Session; }
  const ZelWebPageRegion& Region() const { return _Region; }
  // The bound of the answer awaited (the monotonic clock's milliseconds), and its command.
  std::int64_t Deadline() const { return _Deadline; }
  std::string Awaited() const {
    for (std::size_t i = 0; i < _SetUp.size(); ++i)
      if (_Unanswered.count(i)) return _SetUp[i].first;
    return _Step;
  }
  // What the page is told when this spare fails, before the browser's words.
  std::string Prefix() const {
    if (_Step == "Target.createBrowserContext") return "the browser gives no browser context: ";
    if (_Step == "Target.createTarget") return "the browser gives no page: ";
    if (_Step == "Target.attachToTarget") return "the browser's page cannot be reached: ";
    return "the browser's page cannot be set up (" + Awaited() + "): ";
  }
  // Moves each bound of an answer still to come to `deadline` at the earliest.
  void WaitAtLeastUntil(std::int64_t deadline) { _Floor = deadline, _Deadline = std::max(_Deadline, deadline); }
  void Fail(std::string error) {
    if (_State != State::Making) return;
    _State = State::Failed;
    _Error = std::move(error);
  }

  // The page has it: the session's events go to the page from now on.
  void GiveTo(ZelChromiumSession& page) {
    _Browser.Attach(_Session, &page);
    _Listening = false;
  }

  // Nobody will take it: its events are dropped, and what it made goes (its own context; else
  // its target, unless `withContext`: its context goes and takes it along), now or once the
  // answer it waits for has come.
  void Abandon(bool withContext) {
    if (_Abandoned) return;
    _Abandoned = true;
    _WithContext = withContext;
    StopListening();
    if (_Outstanding == 0) CleanUp();
  }

  void SessionEvent(const std::string&, std::string_view method, simdjson::dom::element) override {
    // Before a page has it, only its end matters: its renderer, or the browser, let it go.
    if (method == "Target.targetCrashed" || method == "Target.detachedFromTarget") _Ended = true;
  }
  void BrowserFailed(const std::string&) override { Gone(); }
  void BrowserEnded() override { Gone(); }

 private:
  using Next = void (Spare::*)(const ZelChromiumBrowser::Reply&);

  void Step(const char* method, const std::string& params, const std::string& session, Next next) {
    _Step = method;
    _Deadline = std::max(ZelChromiumProcess::NowMs() + ZelChromiumBrowser::CommandMs(), _Floor);
    if (_Pace == Pace::Now) return (this->*next)(_Browser.Call(method, params, session));
    ++_Outstanding;
    std::shared_ptr<Spare> self = shared_from_this();
    _Browser.CallThen(method, params, session, [self, next](ZelChromiumBrowser::Reply reply) {
      --self->_Outstanding;
      if (!self->_Abandoned) return (self.get()->*next)(reply);
      self->Learn(reply);
      if (self->_Outstanding == 0) self->CleanUp();
    });
  }

  // What an answer tells of what was made, for the clean-up of an abandoned spare.
  void Learn(const ZelChromiumBrowser::Reply& reply) {
    if (!reply.ok) return;
    if (_Step == "Target.createBrowserContext") _Context = Field(reply, "browserContextId");
    if (_Step == "Target.createTarget") _Target = Field(reply, "targetId");
  }

  void ContextMade(const ZelChromiumBrowser::Reply& reply) {
    _Context = Field(reply, "browserContextId");
    if (_Context.empty())
      return Fail(Prefix() + (reply.ok ? std::string("its answer cannot be read") : reply.error));
    MakeTarget();
  }

  void MakeTarget() {
    Step("Target.createTarget", Params().Str("url", "about:blank").Str("browserContextId", _Context).Text(), "",
         &Spare::TargetMade);
  }

  void TargetMade(const ZelChromiumBrowser::Reply& reply) {
    _Target = Field(reply, "targetId");
    if (_Target.empty()) return Fail(Prefix() + reply.error);
    Step("Target.attachToTarget", Params().Str("targetId", _Target).Bool("flatten", true).Text(), "",
         &Spare::AttachedTo);
  }

  void AttachedTo(const ZelChromiumBrowser::Reply& reply) {
    _Session = Field(reply, "sessionId");
    if (_Session.empty()) {
      Fail(Prefix() + reply.error);
      _Browser.Send("Target.closeTarget", Params().Str("targetId", _Target).Text(), "");
      _Target.clear();
      return;
    }
    _Browser.Attach(_Session, this);
    _Browser.AttachTarget(_Target, _Session);
    _Listening = true;
    _SetUp = ZelChromiumPage::SetUp(_Region);
    _Step = "set-up";
    _Deadline = std::max(ZelChromiumProcess::NowMs() + ZelChromiumBrowser::CommandMs(), _Floor);
    for (std::size_t i = 0; i < _SetUp.size(); ++i) _Unanswered.insert(i);
    if (_Pace == Pace::Now) {
      // Sent together: none of them needs the answer of another.
      const std::vector<ZelChromiumBrowser::Reply> replies = _Browser.CallEach(_SetUp, _Session);
      for (std::size_t i = 0; i < replies.size(); ++i) SetUpAnswered(i, replies[i]);
      return;
    }
    std::shared_ptr<Spare> self = shared_from_this();
    _Outstanding += static_cast<int>(_SetUp.size());
    for (std::size_t i = 0; i < _SetUp.size(); ++i)
      _Browser.CallThen(_SetUp[i].first, _SetUp[i].second, _Session, [self, i](ZelChromiumBrowser::Reply answer) {
        --self->_Outstanding;
        self->SetUpAnswered(i, answer);
        if (self->_Abandoned && self->_Outstanding == 0) self->CleanUp();
      });
  }

  void SetUpAnswered(std::size_t index, const ZelChromiumBrowser::Reply& reply) {
    if (!reply.ok) Fail("the browser's page cannot be set up (" + _SetUp[index].first + "): " + reply.error);
    _Unanswered.erase(index);
    if (_Unanswered.empty() && _State == State::Making) _State = State::Ready;
  }

  void CleanUp() {
    if (_CleanedUp || _Gone || !_Browser.Alive()) return;
    _CleanedUp = true;
    if (_OwnContext && !_Context.empty()) {
      _Browser.Send("Target.disposeBrowserContext", Params().Str("browserContextId", _Context).Text(), "");
    } else if (!_WithContext && !_Target.empty()) {
      _Browser.Send("Target.closeTarget", Params().Str("targetId", _Target).Text(), "");
    }
  }

  void StopListening() {
    if (!_Listening || _Gone) return;
    _Listening = false;
    _Browser.Detach(_Session);
    _Browser.DetachTarget(_Target);
  }

  void Gone() {
    _Gone = true;
    _Listening = false;
    Fail("the browser has stopped: " + _Browser.Failing());
  }

  // A text field of a successful answer ("" when there is none).
  static std::string Field(const ZelChromiumBrowser::Reply& reply, std::string_view key) {
    if (!reply.ok) return {};
    simdjson::dom::parser parser;
    simdjson::dom::element result;
    if (parser.parse(reply.result).get(result) != simdjson::SUCCESS) return {};
    return std::string(StringAt(result, key));
  }

  ZelChromiumBrowser& _Browser;
  std::string _Context;
  const bool _OwnContext;  // the context is this spare's to make, and to dispose of if abandoned
  const Pace _Pace;
  const ZelWebPageRegion _Region;
  State _State = State::Making;
  std::string _Error, _Target, _Session;
  std::string _Step;          // the command whose answer is awaited ("set-up" for the set-up)
  std::int64_t _Deadline = 0, _Floor = 0;
  ZelChromiumPage::Commands _SetUp;
  std::set<std::size_t> _Unanswered;  // of the set-up
  int _Outstanding = 0;               // commands sent ahead whose answers have not come
  bool _Listening = false;    // its session's events come here
  bool _Ended = false;        // its renderer ended, or the browser detached it
  bool _Abandoned = false, _WithContext = false, _CleanedUp = false;
  bool _Gone = false;         // the browser has failed or ended
};

ZelChromiumTargets::ZelChromiumTargets(ZelChromiumBrowser& browser) : _Browser(browser) {}

ZelChromiumTargets::~ZelChromiumTargets() = default;

std::shared_ptr<ZelChromiumTargets::Spare> ZelChromiumTargets::Make(const std::string& context, bool ahead) {
  const Spare::Pace pace = ahead ? Spare::Pace::Ahead : Spare::Pace::Now;
  auto spare = std::make_shared<Spare>(_Browser, context, pace);
  spare->Begin();
  return spare;
}

void ZelChromiumTargets::Drop(std::shared_ptr<Spare>& spare, bool withContext) {
  if (!spare) return;
  spare->Abandon(withContext);
  spare.reset();
}

bool ZelChromiumTargets::Await(Spare& spare, std::string& error) {
  spare.WaitAtLeastUntil(ZelChromiumProcess::NowMs() + ZelChromiumBrowser::CommandMs());
  for (;;) {
    if (spare.Now() != Spare::State::Making || !_Browser.Alive()) break;
    const std::int64_t bound = spare.Deadline();
    const std::int64_t left = std::max<std::int64_t>(bound - ZelChromiumProcess::NowMs(), 0);
    _Browser.Pump([&spare, bound] { return spare.Now() != Spare::State::Making || spare.Deadline() != bound; },
                  static_cast<int>(left));
    if (spare.Now() == Spare::State::Making && spare.Deadline() == bound && ZelChromiumProcess::NowMs() >= bound) {
      const std::string awaited = spare.Awaited();
      spare.Fail(spare.Prefix() + ZelChromiumBrowser::NoAnswerText(awaited, ZelChromiumBrowser::CommandMs()));
      _Browser.NoAnswer(awaited, ZelChromiumBrowser::CommandMs());
    }
  }
  if (spare.Now() == Spare::State::Ready && !spare.Ended()) return true;
  if (spare.Now() == Spare::State::Failed) {
    error = spare.Error();
  } else if (!_Browser.Alive()) {
    error = spare.Prefix() + "the browser has stopped: " + _Browser.Failing();
  } else {
    error = "the browser's page cannot be set up: " + _Browser.Ending(spare.Session());
  }
  return false;
}

bool ZelChromiumTargets::Take(ZelChromiumSession& page, Taken& taken, std::string& error) {
  if (_Retired) {
    // The run before is over: its context goes, with its spare. Nobody waits: the browser
    // takes its commands in order.
    _Retired = false;
    if (!_Context.empty())
      _Browser.Send("Target.disposeBrowserContext", Params().Str("browserContextId", _Context).Text(), "");
    Drop(_Here, true);
    _Context.clear();
    _Here = std::move(_Next);
  }
  // A spare that failed or ended before the page asked is replaced.
  if (_Here && (_Here->Ended() || _Here->Now() == Spare::State::Failed)) Drop(_Here, false);
  std::shared_ptr<Spare> spare;
  if (_Here && (_Here->Now() == Spare::State::Ready || !_Browser.Dispatching())) {
    spare = std::move(_Here);
  } else {
    // Inside a handler the answers of a spare on its way are not handed on: this page's
    // target is made while it waits, and a spare in a context of its own goes.
    if (_Here && _Context.empty()) Drop(_Here, false);
    spare = Make(_Context, !_Browser.Dispatching());
  }
  if (!Await(*spare, error)) {
    Drop(spare, false);
    return false;
  }
  if (_Context.empty()) _Context = spare->Context();
  const ZelWebPageRegion region = ZelWebGetPageRegion();
  if (region.timeZone != spare->Region().timeZone || region.locale != spare->Region().locale) {
    const ZelChromiumPage::Commands commands = ZelChromiumPage::RegionSetUp(region);
    const std::vector<ZelChromiumBrowser::Reply> replies = _Browser.CallEach(commands, spare->Session());
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (replies[i].ok) continue;
      error = "the browser's page cannot be set up (" + commands[i].first + "): " + replies[i].error;
      Drop(spare, false);
      return false;
    }
  }
  spare->GiveTo(page);
  taken.target = spare->Target();
  taken.session = spare->Session();
  // While this page loads and is used, the browser makes what the next run's first page
  // will take.
  MakeAhead();
  return true;
}

void ZelChromiumTargets::MakeAhead() {
  if (ZelWebIsHeaded() || !_Browser.Alive()) return;
  if (!_Next) _Next = Make(std::string(), true);
}

void ZelChromiumTargets::Forget() {
  _Here.reset();
  _Next.reset();
  _Context.clear();
  _Retired = false;
}
