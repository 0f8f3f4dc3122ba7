/*
 * Checks the value type ZelOmxAny and the texts it holds: what each kind prints as JSON, how
 * copies and shared text blocks behave, and what a read of the wrong kind answers. The round-trip
 * test builds maps and sequences from kHostileTexts, prints them, parses the text back and
 * compares the two values. The last test also runs such output through the script engine behind
 * ZelWebPage, so the text has to be valid JavaScript as well as JSON.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ZelOmxAny.h"

namespace {

// The argument carries no length, so the text ends at the first NUL; cases with a NUL inside build
// a string_view with its size instead.
ZelOmxAny Text(const char* utf8) { return ZelOmxAny(ZelUnicodeString(utf8)); }

struct PrintCase {
  const char* name;
  ZelOmxAny value;
  const char* json;
};

TEST(OmxAny, PrintsJsonThatIsAlsoJavaScript) {
  ZelOmxAny map = ZelOmxAny::CreateMap();
  map.SetKey("status", Text("success"));
  map.SetKey("b", ZelOmxAny::CreateBoolean(true));
  map.SetKey("a", ZelOmxAny::CreateInteger(-5));
  map.SetKey("status", Text("again"));  // replaced in place
  ZelOmxAny sequence = ZelOmxAny::CreateSequence();
  sequence.AppendItem(ZelOmxAny());
  sequence.AppendItem(ZelOmxAny::CreateMap());
  sequence.AppendItem(ZelOmxAny::CreateSequence());
  // A time prints as a bare number, so the printed text does not tell it from an integer.
  sequence.AppendItem(ZelOmxAny::CreateTime(-2));
  // Below 0x20, newline and tab get short escapes and the others a four-digit one in upper-case
  // hex, while 0x7F and the slash pass unchanged. U+2028 and U+2029 are escaped, but their
  // neighbour U+2027 is not. The six bytes of the controls case include the closing NUL.
  const PrintCase cases[] = {
      {"null", ZelOmxAny(), "null"},
      {"false", ZelOmxAny::CreateBoolean(false), "false"},
      {"int64", ZelOmxAny::CreateInteger(INT64_MIN), "-9223372036854775808"},
      {"quotes", Text("a\"b\\c/d"), R"("a\"b\\c/d")"},
      {"controls", ZelOmxAny(ZelUnicodeString(std::string_view("\x01\n\t\x1f\x7f\0", 6))),
       R"("\u0001\n\t\u001F)" "\x7f" R"(\u0000")"},
      {"separators", Text("x\xE2\x80\xA8y\xE2\x80\xA9z\xE2\x80\xA7"),
       "\"x\\u2028y\\u2029z\xE2\x80\xA7\""},
      {"non-BMP", Text("\xF0\x9F\x98\x80\xE2\x82\xAC"), "\"\xF0\x9F\x98\x80\xE2\x82\xAC\""},
      {"map order", map, R"({"status":"again","b":true,"a":-5})"},
      {"sequence", sequence, "[null,{},[],-2]"},
      {"separator key", [] {
         ZelOmxAny m;
         m.SetKey("k\xE2\x80\xA8", ZelOmxAny());
         return m;
       }(), R"({"k\u2028":null})"},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.ToJSON(), c.json);
  }
}

TEST(OmxAny, CopiesAreIndependent) {
  ZelOmxAny a = ZelOmxAny::CreateMap();
  a.SetKey("k", Text("1"));
  ZelOmxAny b = a;
  b.SetKey("k", Text("2"));
  // Stores a copy of the map as it was before the call, so no cycle arises and the inner map holds
  // just k.
  b.SetKey("self", b);
  EXPECT_EQ(a.ToJSON(), R"({"k":"1"})");
  EXPECT_EQ(b.ToJSON(), R"({"k":"2","self":{"k":"2"}})");
  EXPECT_FALSE(a == b);
}

// Texts made together read as the texts made one by one, whatever their bytes, and outlive
// both the views they were made from and the other values of their block.
TEST(OmxAny, TextsMadeTogetherReadAsTextsMadeAlone) {
  const std::string_view kTexts[] = {
      "",
      "ascii",
      "a text longer than the short-string buffer of a std::string",
      "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80",
      std::string_view("nul\0inside", 10),
      "bad \xC3 byte \xFF end",  // invalid UTF-8: replaced as a text replaces it
      "x\xE2\x80\xA8y",
  };
  constexpr std::size_t kCount = std::size(kTexts);
  std::vector<ZelOmxAny> kept;
  {
    std::vector<std::string> sources(std::begin(kTexts), std::end(kTexts));
    std::vector<std::string_view> views(sources.begin(), sources.end());
    std::vector<ZelOmxAny> values(kCount);
    ZelOmxAny::CreateStrings(views, values);
    for (std::string& source : sources) source.assign(source.size(), '#');  // the views are not read again
    kept.push_back(values[1]);
    kept.push_back(values[5]);
    for (std::size_t i = 0; i < kCount; ++i) {
      SCOPED_TRACE(i);
      const ZelUnicodeString alone{kTexts[i]};
      ASSERT_TRUE(values[i].IsString());
      // The expected side is the text made alone and not kTexts[i], because the invalid bytes of
      // entry 5 are replaced on the way in.
      EXPECT_EQ(values[i].GetStringView(), alone.Utf8());
      EXPECT_EQ(values[i].GetString(), alone);
      EXPECT_EQ(values[i].GetString().GetLengthInChar(), alone.GetLengthInChar());
      EXPECT_EQ(values[i], ZelOmxAny(alone));
      EXPECT_EQ(values[i].ToJSON(), ZelOmxAny(alone).ToJSON());
    }
    ZelOmxAny moved = std::move(values[3]);
    EXPECT_EQ(moved.GetString(), ZelUnicodeString(kTexts[3]));
  }
  // The block lives as long as one of its values does.
  EXPECT_EQ(kept[0].GetString(), ZelUnicodeString("ascii"));
  EXPECT_EQ(kept[1].GetStringView(), ZelUnicodeString(kTexts[5]).Utf8());
  ZelOmxAny map = ZelOmxAny::CreateMap();
  map.SetKey("k", kept[0]);
  // Leaves the copy inside the map as the last holder of the block.
  kept.clear();
  EXPECT_EQ(map.Find("k")->GetString(), ZelUnicodeString("ascii"));
}

// Assign reuses the text's buffer and reads a view into the text itself correctly.
TEST(UnicodeTextAssign, ReplacesInPlaceAndAcceptsItsOwnBytes) {
  ZelUnicodeString text("\xC3\xA9 a text long enough to own its buffer \xC3\xA9");
  const char* buffer = text.Str().data();
  text.Assign("short \xC3\xA9");
  EXPECT_EQ(text, ZelUnicodeString("short \xC3\xA9"));
  // The same address shows that the shorter text went into the existing buffer.
  EXPECT_EQ(text.Str().data(), buffer);
  EXPECT_EQ(text.GetLengthInChar(), 7);
  // The text has 8 bytes but 7 characters, so from byte 6 on only the two bytes of the last
  // character remain. The view points into the buffer being written, so source and target overlap.
  text.Assign(text.Utf8().substr(6));
  EXPECT_EQ(text, ZelUnicodeString("\xC3\xA9"));
  EXPECT_FALSE(text.IsAscii());
  text.Assign("bad \xFF");
  EXPECT_EQ(text, ZelUnicodeString("bad \xFF"));
  EXPECT_TRUE(ZelUnicodeString::IsValidUtf8("\xF0\x9F\x98\x80"));
  EXPECT_FALSE(ZelUnicodeString::IsValidUtf8("\xF0\x9F\x98"));
}

TEST(OmxAny, TimeKeepsHeaderFlagPattern) {
  ZelOmxAny t = ZelOmxAny::CreateTime(2);
  EXPECT_TRUE(t.IsTime());
  EXPECT_EQ(t.GetTime(), 2);
  // The mask leaves out the top bit and the low 16 bits. Setting the highest and the lowest bit
  // then gives 0x80110001, which shows that the word is kept as written and the middle pattern
  // survives.
  EXPECT_EQ(t.GetHeaderWord() & 0x7FFF0000u, 0x00110000u);
  t.SetHeaderWord(t.GetHeaderWord() | 0x80000001u);
  EXPECT_EQ(t.GetHeaderWord(), 0x80110001u);
}

TEST(OmxAny, KeyValueBlockReplacesAndKeepsOrder) {
  ZelOmxKeyValueBlock block;
  block.SetValue("current", Text("A"));
  block.SetValue("cestamp", Text("s"));
  block.SetValue("current", Text("B"));
  ASSERT_EQ(block.Size(), 2);
  // Setting a key again changes its value but not its place in the order.
  EXPECT_EQ(block.begin()->first, ZelOmxKeyString("current"));
  ZelOmxAny value;
  EXPECT_EQ(block.GetValue("current", value), S_OK);
  EXPECT_EQ(value.GetString(), "B");
  EXPECT_EQ(block.GetValue("missing", value), E_FAIL);
}

}  // namespace

#include "JSON.h"

namespace {

// Texts a page or a host menu could carry, each of which breaks a naive writer.
const char* const kHostileTexts[] = {
    "",
    "plain",
    "\"quoted\" and 'single'",
    "back\\slash \\u2028 \\\"",
    "\x01\x02\x07\x08\t\n\x0B\x0C\r\x1B\x1F\x7F",
    "line\xE2\x80\xA8separator\xE2\x80\xA9paragraph",
    "\xE2\x80\xA8\xE2\x80\xA8",
    "non-BMP \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF and BMP edge \xEF\xBF\xBF",
    "</script><!-- ${x} `y` -->",
    "%s %n %d",
};

// Values must survive printing and parsing unchanged. Keep time values out of this document: they
// print like integers, so the text cannot tell the parser which kind it was.
TEST(OmxAnyJson, HostileTextsParseBackEqualAndStayJavaScript) {
  ZelOmxAny document = ZelOmxAny::CreateMap();
  ZelOmxAny sequence = ZelOmxAny::CreateSequence();
  int i = 0;
  for (const char* text : kHostileTexts) {
    ZelOmxAny entry = ZelOmxAny::CreateMap();
    entry.SetKey(text, Text(text));  // hostile keys too
    entry.SetKey("n", ZelOmxAny::CreateInteger(i++));
    sequence.AppendItem(entry);
    // The suffix keeps these keys apart from nul, items and flags; the empty text gives #key.
    document.SetKey(ZelUnicodeString(text) + "#key", Text(text));
  }
  const ZelUnicodeString withNul(std::string_view("nul\0inside", 10));
  document.SetKey("nul", ZelOmxAny(withNul));
  document.SetKey("items", sequence);
  document.SetKey("flags", [] {
    ZelOmxAny s = ZelOmxAny::CreateSequence();
    s.AppendItem(ZelOmxAny::CreateBoolean(true));
    s.AppendItem(ZelOmxAny());
    // A double cannot hold this number exactly, so the comparison below would notice a parser that
    // reads integers through one.
    s.AppendItem(ZelOmxAny::CreateInteger(INT64_MAX));
    return s;
  }());

  ZelOmxTextStream stream(ZelOmxTextStream::JSON);
  ASSERT_EQ(stream.Write(document), S_OK);
  const std::string& json = stream.GetText();
  EXPECT_EQ(json.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(json.find("\xE2\x80\xA9"), std::string::npos);
  // Read as unsigned because UTF-8 bytes from 0x80 up would be negative in a signed char and fail
  // the comparison.
  for (unsigned char c : json) EXPECT_GE(c, 0x20) << "raw control character in the output";

  ZelOmxAny back;
  ASSERT_EQ(JSON::ParseToAny(json, back), S_OK);
  EXPECT_TRUE(back == document) << json;
  EXPECT_EQ(back.Find("nul")->GetString(), withNul);
  EXPECT_EQ(back.ToJSON(), json);  // printing is stable
}

TEST(OmxAnyJson, LargeMapsStayLinearAndKeepOrder) {
  ZelOmxAny map = ZelOmxAny::CreateMap();
  for (int i = 0; i < 5000; ++i) map.SetKey(ZelUnicodeString(std::to_string(i).c_str()), ZelOmxAny::CreateInteger(i));
  // Replaces the 2500 even keys: 4998 now holds -4998 while 4999 keeps its value. Size and order
  // must not change. Positions count from 1, so key 0 is at 1 and key 4999 at 5000.
  for (int i = 0; i < 5000; i += 2) map.SetKey(ZelUnicodeString(std::to_string(i).c_str()), ZelOmxAny::CreateInteger(-i));
  ASSERT_EQ(map.Size(), 5000);
  EXPECT_EQ(map.GetKeyAt(1), "0");
  EXPECT_EQ(map.GetKeyAt(5000), "4999");
  EXPECT_EQ(map.Find("4998")->GetInteger(), -4998);
  EXPECT_EQ(map.Find("4999")->GetInteger(), 4999);
  ZelOmxAny copy = map;
  copy.SetKey("new", ZelOmxAny());
  EXPECT_EQ(map.Size(), 5000);
  EXPECT_EQ(map.Find("new"), nullptr);
  EXPECT_NE(copy.Find("new"), nullptr);
  EXPECT_EQ(copy.Find("17")->GetInteger(), 17);
}

TEST(OmxAnyJson, TooDeepValuesPrintNullThereAndFail) {
  ZelOmxAny value = ZelOmxAny::CreateSequence();
  // Wraps the first sequence MaxDepth + 5 times, which gives MaxDepth + 6 levels in all.
  for (int i = 0; i < ZelOmxTextStream::MaxDepth + 5; ++i) {
    ZelOmxAny outer = ZelOmxAny::CreateSequence();
    outer.AppendItem(value);
    value = outer;
  }
  ZelOmxTextStream stream;
  EXPECT_EQ(stream.Write(value), E_FAIL);
  ZelOmxAny back;
  EXPECT_EQ(JSON::ParseToAny(stream.GetText(), back), S_OK);  // still well-formed
}

TEST(OmxAnyJson, ReadsOfTheWrongKindAnswerEmpty) {
  const ZelOmxAny values[] = {ZelOmxAny(), ZelOmxAny::CreateBoolean(true), ZelOmxAny::CreateInteger(3),
                              Text("t"), ZelOmxAny::CreateTime(9), ZelOmxAny::CreateMap(),
                              ZelOmxAny::CreateSequence()};
  for (const ZelOmxAny& v : values) {
    // The samples true, 3, 9 and t differ from the empty answers, so a getter that read the wrong
    // kind would show. The map and the sequence are empty, which is why Size is 0 for every value
    // here.
    EXPECT_EQ(v.GetBoolean(), v.IsBoolean());
    EXPECT_EQ(v.GetInteger(), v.IsInteger() ? 3 : 0);
    EXPECT_EQ(v.GetTime(), v.IsTime() ? 9 : 0);
    EXPECT_EQ(v.GetString(), v.IsString() ? "t" : "");
    EXPECT_EQ(v.Size(), 0);
    EXPECT_TRUE(v.GetValueAt(1).IsNull());
    EXPECT_EQ(v.GetKeyAt(1), "");
    EXPECT_EQ(v.Find("k"), nullptr);
  }
}

}  // namespace

// The platform's own ES5 engine (the one behind the web panels) judges the output as
// JavaScript: the text must compile as an expression and give back the same value.
#include "ZelWebPage.h"

namespace {

// A host for a page that only evaluates expressions. Messages and errors are dropped, and
// PageSetTimer discards its callback, so a script's timer would not fire.
class SilentPageHost : public ZelWebPageHost {
 public:
  void PagePosted(std::string) override {}
  void PageConsole(const std::string&, std::string) override {}
  void PageError(std::string) override {}
  std::uint64_t PageSetTimer(std::int64_t, std::function<void()>) override { return 0; }
  void PageCancelTimer(std::uint64_t) override {}
};

// The raw separator literal below is split before b, a hex digit that would otherwise extend the
// escape.
TEST(OmxAnyJson, OutputIsAnEs5Expression) {
  SilentPageHost host;
  std::string error;
  std::unique_ptr<ZelWebPage> page = ZelWebPage::Create(host, "https://host/check.html", "check", error);
  ASSERT_TRUE(page) << error;
  // The engine itself refuses a raw line separator in a string literal: that is what the
  // writer's escaping guards against.
  EXPECT_FALSE(page->RunScript("'a\xE2\x80\xA8" "b'", "raw.js").ok);
  for (const char* text : kHostileTexts) {
    SCOPED_TRACE(text);
    ZelOmxAny value = ZelOmxAny::CreateMap();
    value.SetKey(text, Text(text));
    value.SetKey("list", [&] {
      ZelOmxAny s = ZelOmxAny::CreateSequence();
      s.AppendItem(Text(text));
      return s;
    }());
    const std::string json = value.ToJSON();
    // The parentheses make the engine read the leading brace as an object literal; at the start of
    // a statement it would open a block.
    const ZelWebScriptOutcome outcome = page->RunScript("(" + json + ")", "value.js");
    ASSERT_TRUE(outcome.ok) << outcome.text;
    ZelOmxAny back;
    // The outcome text is parsed as JSON again, so the comparison covers the whole way from value
    // to script and back.
    ASSERT_EQ(JSON::ParseToAny(outcome.text, back), S_OK) << outcome.text;
    EXPECT_TRUE(back == value) << outcome.text;
  }
}

}  // namespace
