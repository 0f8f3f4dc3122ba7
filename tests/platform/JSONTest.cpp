/*
 * Checks how JSON text is parsed into a JIStream and read back by key. A shared document is read
 * through the different read methods, and a failed read must leave its output empty, zero or
 * false. Other tests check that sub-streams and views keep the parsed document alive, that later
 * parses do not disturb them, and that malformed or too deeply nested text is refused as a whole.
 * Lone surrogates in escapes are accepted and replaced.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "JSON.h"

namespace {

constexpr const char* kDocument = R"({
  "text": "Caf\u00e9 \ud83d\ude00", "empty": "", "nul": null, "int": -42, "big": 9007199254740993,
  "float": 2.5, "round": 1e3, "yes": true, "no": false, "object": {"inner": "x"},
  "objects": [{"id": "a"}, 3, {"id": "b"}], "strings": ["p", 1, "q", null], "array": [],
  "dup": 1, "dup": 2
})";

// What each key reads as: text, integer, boolean, whether it is an object, and list sizes.
struct ReadCase {
  const char* key;
  bool exists;
  bool isNull;
  const char* text;  // null: not a string
  long long integer;
  // True for a number with no fractional part, so 1e3 counts and 2.5 does not.
  bool integral;
  bool boolean;
  bool object;
  int objects;  // -1: not an array
  // How many elements are strings, or -1 when the value is not an array.
  int strings;
};

class JIStreamReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JIStreamReads, EveryReadOfEveryKey) {
  const ReadCase& c = GetParam();
  JSON::JIStream stream;
  ASSERT_EQ(stream.Parse(kDocument, true), S_OK);
  EXPECT_EQ(stream.Exist(c.key), c.exists);
  EXPECT_EQ(stream.IsNullValue(c.key), c.isNull);
  ZelUnicodeString text("stale");
  EXPECT_EQ(SUCCEEDED(stream.ReadString(c.key, text)), c.text != nullptr);
  EXPECT_EQ(text, c.text ? c.text : "");
  std::string_view view = "stale";
  EXPECT_EQ(SUCCEEDED(stream.ReadStringView(c.key, view)), c.text != nullptr);
  EXPECT_EQ(view, c.text ? c.text : "");
  // Read together with another key in one walk, the same answers.
  const std::string_view keys[] = {c.key, "text", c.key};
  // The key is asked for twice, around text, so a repeated key must fill both of its places, and
  // its failure must not keep text from being read.
  std::string_view views[] = {"stale", "stale", "stale"};
  EXPECT_EQ(SUCCEEDED(stream.ReadStringViews(keys, views)), c.text != nullptr);
  EXPECT_EQ(views[0], c.text ? c.text : "");
  EXPECT_EQ(views[1], "Caf\u00e9 \U0001F600");
  EXPECT_EQ(views[2], views[0]);
  int small = 7;
  std::int64_t wide = 7;
  // big is integral but beyond 32 bits, so the int read fails and gives 0 while the 64-bit read
  // succeeds.
  const bool fitsInt = c.integral && c.integer >= INT32_MIN && c.integer <= INT32_MAX;
  EXPECT_EQ(SUCCEEDED(stream.ReadInteger(c.key, small)), fitsInt);
  EXPECT_EQ(small, fitsInt ? c.integer : 0);
  EXPECT_EQ(SUCCEEDED(stream.ReadInteger(c.key, wide)), c.integral);
  EXPECT_EQ(wide, c.integral ? c.integer : 0);
  bool flag = true;
  // The status is not looked at: flag starts true, so a value that is not a boolean must turn it
  // false.
  stream.ReadBoolean(c.key, flag);
  EXPECT_EQ(flag, c.boolean);
  JSON::JIStream sub;
  EXPECT_EQ(SUCCEEDED(stream.ReadObject(c.key, sub)), c.object);
  EXPECT_EQ(sub.IsValid(), c.object);
  JSON::JIStreamList objects;
  // An entry put in beforehand shows that ReadObjects clears the list, even when it fails.
  objects.Append(JSON::JIStream());
  EXPECT_EQ(SUCCEEDED(stream.ReadObjects(c.key, objects)), c.objects >= 0);
  EXPECT_EQ(objects.Size(), c.objects < 0 ? 0 : c.objects);
  // The visit sees the same elements, in order, without a list.
  int visited = 0;
  EXPECT_EQ(SUCCEEDED(stream.ForEachObject(c.key, [&](const JSON::JIStream& element) {
              ++visited;
              // Keeps the index below within the list; inside the lambda a failed ASSERT leaves
              // just this call.
              ASSERT_LE(visited, objects.Size());
              EXPECT_TRUE(element == objects[visited]);
            })),
            c.objects >= 0);
  EXPECT_EQ(visited, c.objects < 0 ? 0 : c.objects);
  ZelListValZelUnicodeString strings{"stale"};
  EXPECT_EQ(SUCCEEDED(stream.ReadStrings(c.key, strings)), c.strings >= 0);
  EXPECT_EQ(strings.Size(), c.strings < 0 ? 0 : c.strings);
}

// Elements of the wrong type are skipped: objects holds three elements, two of them objects and
// none a string, so it gives 2 and 0. dup reads as its first value, 1, and Text is missing because
// keys are case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, JIStreamReads,
    ::testing::Values(
        ReadCase{"text", true, false, "Caf\xC3\xA9 \xF0\x9F\x98\x80", 0, false, false, false, -1, -1},
        ReadCase{"empty", true, false, "", 0, false, false, false, -1, -1},
        ReadCase{"nul", true, true, nullptr, 0, false, false, false, -1, -1},
        ReadCase{"int", true, false, nullptr, -42, true, false, false, -1, -1},
        ReadCase{"big", true, false, nullptr, 9007199254740993LL, true, false, false, -1, -1},
        ReadCase{"float", true, false, nullptr, 0, false, false, false, -1, -1},
        ReadCase{"round", true, false, nullptr, 1000, true, false, false, -1, -1},
        ReadCase{"yes", true, false, nullptr, 0, false, true, false, -1, -1},
        ReadCase{"no", true, false, nullptr, 0, false, false, false, -1, -1},
        ReadCase{"object", true, false, nullptr, 0, false, false, true, -1, -1},
        ReadCase{"objects", true, false, nullptr, 0, false, false, false, 2, 0},
        ReadCase{"strings", true, false, nullptr, 0, false, false, false, 0, 2},
        ReadCase{"array", true, false, nullptr, 0, false, false, false, 0, 0},
        ReadCase{"dup", true, false, nullptr, 1, true, false, false, -1, -1},
        ReadCase{"missing", false, false, nullptr, 0, false, false, false, -1, -1},
        ReadCase{"Text", false, false, nullptr, 0, false, false, false, -1, -1}),
    [](const ::testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.key); });

TEST(JIStream, SubStreamsShareTheDocumentAndOutliveTheTop) {
  JSON::JIStreamList objects;
  JSON::JIStream inner;
  {
    // top is destroyed at the end of this block; the reads after it work because the sub-streams
    // share the document.
    JSON::JIStream top;
    ASSERT_EQ(top.Parse(ZelUnicodeString(kDocument)), S_OK);
    top.ReadObjects("objects", objects);
    top.ReadObject("object", inner);
  }
  ZelUnicodeString id;
  // Lists count from 1 and the 3 in the array was skipped, so entry 2 is the object with id b.
  EXPECT_EQ(objects[2].ReadString("id", id), S_OK);
  EXPECT_EQ(id, "b");
  EXPECT_EQ(inner.ReadString("inner", id), S_OK);
  EXPECT_EQ(id, "x");
}

TEST(JIStream, ViewsAndVisitedStreamsLiveAsLongAsTheDocument) {
  std::string_view id;
  JSON::JIStream kept;
  {
    JSON::JIStream top;
    ASSERT_EQ(top.Parse(ZelUnicodeString(kDocument)), S_OK);
    (void)top.ForEachObject("objects", [&kept](const JSON::JIStream& element) { kept = element; });
  }
  // The copy of the last element keeps the document, and its views with it.
  EXPECT_EQ(kept.ReadStringView("id", id), S_OK);
  EXPECT_EQ(id, "b");
}

TEST(JIStream, ParsingAgainLeavesEarlierSubStreamsIntact) {
  JSON::JIStream top, kept, other;
  ASSERT_EQ(top.Parse(R"({"o":{"v":"first"}})"), S_OK);
  ASSERT_EQ(top.ReadObject("o", kept), S_OK);
  for (int i = 0; i < 4; ++i) {  // parsers are reused: none may be the one `kept` reads
    ASSERT_EQ(top.Parse(R"({"o":{"v":"again"}})"), S_OK);
    ASSERT_EQ(other.Parse(R"({"v":"other"})"), S_OK);
  }
  ZelUnicodeString value;
  EXPECT_EQ(kept.ReadString("v", value), S_OK);
  EXPECT_EQ(value, "first");
  EXPECT_EQ(other.ReadString("v", value), S_OK);
  EXPECT_EQ(value, "other");
  EXPECT_EQ(top.Parse("{"), E_FAIL);
  EXPECT_EQ(kept.ReadString("v", value), S_OK);  // a failed parse of the top leaves it too
  EXPECT_EQ(value, "first");
}

TEST(JIStream, LargeTextsReadTheSameWhateverTheirForm) {
  std::string json = R"({"filler":")" + std::string(20000, 'x') + R"(","last":"end\u00e9"})";
  const ZelUnicodeString unicode{std::string_view(json)};
  const ZelString eightBit = unicode.ToZelString();
  JSON::JIStream streams[3];
  ASSERT_EQ(streams[0].Parse(unicode), S_OK);
  ASSERT_EQ(streams[1].Parse(eightBit), S_OK);
  ASSERT_EQ(streams[2].Parse(std::string_view(json)), S_OK);
  json.assign(json.size(), ' ');  // the streams keep what they read, not the text
  for (const JSON::JIStream& stream : streams) {
    ZelUnicodeString value;
    EXPECT_EQ(stream.ReadString("last", value), S_OK);
    EXPECT_EQ(value, "end\xC3\xA9");
  }
}

TEST(JIStream, TextsThatDoNotParseReadAsEmpty) {
  // Brackets that match, yet 2000 levels deep: the nesting alone makes the parse fail.
  const std::string deep = std::string(2000, '[') + std::string(2000, ']');
  const std::string deepObject = [] {
    std::string s;
    for (int i = 0; i < 1100; ++i) s += "{\"a\":";
    s += "1";
    s += std::string(1100, '}');
    return s;
  }();
  // Besides the nested ones: no text, text cut short, a missing value, a bad literal, a UTF-8 lead
  // byte without its continuation, single quotes, and text after the end.
  const std::string texts[] = {"", "{", "{\"a\":}", "nul", "{\"a\":\"\xC3\"}", "{'a':1}",
                               "{\"a\":1} x", deep, deepObject};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 20));
    JSON::JIStream stream;
    EXPECT_EQ(stream.Parse(text, true), E_FAIL);
    EXPECT_FALSE(stream.IsValid());
    EXPECT_FALSE(stream.Exist("a"));
    ZelUnicodeString value("stale");
    EXPECT_EQ(stream.ReadString("a", value), E_FAIL);
    EXPECT_TRUE(value.IsEmpty());
  }
}

TEST(JIStream, EscapedLoneSurrogatesReadAsReplacementCharacters) {
  struct Case {
    const char* json;
    const char* value;
  } cases[] = {
      {R"({"a":"\ud800"})", "\xEF\xBF\xBD"},
      {R"({"a":"x\uDC00y"})", "x\xEF\xBF\xBDy"},
      {R"({"a":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
      {R"({"a":"\ud83d\u0041"})", "\xEF\xBF\xBD" "A"},
      {R"({"a":"\\ud800", "b":"\ud800"})", "\\ud800"},  // an escaped backslash, then text
      {R"({"a":"\"\ud800\""})", "\"\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    JSON::JIStream stream;
    ASSERT_EQ(stream.Parse(c.json), S_OK);
    ZelUnicodeString value;
    EXPECT_EQ(stream.ReadString("a", value), S_OK);
    EXPECT_EQ(value, c.value);
  }
  JSON::JIStream stream;
  EXPECT_EQ(stream.Parse(R"({"a":"\ud800")"), E_FAIL);  // still not JSON once repaired
}

TEST(JIStream, ParseJSONArrayTakesTheObjects) {
  JSON::JIStreamList elements;
  // The string x is dropped and the empty object kept, so two of the three elements remain.
  EXPECT_EQ(JSON::JIStream::ParseJSONArray(ZelString(R"([{"objectId":{"n":1}}, "x", {}])"), elements), S_OK);
  ASSERT_EQ(elements.Size(), 2);
  JSON::JIStream object;
  EXPECT_EQ(elements[1].ReadObject("objectId", object), S_OK);
  int n = 0;
  EXPECT_EQ(object.ReadInteger("n", n), S_OK);
  EXPECT_EQ(n, 1);
  // The list still held two entries, so the size 0 below shows that a refusal clears it.
  EXPECT_EQ(JSON::JIStream::ParseJSONArray(ZelString(R"({"a":1})"), elements), E_FAIL);
  EXPECT_EQ(elements.Size(), 0);
  // An empty array gives the same empty list as a refusal; the status tells them apart.
  EXPECT_EQ(JSON::JIStream::ParseJSONArray(ZelString("[]"), elements), S_OK);
  EXPECT_EQ(elements.Size(), 0);
}

}  // namespace
