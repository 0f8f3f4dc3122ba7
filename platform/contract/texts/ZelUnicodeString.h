// ZelUnicodeString: Unicode text. Positions and lengths count UTF-16 code units, as the
// host's do. The text is stored as valid UTF-8 together with a flag telling whether it is
// plain ASCII: a page's bytes are kept as they arrive, and in the common ASCII case a
// position is a byte offset, so nothing is converted back and forth.
// Malformed UTF-8 and lone surrogates become U+FFFD when a text is built; never a crash.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ZelPlatformApi.h"
#include "ZelString.h"

class ZEL_PLATFORM_API ZelUnicodeString {
 public:
  ZelUnicodeString() = default;
  // From UTF-8 (8-bit) text.
  ZelUnicodeString(const char* utf8);
  ZelUnicodeString(const char* utf8, std::size_t length);
  explicit ZelUnicodeString(std::string_view utf8);
  explicit ZelUnicodeString(const ZelString& text);
  // From UTF-8 bytes, keeping their buffer (no copy when they are valid UTF-8).
  static ZelUnicodeString Adopt(std::string&& utf8);
  // From UTF-16 code units.
  static ZelUnicodeString FromUTF16(std::u16string_view units);
  static ZelUnicodeString FromCodePoint(char32_t codePoint);

  void BuildFromChar(const char* utf8) { *this = ZelUnicodeString(utf8); }

  int GetLengthInChar() const { return _Length; }
  bool IsEmpty() const { return _Utf8.empty(); }
  bool IsAscii() const { return _Ascii; }

  // UTF-8 bytes of the text.
  std::string_view Utf8() const { return _Utf8; }
  const std::string& Str() const { return _Utf8; }
  const char* ConvertToChar() const { return _Utf8.c_str(); }
  void ConvertToChar(ZelString& out) const { out = ZelString(std::string_view(_Utf8)); }
  // Large texts (a page's message) keep a few spare bytes after their end, so that the JSON
  // reader can parse them where they are instead of copying them first.
  ZelString ToZelString() const;
  std::u16string ToUTF16() const;

  // Position of the first occurrence of `sub` at or after `start`, or -1 (an empty `sub`
  // is found at `start` when start is within the text).
  int SearchSubString(const ZelUnicodeString& sub, int start = 0) const;
  // `length` code units from `start`, clamped to the text; a negative length or a start
  // outside the text gives the empty text. A surrogate pair cut in half leaves U+FFFD.
  ZelUnicodeString SubString(int start, int length) const;
  // Replaces every occurrence of `from` (not empty), left to right, without rescanning the
  // replacement; answers how many were replaced.
  int ReplaceAll(const ZelUnicodeString& from, const ZelUnicodeString& to);

  ZelUnicodeString& Append(const ZelUnicodeString& other);
  ZelUnicodeString& Append(std::string_view utf8);
  ZelUnicodeString& operator+=(const ZelUnicodeString& other) { return Append(other); }
  ZelUnicodeString& operator+=(const char* utf8) { return Append(ZelUnicodeString(utf8)); }
  friend ZelUnicodeString operator+(ZelUnicodeString a, const ZelUnicodeString& b) { return a += b; }
  friend ZelUnicodeString operator+(ZelUnicodeString a, const char* b) { return a += b; }

  void Reserve(std::size_t bytes) { _Utf8.reserve(bytes); }
  // Replaces the text by `utf8` (invalid sequences replaced by U+FFFD), in the text's own
  // buffer when it is large enough.
  void Assign(std::string_view utf8);
  // Whether `bytes` is valid UTF-8 as it stands.
  static bool IsValidUtf8(std::string_view bytes);
  void Clear() { *this = ZelUnicodeString(); }

  friend bool operator==(const ZelUnicodeString& a, const ZelUnicodeString& b) { return a._Utf8 == b._Utf8; }
  friend bool operator==(const ZelUnicodeString& a, const char* b) { return a._Utf8 == (b ? b : ""); }
  // Ordered by UTF-8 bytes, which is code-point order.
  friend auto operator<=>(const ZelUnicodeString& a, const ZelUnicodeString& b) { return a._Utf8 <=> b._Utf8; }

 private:
  std::size_t ByteOffset(int position) const;

  std::string _Utf8;
  int _Length = 0;
  bool _Ascii = true;
};

template <>
struct std::hash<ZelUnicodeString> {
  std::size_t operator()(const ZelUnicodeString& s) const noexcept {
    return std::hash<std::string_view>()(s.Utf8());
  }
};
