/*
 * Checks ZelUnicodeString, which gives its text as UTF-8 but counts, searches and cuts in UTF-16
 * units, and ZelString, which works on bytes. A hand-written encoder supplies the expected bytes
 * for the round trips, and tables of edge cases drive the rest, one trace scope or message naming
 * the failing row. Search and cutting rows run on both classes when the text is ASCII, because
 * only there do byte and unit positions agree. Broken input is expected to turn into U+FFFD rather
 * than to be refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "ZelString.h"
#include "ZelUnicodeString.h"

namespace {

// U+D800 to U+DFFF are halves of UTF-16 pairs and have no valid UTF-8 form, so the round trip must
// leave them out.
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Encodes by hand so that the expected bytes do not come from the class being tested. The lead
// byte takes the top bits and every following byte six more: U+20AC gives 0xE0|0x2, 0x80|0x02,
// 0x80|0x2C, that is E2 82 AC. Surrogates and values above 0x10FFFF are not checked here; callers
// keep them out.
std::string Utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

TEST(UnicodeText, EveryCodePointRoundTripsThroughUtf16And8Bit) {
  std::string utf8;
  std::u16string utf16;
  // Ends at 2160640: 63488 code points below 0x10000 without the surrogates, plus two units for
  // each of the 1048576 above.
  int units = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (IsSurrogate(c)) continue;
    utf8 += Utf8Of(c);
    if (c < 0x10000) {
      utf16 += static_cast<char16_t>(c);
      ++units;
    } else {
      // Taking off 0x10000 leaves 20 bits, ten for each half of the pair. U+1F600 leaves 0xF600,
      // which gives D83D and DE00.
      utf16 += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      utf16 += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      units += 2;
    }
  }
  // The view carries the length, which matters because the text starts with U+0000 and a plain
  // char pointer would end there. The braces keep the line from being read as a function
  // declaration.
  const ZelUnicodeString fromUtf8(std::string_view{utf8});
  EXPECT_EQ(fromUtf8.Utf8(), utf8);
  EXPECT_EQ(fromUtf8.GetLengthInChar(), units);
  EXPECT_FALSE(fromUtf8.IsAscii());
  EXPECT_TRUE(fromUtf8.ToUTF16() == utf16);
  EXPECT_EQ(ZelUnicodeString::FromUTF16(utf16), fromUtf8);
  ZelString eightBit;
  fromUtf8.ConvertToChar(eightBit);
  EXPECT_EQ(ZelUnicodeString(eightBit), fromUtf8);
  // Each code point on its own, at the edges of every encoding length.
  for (char32_t c : {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFFu,
                     0x10000u, 0x10FFFFu}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    const ZelUnicodeString one = ZelUnicodeString::FromCodePoint(c);
    EXPECT_EQ(one.Utf8(), Utf8Of(c));
    EXPECT_EQ(one.GetLengthInChar(), c < 0x10000 ? 1 : 2);
  }
}

// A null expected leaves the exact bytes open, and a length of -1 leaves the number of units open;
// the general checks in the loop still apply to such rows.
struct MalformedCase {
  const char* name;
  std::string bytes;
  const char* expected;
  int length;
};

TEST(UnicodeText, MalformedInputBecomesReplacementCharacters) {
  const char* R = "\xEF\xBF\xBD";
  // A cut-off sequence gives one U+FFFD, not one per byte: E2 82 followed by b has length 2.
  // Literals are split before a letter such as b because it would otherwise be read as part of the
  // hex escape.
  const MalformedCase cases[] = {
      {"truncated at end", "a\xC3", "a\xEF\xBF\xBD", 2},
      {"truncated in middle", "\xE2\x82" "b", "\xEF\xBF\xBD" "b", 2},
      {"lone continuation", "\x80z", "\xEF\xBF\xBDz", 2},
      {"invalid byte", "x\xFFy", "x\xEF\xBF\xBDy", 3},
      {"overlong slash", "\xC0\xAF", nullptr, -1},
      {"encoded surrogate", "\xED\xA0\x80", nullptr, -1},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", nullptr, -1},
      {"embedded NUL kept", std::string("a\0b", 3), nullptr, 3},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ZelUnicodeString text(std::string_view{c.bytes});
    const std::string_view bytes = text.Utf8();
    if (c.expected) {
      EXPECT_EQ(bytes, c.expected);
    }
    // Both sides are flags that must differ: a malformed row has to change, the row with the NUL
    // has to stay as it is. The row's name is the key here and below, so renaming it means
    // changing these tests too.
    EXPECT_NE(c.bytes == std::string(bytes), std::string(c.name) != "embedded NUL kept");
    if (c.length >= 0) {
      EXPECT_EQ(text.GetLengthInChar(), c.length);
    }
    // Whatever came in, what is held is valid UTF-8 made of whole characters and U+FFFD.
    EXPECT_EQ(ZelUnicodeString::FromUTF16(text.ToUTF16()), text);
    if (std::string(c.name) != "embedded NUL kept") {
      EXPECT_NE(bytes.find(R), std::string_view::npos);
    }
  }
  // A low half alone, two high halves and a pair in the wrong order are all unpaired. Each such
  // unit becomes one U+FFFD, itself one unit, so the length stays that of the input.
  const std::u16string lone[] = {u"\xD800", u"a\xDC00", u"\xDBFF\xDBFF", u"\xDC00\xD800"};
  for (const std::u16string& units : lone) {
    const ZelUnicodeString text = ZelUnicodeString::FromUTF16(units);
    EXPECT_NE(text.Utf8().find(R), std::string_view::npos);
    EXPECT_EQ(text.GetLengthInChar(), static_cast<int>(units.size()));
  }
}

// start and found are UTF-16 unit positions counted from 0. -1 means not found, and is also the
// answer for a start below 0 or past the end.
struct SearchCase {
  const char* text;
  const char* sub;
  int start;
  int found;
};

// In the mixed text the accented letter is unit 0, a is 1, the emoji 2 and 3, and b is 4, although
// b is byte 7. Empty text is found at the start position itself, even at the very end.
TEST(UnicodeText, SearchSubStringAtTheEdges) {
  // "é" is one unit, the emoji two.
  const SearchCase cases[] = {
      {"abcabc", "abc", 0, 0},  {"abcabc", "abc", 1, 3},   {"abcabc", "c", 5, 5},
      {"abcabc", "x", 0, -1},   {"abcabc", "abc", 4, -1},  {"abcabc", "", 6, 6},
      {"abcabc", "a", -1, -1},  {"abcabc", "a", 7, -1},    {"", "", 0, 0},
      {"", "a", 0, -1},
      {"\xC3\xA9" "a\xF0\x9F\x98\x80" "b", "b", 0, 4},
      {"\xC3\xA9" "a\xF0\x9F\x98\x80" "b", "\xF0\x9F\x98\x80", 1, 2},
      {"\xC3\xA9" "a\xF0\x9F\x98\x80" "b", "\xC3\xA9", 1, -1},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.sub + " @" + std::to_string(c.start));
    EXPECT_EQ(ZelUnicodeString(c.text).SearchSubString(c.sub, c.start), c.found);
    if (ZelUnicodeString(c.text).IsAscii()) {
      EXPECT_EQ(ZelString(c.text).SearchSubString(c.sub, c.start), c.found);
    }
  }
}

// start and length count UTF-16 units. A length past the end is cut off there, while a start
// outside the text or a length below 1 gives the empty text.
struct SubStringCase {
  const char* text;
  int start;
  int length;
  const char* expected;
};

// A cut through a pair leaves U+FFFD for the half. Units 1 and 2 of two emoji in a row are the end
// of one and the beginning of the next, so they give two U+FFFD.
TEST(UnicodeText, SubStringAtTheEdges) {
  const SubStringCase cases[] = {
      {"abcdef", 0, 1, "a"},     {"abcdef", 5, 1, "f"},   {"abcdef", 0, 6, "abcdef"},
      {"abcdef", 4, 10, "ef"},   {"abcdef", 6, 1, ""},    {"abcdef", -1, 2, ""},
      {"abcdef", 2, 0, ""},      {"abcdef", 2, -1, ""},   {"", 0, 1, ""},
      {"\xC3\xA9" "a\xF0\x9F\x98\x80" "b", 0, 1, "\xC3\xA9"},
      {"\xC3\xA9" "a\xF0\x9F\x98\x80" "b", 2, 2, "\xF0\x9F\x98\x80"},
      {"\xC3\xA9" "a\xF0\x9F\x98\x80" "b", 4, 1, "b"},
      {"\xC3\xA9" "a\xF0\x9F\x98\x80" "b", 3, 2, "\xEF\xBF\xBD" "b"},  // half a pair
      {"\xC3\xA9" "a\xF0\x9F\x98\x80" "b", 1, 2, "a\xEF\xBF\xBD"},
      {"\xC3\xA9" "a\xF0\x9F\x98\x80" "b", 3, 1, "\xEF\xBF\xBD"},
      {"\xC3\xA9" "a\xF0\x9F\x98\x80" "b", 2, 1, "\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x81", 1, 2, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x81", 1, 3, "\xEF\xBF\xBD\xF0\x9F\x98\x81"},
      {"\xE2\x82\xAC" "xyz", 1, 100, "xyz"},
  };
  for (const SubStringCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.start) + "+" + std::to_string(c.length));
    EXPECT_EQ(ZelUnicodeString(c.text).SubString(c.start, c.length), c.expected);
    if (ZelUnicodeString(c.text).IsAscii()) {
      EXPECT_EQ(ZelString(c.text).SubString(c.start, c.length), c.expected);
    }
  }
}

// The text has 8 units, so the loops compare all 36 non-empty pieces with the same cut made on the
// UTF-16 text, including those that split a pair.
TEST(UnicodeText, SubStringAgreesWithUtf16EverywhereInAMixedText) {
  const ZelUnicodeString text("a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC\xF0\x9F\x98\x81z");
  const std::u16string units = text.ToUTF16();
  const int n = text.GetLengthInChar();
  // Stops here on a mismatch, since substr throws for a start beyond the end of units.
  ASSERT_EQ(n, static_cast<int>(units.size()));
  for (int start = 0; start < n; ++start)
    for (int length = 1; start + length <= n; ++length)
      EXPECT_EQ(text.SubString(start, length),
                ZelUnicodeString::FromUTF16(std::u16string_view(units).substr(start, length)))
          << start << "+" << length;
}

// The search goes on behind the inserted text, so "aaa" with a replaced by aa ends at six letters
// and a count of 3. An empty from matches nothing and gives 0.
TEST(UnicodeText, ReplaceAllDoesNotRescanAndKeepsLength) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
    int count;
  } cases[] = {{"a<br>b<br>", "<br>", "\n", "a\nb\n", 2},
               {"aaa", "a", "aa", "aaaaaa", 3},
               {"abc", "", "x", "abc", 0},
               {"x\xC3\xA9x", "x", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80\xC3\xA9\xF0\x9F\x98\x80", 2}};
  for (const Case& c : cases) {
    ZelUnicodeString text(c.text);
    EXPECT_EQ(text.ReplaceAll(c.from, c.to), c.count);
    EXPECT_EQ(text, c.expected);
    // The length has to follow the new text: the last row grows from 3 units to 5.
    EXPECT_EQ(text.GetLengthInChar(), ZelUnicodeString(c.expected).GetLengthInChar());
    ZelString bytes(c.text);
    EXPECT_EQ(bytes.ReplaceAll(c.from, c.to), c.count);
    EXPECT_EQ(bytes, c.expected);
  }
}

TEST(UnicodeText, ConcatenationAndComparison) {
  ZelUnicodeString a("ab");
  a += ZelUnicodeString("\xC3\xA9");
  a += "c";
  EXPECT_EQ(a, "ab\xC3\xA9" "c");
  EXPECT_EQ(a.GetLengthInChar(), 4);
  EXPECT_FALSE(a.IsAscii());
  EXPECT_LT(ZelUnicodeString("a"), ZelUnicodeString("b"));
  // The order is that of code points. By UTF-16 units U+10000 would come first, as its leading
  // D800 is below FFFD.
  EXPECT_LT(ZelUnicodeString("\xEF\xBF\xBD"), ZelUnicodeString("\xF0\x90\x80\x80"));
  // A null pointer counts as empty text; the cast selects the char pointer constructor.
  EXPECT_EQ(ZelUnicodeString(static_cast<const char*>(nullptr)), "");
}

}  // namespace
