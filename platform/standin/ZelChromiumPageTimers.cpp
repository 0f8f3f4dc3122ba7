// The Chromium page's timers and settled answers: the environment tells the host of each timer
// the page sets or clears and of each answer it settles; the host fires a timer when its
// virtual clock reaches it, by running the page's fire call, as the embedded engine does.
#include "ZelChromiumJson.h"
#include "ZelChromiumPage.h"
#include "ZelEventLoop.h"

using namespace zelchromium;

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
void ZelChromiumPage::HostCall(std::string_view payload, bool top) {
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
  if (!top) return;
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
