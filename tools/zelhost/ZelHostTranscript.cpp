// The transcript of a run (ZelHostTranscript.h): the journal's events, one JSON object per line,
// and the comparison with an expected transcript.
#include "ZelHostTranscript.h"

#include "ZelHostTranscriptFormat.h"
#include "ZelWebEngine.h"

#include <dtl/dtl.hpp>
#include <nlohmann/json.hpp>

#include <sstream>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

std::string ZelHostEngineNeutral(const std::string& transcript) {
  if (ZelWebGetEngine() == ZelWebEngine::Embedded) return transcript;
  std::string neutral;
  neutral.reserve(transcript.size());
  for (const std::string& line : SplitLines(transcript)) {
    nlohmann::ordered_json event = nlohmann::ordered_json::parse(line, nullptr, false);
    const std::string kind = event.is_object() ? event.value("kind", "") : "";
    if (kind == "page.script" || kind == "page.error" || kind == "page.console") {
      if (event.contains("error") && event["error"].is_string()) {
        const std::string error = event["error"];
        event["error"] = error.substr(0, error.find(':'));
      }
      event.erase("url");
      event.erase("line");
      neutral += event.dump();
    } else {
      neutral += line;
    }
    neutral += '\n';
  }
  return neutral;
}

std::string ZelHostUnifiedDiff(const std::string& expected, const std::string& actual, const std::string& expectedName,
                               const std::string& actualName, std::size_t maxLines) {
  if (expected == actual) return {};
  const std::vector<std::string> a = SplitLines(expected);
  const std::vector<std::string> b = SplitLines(actual);
  dtl::Diff<std::string> diff(a, b);
  diff.onHuge();
  diff.compose();
  diff.composeUnifiedHunks();
  std::ostringstream hunks;
  diff.printUnifiedFormat(hunks);
  std::string text = "--- " + expectedName + "\n+++ " + actualName + "\n";
  std::istringstream in(hunks.str());
  std::size_t shown = 0, total = 0;
  for (std::string line; std::getline(in, line); ++total) {
    if (shown < maxLines) {
      text += line + "\n";
      ++shown;
    }
  }
  if (total > shown) text += "... (" + std::to_string(total - shown) + " more lines of the diff)\n";
  if (a == b) text += "(the texts differ only in their line ends)\n";
  return text;
}

std::string ZelHostTranscriptLine(const ZelJournalEvent& event) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  auto text = [&](const std::string& s) {
    writer.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
  };
  writer.StartObject();
  writer.Key("kind");
  text(event.kind);
  for (const auto& [name, value] : event.fields) {
    writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    std::visit(Overloaded{
                   [&](const std::string& s) { text(s); },
                   [&](std::int64_t n) { writer.Int64(n); },
                   [&](bool b) { writer.Bool(b); },
                   [&](const std::vector<std::string>& list) {
                     writer.StartArray();
                     for (const auto& s : list) text(s);
                     writer.EndArray();
                   },
               },
               value);
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

ZelHostTranscript::ZelHostTranscript() {
  _Observer = ZelHostJournal::AddObserver([this](const ZelJournalEvent& event) {
    ZelJournalEvent kept = event;
    if (!Keep(kept)) return;
    _Events.push_back(std::move(kept));
    if (_Listener) _Listener(_Events.back());
  });
}

bool ZelHostTranscript::Keep(ZelJournalEvent& event) const {
  const ZelHostKindFormat* format = ZelHostFindKind(event.kind);
  if (!format) return true;
  if (format->detail && !_Observed.count(format->detail)) return false;
  for (auto it = event.fields.begin(); it != event.fields.end();) {
    const ZelHostFieldFormat* field = format->Field(it->first);
    if (!field || !field->detail || _Observed.count(field->detail)) {
      ++it;
      continue;
    }
    if (field->marksEvent) return false;
    it = event.fields.erase(it);
  }
  return true;
}

ZelHostTranscript::~ZelHostTranscript() { ZelHostJournal::RemoveObserver(_Observer); }

void ZelHostTranscript::Write(std::ostream& out) const {
  for (const auto& event : _Events) out << ZelHostTranscriptLine(event) << '\n';
}

std::string ZelHostTranscript::Text() const {
  std::ostringstream out;
  Write(out);
  return out.str();
}
