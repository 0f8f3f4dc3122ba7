// The Chromium page's timers and settled answers: the environment tells the host of each timer
// the page sets or clears and of each answer it settles; the host fires a timer when its
// virtual clock reaches it, by running the page's fire call, as the embedded engine does.
#include "ZelChromiumJson.h"
#include "ZelChromiumPage.h"
#include "ZelEventLoop.h"

#include <algorithm>

using namespace zelchromium;

void ZelChromiumPage::FireTimer(const TimerKey& key, std::int64_t due) {
  _Timers.erase(key);  // this loop timer has fired; an interval asks for the next one
  if (!Usable()) return;
  const bool top = key.session == _Session && key.context == 0;
  std::string value, error;
  {
    Entry entry(*this);
    const std::string expression = "__zelHost.fire(" + Number(static_cast<double>(due)) + "," +
                                   std::to_string(key.id) + ")";
    if (Evaluate(expression, value, error, key.session, key.context)) {
      simdjson::dom::parser parser;
      simdjson::dom::element answer;
      bool ok = true;
      if (parser.parse(value).get(answer) == simdjson::SUCCESS && answer["ok"].get(ok) == simdjson::SUCCESS && !ok)
        error = std::string(StringAt(answer, "text"));
    } else if (!top) {
      error.clear();  // the frame or worker is gone with its timers
    }
  }
  if (!error.empty() && !IsClosed()) _Host.PageError(std::move(error));
}

void ZelChromiumPage::ForgetTimers(const std::string& session, std::int64_t context) {
  for (auto it = _Timers.begin(); it != _Timers.end();) {
    if (it->first.session == session && (context == 0 || it->first.context == context)) {
      _Host.PageCancelTimer(it->second);
      it = _Timers.erase(it);
    } else {
      ++it;
    }
  }
}

void ZelChromiumPage::ForgetDocument() {
  for (const auto& [id, loopId] : _Timers) _Host.PageCancelTimer(loopId);
  _Timers.clear();
  _Pending.clear();
}
void ZelChromiumPage::HostCall(std::string_view payload, const std::string& session, std::int64_t context, bool top) {
  simdjson::dom::parser parser;
  simdjson::dom::element call;
  if (parser.parse(payload).get(call) != simdjson::SUCCESS) return;
  const std::string_view kind = StringAt(call, "t");
  if (kind == "print") {
    Dialog("print", "", "");
    return;
  }
  if (kind == "popup") {
    Popup(std::string(StringAt(call, "url")));
    return;
  }
  if (kind == "user") return UserAction(call, top);
  double number = 0;
  if (call["id"].get(number) != simdjson::SUCCESS || !(number >= 1 && number <= 9007199254740992.0)) return;
  const TimerKey key{session, context, static_cast<std::int64_t>(number)};
  if (kind == "set") {
    double ms = 0;
    if (call["ms"].get(ms) != simdjson::SUCCESS) ms = 0;
    // Browsers clamp delays to a signed 32-bit count of milliseconds.
    std::int64_t delay = 0;
    if (ms > 0) delay = ms >= 2147483647.0 ? 2147483647 : static_cast<std::int64_t>(ms);
    // A frame's or worker's timer is due from its own clock, which lags the host's when it
    // told the host late (a worker runs apart): it fires at once then, at the time it was due.
    // The top document's is due from the host's clock, as in the embedded engine.
    const std::int64_t now = ZelEventLoop::Get().Now();
    double at = static_cast<double>(now);
    if (top || call["at"].get(at) != simdjson::SUCCESS || !(at >= 0 && at <= static_cast<double>(now)))
      at = static_cast<double>(now);
    const std::int64_t due = static_cast<std::int64_t>(at) + delay;
    auto it = _Timers.find(key);
    if (it != _Timers.end()) {
      _Host.PageCancelTimer(it->second);
      _Timers.erase(it);
    }
    _Timers[key] = _Host.PageSetTimer(std::max<std::int64_t>(due - now, 0), [this, key, due] { FireTimer(key, due); });
  } else if (kind == "clear") {
    auto it = _Timers.find(key);
    if (it == _Timers.end()) return;
    _Host.PageCancelTimer(it->second);
    _Timers.erase(it);
  } else if (kind == "settle" && top) {
    if (number > 2147483647.0) return;
    auto it = _Pending.find(static_cast<int>(key.id));
    if (it == _Pending.end()) return;
    bool ok = false;
    if (call["ok"].get(ok) != simdjson::SUCCESS) ok = false;
    Settle done = std::move(it->second);
    _Pending.erase(it);
    if (done) done(ok, std::string(StringAt(call, "text")));
  }
}
