// The pieces that write page texts straight into a script: the physical id's digits (the
// same text as the identifier's own canonical text, and the same ids refused) and the
// escaping of names and values (the same bytes as the escape rule applied one character
// at a time).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "ZelPLMBasePageTextCodecs.h"
#include "ZelPLMBasePhysicalIdText.h"

namespace {

ZelPLMID_Any IdOf(const char* text) {
  ZelPLMID_Any id;
  (void)id.FromString(text);
  return id;
}

struct IdCase {
  const char* label;
  ZelPLMID plmid;
};

const IdCase kIds[] = {
    {"simple", ZelPLMID::MakeSimple(IdOf("0123456789ABCDEF0123456789ABCDEF"))},
    {"simple from lower case", ZelPLMID::MakeSimple(IdOf("deadbeef00112233445566778899aabb"))},
    {"every digit", ZelPLMID::MakeSimple(IdOf("F0E1D2C3B4A5968778695A4B3C2D1E0F"))},
    {"high bytes", ZelPLMID::MakeSimple(IdOf("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"))},
    {"one byte set", ZelPLMID::MakeSimple(IdOf("00000000000000000000000000000001"))},
    {"composite", ZelPLMID::MakeComposite(IdOf("B0E1000000005EED000000000000002A"))},
    {"null", ZelPLMID()},
    {"empty physical id", ZelPLMID::MakeSimple(ZelPLMID_Any())},
};

class PhysicalIdWriterTest : public ::testing::TestWithParam<IdCase> {};

// Appended after text already there, for both acceptance rules: the same outcome and the
// same digits as the text Of makes; a refused id leaves the script as it was.
TEST_P(PhysicalIdWriterTest, WritesWhatTheTextWouldBe) {
  const ZelPLMID& plmid = GetParam().plmid;
  for (const auto accept : {ZelPLMBasePhysicalIdText::Accept::SimpleOnly, ZelPLMBasePhysicalIdText::Accept::AnyForm}) {
    ZelUnicodeString text;
    const HRESULT expected = ZelPLMBasePhysicalIdText::Of(plmid, text, accept);
    std::string script = "{ physicalId:'";
    const HRESULT written = ZelPLMBasePhysicalIdText::AppendOf(plmid, script, accept);
    EXPECT_EQ(SUCCEEDED(written), SUCCEEDED(expected));
    EXPECT_EQ(script, "{ physicalId:'" + (SUCCEEDED(expected) ? text.Str() : std::string()));
  }
  ZelPLMID_Any physicalId;
  if (SUCCEEDED(plmid.GetPhysicalId(physicalId))) {
    std::string digits;
    ZelPLMBasePhysicalIdText::AppendCanonical(physicalId, digits);
    EXPECT_EQ(digits, physicalId.ToString().Str());
  }
}

INSTANTIATE_TEST_SUITE_P(Ids, PhysicalIdWriterTest, ::testing::ValuesIn(kIds),
                         [](const ::testing::TestParamInfo<IdCase>& param) {
                           std::string name;
                           for (const char c : std::string_view(param.param.label))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// The escape rule, one character at a time.
std::string EscapedOneByOne(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    const std::string_view three = bytes.substr(i, 3);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\'') {
      out += "\\'";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\0') {
      out += "\\u0000";
    } else if (three == "\xE2\x80\xA8" || three == "\xE2\x80\xA9") {
      out += three == "\xE2\x80\xA8" ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

using namespace std::string_literals;

const std::string kAwkward[] = {
    "",
    "plain text with nothing to escape",
    "'",
    "''''",
    "\\\\\"\"",
    "'leading and trailing'",
    "a'b\"c\\d\ne\rf\tg",
    "nul\0inside"s,
    "\0"s,
    "ends in a lone lead \xE2",
    "lead and one more \xE2\x80",
    "\xE2\x80\xA8\xE2\x80\xA9",
    "other E2 characters: \xE2\x82\xAC \xE2\x80\x94 \xE2\x80\xAA",
    "caf\xC3\xA9 \xF0\x9F\x99\x82 'quoted' \xE2\x80\xA8 end\\",
    // Longer than one buffer of escapes.
    std::string(300, '\''),
    [] {
      std::string text;
      for (int i = 0; i < 200; ++i) text += "ab'\xE2\x80\xA8\\";
      return text;
    }(),
};

class EscapeWriterTest : public ::testing::TestWithParam<std::string> {};

// Appended after text already there, and as the copy EscapeForJavaScript makes.
TEST_P(EscapeWriterTest, WritesWhatTheRuleGives) {
  const std::string& text = GetParam();
  std::string out = "name:'";
  ZelPLMBasePageTextCodecs::AppendEscapedForJavaScript(out, text);
  EXPECT_EQ(out, "name:'" + EscapedOneByOne(text));
  const ZelUnicodeString asText(std::string_view{text});
  if (asText.Str() == text) {  // valid UTF-8: a text keeps its bytes
    EXPECT_EQ(ZelPLMBasePageTextCodecs::EscapeForJavaScript(asText).Str(), EscapedOneByOne(text));
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, EscapeWriterTest, ::testing::ValuesIn(kAwkward));

}  // namespace
