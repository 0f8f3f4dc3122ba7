#include "ZelHostRunner.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "ZelApplicationFrame.h"
#include "ZelBoxing.h"
#include "ZelCommandHeader.h"
#include "ZelEnvironment.h"
#include "ZelEventLoop.h"
#include "ZelHostControls.h"
#include "ZelHostSteps.h"
#include "ZelMsgCatalog.h"
#include "ZelPlatformReset.h"
#include "ZelTrace.h"

namespace {

// Thrown by a step that cannot be done; the run ends with that status and message.
struct StepFailure {
  int status;
  std::string message;
};

std::string Where(const ZelHostScenario& scenario, const ZelHostJsonPlace& place) {
  std::ostringstream out;
  out << scenario.file;
  if (place.line > 0) out << ":" << place.line << ":" << place.column;
  return out.str();
}

// The place of a step: "file:line:col: steps[i]".
std::string StepName(const ZelHostScenario& scenario, const ZelHostStep& step) {
  return Where(scenario, step.place) + ": steps[" + std::to_string(step.index - 1) + "]";
}

// ---------------------------------------------------------------------------------------------
// Expectations

bool FieldMatches(const ZelJournalEvent& event, const std::string& name, const ZelHostJson& expected) {
  const auto* field = [&]() -> const ZelJournalValue* {
    for (const auto& f : event.fields)
      if (f.first == name) return &f.second;
    return nullptr;
  }();
  if (!field) return false;
  const std::string text = event.Text(name);
  switch (expected.type) {
    case ZelHostJson::Type::String:
      // An integer field may be expected in hexadecimal ("0x8004000": styles, statuses).
      if (std::holds_alternative<std::int64_t>(*field) && expected.text.size() > 2 && expected.text.rfind("0x", 0) == 0) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(expected.text.c_str() + 2, &end, 16);
        return end && *end == '\0' && static_cast<std::int64_t>(value) == std::get<std::int64_t>(*field);
      }
      return text == expected.text;
    case ZelHostJson::Type::Integer: return text == std::to_string(expected.integer);
    case ZelHostJson::Type::Bool: return text == (expected.boolean ? "true" : "false");
    case ZelHostJson::Type::Array: {
      const auto* list = std::get_if<std::vector<std::string>>(field);
      if (!list || list->size() != expected.items.size()) return false;
      for (std::size_t i = 0; i < list->size(); ++i)
        if ((*list)[i] != expected.items[i].text) return false;
      return true;
    }
    case ZelHostJson::Type::Object: {
      const ZelHostJson* contains = expected.Find("contains");
      if (!contains) return false;
      if (contains->IsString()) return text.find(contains->text) != std::string::npos;
      for (const auto& piece : contains->items)
        if (text.find(piece.text) == std::string::npos) return false;
      return true;
    }
    default: return false;
  }
}

bool EventMatches(const ZelJournalEvent& event, const ZelHostJson& expectation) {
  for (const auto& [name, value] : expectation.members) {
    if (name == "expect") {
      if (event.kind != value.text) return false;
      continue;
    }
    if (name == "comment") continue;
    if (!FieldMatches(event, name, value)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

class Runner {
 public:
  Runner(const ZelHostScenario& scenario, ZelHostTranscript& transcript)
      : _Scenario(scenario), _Transcript(transcript) {}

  ZelHostRunResult Run() {
    ZelHostRunResult result;
    try {
      SetUp();
      for (const auto& step : _Scenario.steps) {
        if (step.what == "expect") {
          Expect(step);
          ++result.expectations;
        } else {
          ReportStep(step);
          Do(step);
          ZelEventLoop::Get().RunUntilIdle();
        }
      }
      // What the last step left queued (delayed destructions, page work) still happens.
      ZelEventLoop::Get().RunUntilIdle();
    } catch (const StepFailure& failure) {
      result.status = failure.status;
      result.message = failure.message;
    }
    TearDown();
    return result;
  }

 private:
  void SetUp() {
    ZelResetPlatform();
    for (const auto& [name, value] : _Scenario.environment) {
      if (value) {
        ZelSetEnv(name.c_str(), value->c_str());
      } else {
        ZelUnsetEnv(name.c_str());
      }
    }
    std::vector<std::string> arguments{"zelhost"};
    arguments.insert(arguments.end(), _Scenario.arguments.begin(), _Scenario.arguments.end());
    ZelSetProcessArguments(arguments);
    ZelSetA2X(_Scenario.isA2X);
    if (_Scenario.recorder == "absent") {
      ZelSetRecorderPresent(false);
    } else {
      ZelSetRecorderCapture(_Scenario.recorder == "capture");
      ZelSetRecorderReplay(_Scenario.recorder == "replay");
    }
    ZelSetFramePresent(_Scenario.frame);
    for (const auto& text : _Scenario.catalog) {
      ZelSetCatalogText(ZelString(text.catalog), ZelString(text.key), ZelUnicodeString(std::string_view(text.text)));
    }
    std::string problem;
    if (!ZelHostLoadWorld(_Scenario, problem)) {
      throw StepFailure{ZelHostExitBad, Where(_Scenario, _Scenario.worldPlace) + ": world: " + problem};
    }
    for (const auto& header : _Scenario.headers) {
      if (!ZelHostRegisterHeader(header, problem)) {
        throw StepFailure{ZelHostExitBad, Where(_Scenario, header.place) + ": header \"" + header.id + "\": " + problem};
      }
    }
  }

  void TearDown() {
    // The scenario's objects go before the next run: a clean host again.
    ZelEventLoop::Get().RunUntilIdle();
    ZelResetPlatform();
  }

  void ReportStep(const ZelHostStep& step) {
    ZelHostJournal::Report({"step", {{"index", std::int64_t{step.index}}, {"do", step.what}, {"text", Describe(step)}}});
  }

  static std::string Describe(const ZelHostStep& step) {
    const ZelHostJson& j = *step.json;
    auto text = [&](const char* name) {
      const ZelHostJson* v = j.Find(name);
      return v && v->IsString() ? v->text : std::string();
    };
    auto list = [&](const char* name) {
      std::string joined;
      if (const ZelHostJson* v = j.Find(name))
        for (const auto& item : v->items) joined += (joined.empty() ? "" : ", ") + item.text;
      return joined;
    };
    const std::string& w = step.what;
    if (w == "start") {
      std::string args;
      if (const ZelHostJson* a = j.Find("arguments"))
        for (const auto& [k, v] : a->members) args += (args.empty() ? "" : ", ") + k + "=" + (v.IsString() ? v.text : v.Dump());
      return "the user starts " + text("header") + (args.empty() ? "" : " with " + args);
    }
    if (w == "select") return "the user selects " + list("objects");
    if (w == "cso") {
      const std::string operation = text("operation").empty() ? "set" : text("operation");
      if (operation == "empty") return "the current selection is emptied";
      return (operation == "add" ? "the current selection gains " : "the current selection becomes ") + list("objects");
    }
    if (w == "window") return "window " + text("window") + ": " + text("operation");
    if (w == "refresh") return "the session is refreshed";
    if (w == "failure") {
      const ZelHostJson* status = j.Find("status");
      const std::string code = status->IsString() ? status->text : std::to_string(status->integer);
      if (code == "S_OK" || code == "0") return "the PLM server no longer fails " + text("operation");
      return "the PLM server fails " + text("operation") + " with " + code;
    }
    if (w == "answers") {
      std::string answers;
      if (const ZelHostJson* a = j.Find("answers"))
        for (const auto& item : a->items) answers += (answers.empty() ? "" : ", ") + std::to_string(item.integer);
      return "the user will answer the next boxes with " + answers;
    }
    if (w == "env") {
      std::string change;
      if (const ZelHostJson* s = j.Find("set"))
        for (const auto& [k, v] : s->members) change += (change.empty() ? "" : ", ") + k + "=" + v.text;
      if (const ZelHostJson* u = j.Find("unset"))
        for (const auto& item : u->items) change += (change.empty() ? "unset " : ", unset ") + item.text;
      return "environment: " + change;
    }
    if (w == "panelClosed") return "the host closes panel " + (text("panel").empty() ? std::string("(current)") : text("panel"));
    if (w == "page") {
      const std::string panel = text("panel").empty() ? "" : " (" + text("panel") + ")";
      if (j.Find("post")) return "the page posts " + text("post") + panel;
      std::string args;
      if (const ZelHostJson* a = j.Find("args"))
        for (const auto& item : a->items) args += (args.empty() ? "" : ", ") + item.Dump();
      return "in the page" + panel + ", the user does " + text("call") + "(" + args + ")";
    }
    if (w == "clock") {
      const ZelHostJson* ms = j.Find("ms");
      return "time passes: " + std::to_string(ms ? ms->integer : 0) + " ms";
    }
    if (w == "note") return text("text");
    return w;
  }

  void Expect(const ZelHostStep& step) {
    const auto& events = _Transcript.Events();
    for (std::size_t i = _Cursor; i < events.size(); ++i) {
      if (EventMatches(events[i], *step.json)) {
        _Cursor = i + 1;
        return;
      }
    }
    const ZelHostJson* kind = step.json->Find("expect");
    std::ostringstream message;
    message << StepName(_Scenario, step) << ": expectation not met: " << step.json->Dump() << "\n";
    int shown = 0;
    for (std::size_t i = _Cursor; i < events.size() && shown < 8; ++i) {
      if (events[i].kind != kind->text) continue;
      if (shown == 0) message << "  instead, after event " << _Cursor << " of the transcript, came:\n";
      message << "    #" << (i + 1) << " " << ZelHostTranscriptLine(events[i]) << "\n";
      ++shown;
    }
    if (shown == 0) {
      message << "  no \"" << kind->text << "\" event came after event " << _Cursor << " of the transcript";
      message << " (" << events.size() << " events in all)\n";
      // The nearest ones before, in case the expectation stands too late in the scenario.
      int earlier = 0;
      for (std::size_t i = std::min(_Cursor, events.size()); i > 0 && earlier < 3; --i) {
        if (events[i - 1].kind != kind->text) continue;
        message << "    earlier: #" << i << " " << ZelHostTranscriptLine(events[i - 1]) << "\n";
        ++earlier;
      }
    }
    std::string text = message.str();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    throw StepFailure{ZelHostExitFailed, text};
  }

  void Do(const ZelHostStep& step) {
    const ZelHostJson& j = *step.json;
    auto text = [&](const char* name) {
      const ZelHostJson* v = j.Find(name);
      return v && v->IsString() ? v->text : std::string();
    };
    const std::string& w = step.what;
    std::string problem;
    int status = ZelHostExitFailed;
    bool done = true;
    if (w == "env") {
      if (const ZelHostJson* s = j.Find("set"))
        for (const auto& [k, v] : s->members) ZelSetEnv(k.c_str(), v.text.c_str());
      if (const ZelHostJson* u = j.Find("unset"))
        for (const auto& item : u->items) ZelUnsetEnv(item.text.c_str());
    } else if (w == "clock") {
      ZelEventLoop::Get().AdvanceClock(j.Find("ms")->integer);
    } else if (w == "note") {
      // Only the step's own line in the transcript.
    } else if (w == "window") {
      done = ZelHostWindowStep(text("operation"), text("window"), problem);
    } else if (w == "start") {
      done = ZelHostStartStep(text("header"), j.Find("arguments"), problem, status);
    } else {
      done = ZelHostOtherStep(w, j, CurrentPanel(), problem, status);
    }
    if (!done) throw StepFailure{status, StepName(_Scenario, step) + ": " + problem};
  }

  // The latest panel created and not deleted since, from the transcript.
  std::string CurrentPanel() const {
    std::vector<std::string> open;
    for (const auto& event : _Transcript.Events()) {
      if (event.kind == "panel.create") {
        open.push_back(event.Text("panel"));
      } else if (event.kind == "panel.delete") {
        const std::string panel = event.Text("panel");
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
          if (*it == panel) {
            open.erase(std::next(it).base());
            break;
          }
        }
      }
    }
    return open.empty() ? std::string() : open.back();
  }

  const ZelHostScenario& _Scenario;
  ZelHostTranscript& _Transcript;
  std::size_t _Cursor = 0;
};

}  // namespace

ZelHostRunResult ZelHostRunScenario(const ZelHostScenario& scenario, ZelHostTranscript& transcript) {
  Runner runner(scenario, transcript);
  return runner.Run();
}
