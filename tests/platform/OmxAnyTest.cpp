#include <gtest/gtest.h>

#include "ZelOmxAny.h"

namespace {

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
  sequence.AppendItem(ZelOmxAny::CreateTime(-2));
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
  b.SetKey("self", b);
  EXPECT_EQ(a.ToJSON(), R"({"k":"1"})");
  EXPECT_EQ(b.ToJSON(), R"({"k":"2","self":{"k":"2"}})");
  EXPECT_FALSE(a == b);
}

TEST(OmxAny, TimeKeepsHeaderFlagPattern) {
  ZelOmxAny t = ZelOmxAny::CreateTime(2);
  EXPECT_TRUE(t.IsTime());
  EXPECT_EQ(t.GetTime(), 2);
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
  EXPECT_EQ(block.begin()->first, ZelOmxKeyString("current"));
  ZelOmxAny value;
  EXPECT_EQ(block.GetValue("current", value), S_OK);
  EXPECT_EQ(value.GetString(), "B");
  EXPECT_EQ(block.GetValue("missing", value), E_FAIL);
}

}  // namespace
