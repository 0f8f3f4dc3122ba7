// The transcript of a run (ZelHostTranscript.h): the journal's events, one JSON object per line,
// and the comparison with an expected transcript.
#include "ZelHostTranscript.h"

#include "ZelHostTranscriptFormat.h"
#include "ZelWebEngine.h"

#include <dtl/dtl.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <rapidjson/writer.h>

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A final line feed adds no empty line: "a\n" and "a" both give the single line "a".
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
  // The hunks are built from the result of compose, and printing needs the hunks, so these calls
  // keep this order.
  diff.compose();
  diff.composeUnifiedHunks();
  std::ostringstream hunks;
  diff.printUnifiedFormat(hunks);
  std::string text = "--- " + expectedName + "\n+++ " + actualName + "\n";
  std::istringstream in(hunks.str());
  std::size_t shown = 0, total = 0;
  // Counting goes on past the limit so that the closing note can tell what was cut: 250 diff lines
  // with maxLines 200 show 200 and report 50 more. The two name lines are not counted.
  for (std::string line; std::getline(in, line); ++total) {
    if (shown < maxLines) {
      text += line + "\n";
      ++shown;
    }
  }
  if (total > shown) text += "... (" + std::to_string(total - shown) + " more lines of the diff)\n";
  // Splitting drops a final line feed, so texts that differ only there reach this point with equal
  // lines and no hunks to show.
  if (a == b) text += "(the texts differ only in their line ends)\n";
  return text;
}

namespace {

// RapidJSON's output stream over a text that grows: the transcript's one buffer. The writer
// asks for room before each value (PutReserve) and then puts its characters without a check
// (PutUnsafe), as it does with its own string buffer.
struct AppendingStream {
  using Ch = char;
  std::string* text;
  void Put(char c) { text->push_back(c); }
  void Flush() {}
};
// Room for `count` more characters; the text's growth stays geometric. The writer asks for
// six times a string's length (every byte escaped): for a long string the growth is left to
// each character's append instead, so that a page's big message does not reserve six times
// its size.
inline void PutReserve(AppendingStream& stream, std::size_t count) {
  constexpr std::size_t kMostAhead = 4096;
  std::string& text = *stream.text;
  if (count <= kMostAhead && text.capacity() - text.size() < count)
    text.reserve(std::max(text.size() + count, 2 * text.capacity()));
}
inline void PutUnsafe(AppendingStream& stream, char c) { stream.text->push_back(c); }

}  // namespace

// The writer's hook for a string's bytes that need no escape (its own string buffer has one
// too): each run of them is appended in one piece, where the writer would put it a byte at a
// time, and the two escapes of one character, '"' and '\\', are written here as the writer
// writes them. A byte below 0x20 ends the scan: the writer escapes it (\n, \u0001, ...).
template <>
inline bool rapidjson::Writer<AppendingStream>::ScanWriteUnescapedString(rapidjson::StringStream& is, std::size_t length) {
  std::string& text = *os_->text;
  const char* const end = is.head_ + length;
  const char* p = is.src_;
  const char* run = p;
  for (;;) {
#if defined(__SSE2__)
    // Sixteen bytes at a time while they all pass.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i below = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                        _mm_cmpeq_epi8(_mm_max_epu8(bytes, below), below));
      const int mask = _mm_movemask_epi8(stop);
      if (mask != 0) {
        p += __builtin_ctz(static_cast<unsigned>(mask));
        break;
      }
      p += 16;
    }
#endif
    while (p != end) {
      const auto c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c == '"' || c == '\\') break;
      ++p;
    }
    text.append(run, static_cast<std::size_t>(p - run));
    if (p == end || static_cast<unsigned char>(*p) < 0x20) break;
    const char escaped[2] = {'\\', *p};
    text.append(escaped, 2);
    run = ++p;
  }
  is.src_ = p;
  return p != end;
}

namespace {

// Appends the event's line (without the line feed) to `text`.
void AppendLine(std::string& text, const ZelJournalEvent& event) {
  // One writer for every line of the thread: its stack of levels is made once, not per line.
  thread_local AppendingStream stream{nullptr};
  thread_local rapidjson::Writer<AppendingStream> writer(stream);
  stream.text = &text;
  writer.Reset(stream);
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
  ZelHostJournal::SetLeavesOut(_Observer, [this](std::string_view kind, std::string_view field) {
    const ZelHostKindFormat* format = ZelHostFindKind(kind);
    const ZelHostFieldFormat* known = format ? format->Field(field) : nullptr;
    return known && known->detail && !known->marksEvent && !_Observed.count(known->detail);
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
