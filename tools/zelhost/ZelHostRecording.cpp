// The recording of a held session (ZelHostRecording.h): its paths made to work from the
// recording's folder, the person's actions and the page's texts as steps.
#include "ZelHostRecording.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using Json = nlohmann::ordered_json;

// A path as seen from the folder `from` (relative when it can be).
std::string SeenFrom(const std::string& path, const std::string& from) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  const std::filesystem::path relative = std::filesystem::proximate(absolute, std::filesystem::absolute(from, error), error);
  return error ? absolute.string() : relative.string();
}

// The locator of a page.user event as a step writes it.
Json Locator(const ZelJournalEvent& event) {
  const std::string by = event.Text("by");
  Json locator = Json::object();
  if (by == "role") {
    locator["role"] = event.Text("value");
    locator["name"] = event.Text("name");
  } else {
    locator[by] = event.Text("value");
  }
  if (event.Text("exact") == "true") locator["exact"] = true;
  return locator;
}

// The steps of the held session, built one event at a time.
class HeldSteps {
 public:
  HeldSteps(std::int64_t from, bool panels) : _At(from), _Panels(panels) {}

  void Add(const ZelHostHeldEvent& held) {
    if (held.at > _At) {
      Clock(held.at - _At);
      _At = held.at;
    }
    const ZelJournalEvent& event = held.event;
    if (event.kind == "page.message") {
      Json expect = {{"expect", "page.message"}, {"text", event.Text("text")}};
      if (_Panels) expect["panel"] = event.Text("panel");
      _Steps.push_back(std::move(expect));
      return;
    }
    const std::string action = event.Text("action");
    if (action == "other" || event.Text("document") != "top") {
      const std::string what = action == "other" ? event.Text("what") : action + " " + event.Text("locator") + " in a frame";
      _Steps.push_back({{"do", "note"}, {"text", "the person did what no step does again: " + what}});
      return;
    }
    Json step = {{"do", action == "uncheck" ? std::string("check") : action}};
    if (event.Has("by")) step["locator"] = Locator(event);
    if (action == "type") step["text"] = event.Text("text");
    if (action == "check" || action == "uncheck") step["checked"] = action == "check";
    if (action == "press") step["key"] = event.Text("key");
    if (action == "select") {
      Json options = Json::array();
      for (const auto& [name, value] : event.fields)
        if (name == "options")
          if (const auto* list = std::get_if<std::vector<std::string>>(&value)) options = *list;
      if (options.size() == 1) {
        step["option"] = options[0];
      } else {
        step["options"] = std::move(options);
      }
    }
    if (_Panels) step["panel"] = event.Text("panel");
    Fold(step);
    _Steps.push_back(std::move(step));
  }

  void Closed() { _Steps.push_back({{"do", "panelClosed"}}); }
  std::vector<Json> Take() { return std::move(_Steps); }

 private:
  // Time passing: one clock step for the time between two things done.
  void Clock(std::int64_t ms) {
    if (!_Steps.empty() && _Steps.back().value("do", "") == "clock") {
      _Steps.back()["ms"] = _Steps.back()["ms"].get<std::int64_t>() + ms;
      return;
    }
    _Steps.push_back({{"do", "clock"}, {"ms", ms}});
  }
  // Typing is written as the field's text when the person stopped: a type step (or the click
  // into the field) that the page answered with nothing gives way to the next type step into
  // the same field. The clock steps between them stay.
  void Fold(const Json& step) {
    if (step["do"] != "type") return;
    std::size_t at = _Steps.size();
    while (at > 0 && _Steps[at - 1].value("do", "") == "clock") --at;
    if (at == 0) return;
    const Json& before = _Steps[at - 1];
    const std::string kind = before.value("do", "");
    if ((kind == "type" || kind == "click") && before.contains("locator") && before["locator"] == step["locator"] &&
        before.value("panel", "") == step.value("panel", "")) {
      _Steps.erase(_Steps.begin() + static_cast<std::ptrdiff_t>(at - 1));
    }
  }

  std::vector<Json> _Steps;
  std::int64_t _At;
  bool _Panels;
};

}  // namespace

std::string ZelHostRecordedCounts(const ZelHostOutcome& outcome) {
  std::size_t actions = 0, posts = 0;
  for (const auto& held : outcome.held) (held.event.kind == "page.user" ? actions : posts) += 1;
  return std::to_string(actions) + (actions == 1 ? " action, " : " actions, ") + std::to_string(posts) +
         (posts == 1 ? " posted text" : " posted texts");
}

bool ZelHostWriteRecording(const ZelHostScenario& scenario, const ZelHostOutcome& outcome, const ZelHostOptions& options, std::string& problem) {
  Json json = Json::parse(scenario.root.Dump(), nullptr, false);
  if (!json.is_object()) {
    problem = "the scenario cannot be written again";
    return false;
  }
  const std::filesystem::path parent = std::filesystem::path(options.record).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  if (!scenario.worldPath.empty()) json["world"] = SeenFrom(scenario.worldPath, folder);
  const std::string webRoot = !options.run.webRoot.empty() ? options.run.webRoot : scenario.webRoot;
  if (!webRoot.empty()) json["webroot"] = SeenFrom(webRoot, folder);
  // The page server's files: the scenario's own, else those of the command line.
  const std::string routes = !scenario.serverPath.empty() ? scenario.serverPath : scenario.serverJson ? "" : options.run.routes;
  if (!routes.empty()) json["server"] = SeenFrom(routes, folder);
  const std::string har = !scenario.harPath.empty() ? scenario.harPath : options.run.har;
  if (!har.empty()) json["har"] = SeenFrom(har, folder);
  const std::string from = "recorded from " + scenario.file + ": its steps, then what the person did and what the page posted";
  json["description"] = json.contains("description") && json["description"].is_string()
                            ? std::string(json["description"]) + " (" + from + ")"
                            : from;
  // The panels named only when the person used more than one.
  std::set<std::string> panels;
  for (const auto& held : outcome.held) panels.insert(held.event.Text("panel"));
  HeldSteps held(outcome.heldFrom, panels.size() > 1);
  for (const auto& event : outcome.held) held.Add(event);
  if (outcome.heldUntilWindowClosed) held.Closed();
  Json& steps = json["steps"];
  steps.push_back({{"do", "note"}, {"text", "the recorded session: what the person did, and what the page posted"}});
  for (Json& step : held.Take()) steps.push_back(std::move(step));
  std::ofstream file(options.record, std::ios::binary | std::ios::trunc);
  file << json.dump(2) << "\n";
  file.close();
  if (!file) {
    problem = "cannot write " + options.record;
    return false;
  }
  return true;
}
