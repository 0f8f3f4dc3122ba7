// The transcript of a run (ZelHostTranscript.h): the journal's events, one JSON object per line,
// and the comparison with an expected transcript.
#include "ZelHostTranscript.h"

#include "ZelHostTranscriptFormat.h"
#include "ZelWebEngine.h"

#include <dtl/dtl.hpp>
#include <nlohmann/json.hpp>

#include <sstream>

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
      event.erase("column");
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

namespace {

// RapidJSON's output stream over a text that grows: the transcript's one buffer.
struct AppendingStream {
  using Ch = char;
  std::string* text;
  void Put(char c) { text->push_back(c); }
  void Flush() {}
};

// Appends the event's line (without the line feed) to `text`.
void AppendLine(std::string& text, const ZelJournalEvent& event) {
  AppendingStream stream{&text};
  rapidjson::Writer<AppendingStream> writer(stream);
  auto string = [&](const std::string& s) { writer.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); };
  writer.StartObject();
  writer.Key("kind");
  string(event.kind);
  for (const auto& [name, value] : event.fields) {
    writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    std::visit(Overloaded{
                   [&](const std::string& s) { string(s); },
                   [&](std::int64_t n) { writer.Int64(n); },
                   [&](bool b) { writer.Bool(b); },
                   [&](const std::vector<std::string>& list) {
                     writer.StartArray();
                     for (const auto& s : list) string(s);
                     writer.EndArray();
                   },
               },
               value);
  }
  writer.EndObject();
}

}  // namespace

std::string ZelHostTranscriptLine(const ZelJournalEvent& event) {
  std::string line;
  AppendLine(line, event);
  return line;
}

ZelHostTranscript::ZelHostTranscript() {
  _Observer = ZelHostJournal::AddTaker([this](ZelJournalEvent&& event) {
    if (!Keep(event)) return;
    _Events.push_back(std::move(event));
    // Each line is written as its event comes, into the one text of the transcript.
    AppendLine(_Text, _Events.back());
    _Text += '\n';
    if (_Listener) _Listener(_Events.back());
  });
}

bool ZelHostTranscript::Keep(ZelJournalEvent& event) const {
  const ZelHostKindFormat* format = ZelHostFindKind(event.kind);
  if (!format) return true;
  if (format->detail && !_Observed.count(format->detail)) return false;
  if (!format->detailFields) return true;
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

void ZelHostTranscript::Write(std::ostream& out) const { out.write(_Text.data(), static_cast<std::streamsize>(_Text.size())); }
