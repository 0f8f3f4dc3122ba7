// A transcript line is the JSON that RapidJSON's writer makes of the event: the same bytes for
// texts with escapes at every place a run of plain bytes can end (inside, at and across each
// block of sixteen bytes), every byte value, and texts longer than the room asked ahead.
#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

#include "ZelHostTranscript.h"

namespace {

// The line as RapidJSON's writer makes it over its own string buffer.
std::string Reference(const ZelJournalEvent& event) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // The length is passed along, so a zero byte inside a text is written as part of it instead of
  // ending it.
  const auto text = [&](const std::string& s) { writer.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); };
  writer.StartObject();
  writer.Key("kind");
  text(event.kind);
  for (const auto& [name, value] : event.fields) {
    writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
    // A value holds one alternative at a time, so at most one of these four tests matches and the
    // key just written gets a single value.
    if (const auto* s = std::get_if<std::string>(&value)) text(*s);
    if (const auto* n = std::get_if<std::int64_t>(&value)) writer.Int64(*n);
    if (const auto* b = std::get_if<bool>(&value)) writer.Bool(*b);
    if (const auto* list = std::get_if<std::vector<std::string>>(&value)) {
      writer.StartArray();
      for (const auto& s : *list) text(s);
      writer.EndArray();
    }
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The counter is an int because a char could not reach 256 to end the loop. Bytes from 128 up, in
// this order, are not valid UTF-8, so the case covers raw bytes too.
std::string EveryByte() {
  std::string out;
  for (int c = 0; c < 256; ++c) out += static_cast<char>(c);
  return out;
}

// The name becomes the suffix of the test's name, so it must be unique and made of characters
// GoogleTest accepts there.
struct TextCase {
  const char* name;
  std::string text;
};

class TranscriptLineText : public ::testing::TestWithParam<TextCase> {};

// Puts the text into the line three times: as a field, as a list item, and as a list item with a
// newline added, so that even a plain text meets an escape at its very end. The comparison is of
// whole strings, so key order and spacing count too.
TEST_P(TranscriptLineText, IsTheWritersOwnJson) {
  const std::string& text = GetParam().text;
  const ZelJournalEvent event{"page.message",
                              {{"text", text},
                               {"size", std::int64_t{-42}},
                               {"escaped", true},
                               {"items", std::vector<std::string>{text, "", text + "\n"}}}};
  EXPECT_EQ(ZelHostTranscriptLine(event), Reference(event));
}

// Positions count from 0: fifteen letters put the quote on the last byte of the first sixteen,
// sixteen put the backslash on the first byte of the next block, and seventeen put the control
// byte one further. A quote every 7 bytes falls on each offset within a block in turn, as 7 and 16
// share no factor. EveryByte is 256 long, a multiple of 16, so the leading x is what moves its
// bytes to other offsets. The explicit 12 keeps the zero byte and what follows it. The last case
// is 17 times 2000, or 34000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Transcript, TranscriptLineText,
    ::testing::Values(TextCase{"Empty", ""}, TextCase{"Plain", "plain words, no escape at all"},
                      TextCase{"QuoteFirst", "\"starts with a quote"}, TextCase{"QuoteLast", "ends with a quote\""},
                      TextCase{"BackslashAtSixteen", std::string(16, 'a') + "\\" + std::string(20, 'b')},
                      TextCase{"QuoteAtFifteen", std::string(15, 'a') + "\"" + std::string(16, 'b')},
                      TextCase{"ControlAtSeventeen", std::string(17, 'a') + "\x01" + std::string(3, 'b')},
                      TextCase{"OnlyEscapes", Repeat("\"\\\n\t", 40)},
                      TextCase{"EscapeEverySeventhByte", Repeat("abcdef\"", 200)},
                      TextCase{"EveryByte", EveryByte()}, TextCase{"EveryByteTwiceShifted", "x" + EveryByte() + EveryByte()},
                      TextCase{"NulInside", std::string("before\0after", 12)},
                      TextCase{"Utf8", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80 \"quoted\""},
                      TextCase{"LongerThanTheRoomAskedAhead", Repeat("{\"name\":\"value\"},", 2000)}),
    [](const ::testing::TestParamInfo<TextCase>& row) { return row.param.name; });

}  // namespace
