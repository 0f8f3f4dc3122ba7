// The stand-in's Unicode texts (ZelUnicodeString.h): UTF-8 storage, UTF-16 positions and the
// conversions, with utfcpp.
#include "ZelUnicodeString.h"

#include <simdjson.h>
#include <utf8.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// The scans below read eight bytes at a time: texts here are page messages of megabytes.
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t Word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

bool AllAscii(std::string_view bytes) {
  std::size_t i = 0;
  std::uint64_t any = 0;
  for (; i + 8 <= bytes.size(); i += 8) any |= Word(bytes.data() + i);
  for (; i < bytes.size(); ++i) any |= static_cast<unsigned char>(bytes[i]);
  return (any & kHighBits) == 0;
}

// UTF-16 length of valid UTF-8: every byte that starts a character counts one unit, and
// four-byte sequences (outside the BMP) count two.
int Utf16Length(std::string_view utf8) {
  std::size_t units = utf8.size();
  std::size_t i = 0;
  for (; i + 8 <= utf8.size(); i += 8) {
    const std::uint64_t w = Word(utf8.data() + i);
    // Bit 7 of a byte set for a continuation byte (10xxxxxx) and for a four-byte lead
    // (11110xxx); the shifts bring bits 6 to 4 of the same byte up to bit 7.
    const std::uint64_t continuation = w & ~(w << 1) & kHighBits;
    const std::uint64_t fourLead = w & (w << 1) & (w << 2) & (w << 3) & kHighBits;
    units -= static_cast<std::size_t>(std::popcount(continuation));
    units += static_cast<std::size_t>(std::popcount(fourLead));
  }
  for (; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) == 0x80) --units;
    if (c >= 0xF0) ++units;
  }
  return static_cast<int>(units);
}

void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  utf8::append(cp, std::back_inserter(out));
}

}  // namespace

ZelUnicodeString::ZelUnicodeString(const char* utf8) { Assign(utf8 ? std::string_view(utf8) : std::string_view()); }

ZelUnicodeString::ZelUnicodeString(const char* utf8, std::size_t length) {
  Assign(utf8 ? std::string_view(utf8, length) : std::string_view());
}

ZelUnicodeString::ZelUnicodeString(std::string_view utf8) { Assign(utf8); }

ZelUnicodeString::ZelUnicodeString(const ZelString& text) { Assign(text.View()); }

// Spare bytes kept after a large text (at least what simdjson reads past the end).
constexpr std::size_t kLargeText = 4096;
constexpr std::size_t kSpareBytes = 64;

ZelString ZelUnicodeString::ToZelString() const {
  if (_Utf8.size() < kLargeText) return ZelString(std::string_view(_Utf8));
  std::string bytes;
  bytes.reserve(_Utf8.size() + kSpareBytes);
  bytes.assign(_Utf8);
  return ZelString(std::move(bytes));
}

bool ZelUnicodeString::IsValidUtf8(std::string_view bytes) {
  return AllAscii(bytes) || simdjson::validate_utf8(bytes.data(), bytes.size());
}

void ZelUnicodeString::Assign(std::string_view utf8) {
  // A view into this text itself is copied first: the text is rewritten below.
  if (!utf8.empty() && utf8.data() >= _Utf8.data() && utf8.data() < _Utf8.data() + _Utf8.size()) {
    const std::string copy(utf8);
    Assign(copy);
    return;
  }
  if (utf8.size() >= kLargeText) _Utf8.reserve(utf8.size() + kSpareBytes);
  if (AllAscii(utf8)) {
    _Utf8.assign(utf8);
    _Ascii = true;
    _Length = static_cast<int>(_Utf8.size());
    return;
  }
  _Utf8.clear();
  if (simdjson::validate_utf8(utf8.data(), utf8.size())) {
    _Utf8.assign(utf8);
  } else {
    _Utf8.reserve(utf8.size() + 8);
    utf8::replace_invalid(utf8.begin(), utf8.end(), std::back_inserter(_Utf8), 0xFFFD);
  }
  _Ascii = false;
  _Length = Utf16Length(_Utf8);
}

ZelUnicodeString ZelUnicodeString::Adopt(std::string&& utf8) {
  ZelUnicodeString text;
  const std::string_view bytes(utf8);
  if (AllAscii(bytes)) {
    text._Ascii = true;
  } else if (simdjson::validate_utf8(bytes.data(), bytes.size())) {
    text._Ascii = false;
  } else {
    text.Assign(bytes);  // invalid sequences replaced, in a copy
    return text;
  }
  text._Utf8 = std::move(utf8);
  if (text._Utf8.size() >= kLargeText && text._Utf8.capacity() - text._Utf8.size() < kSpareBytes)
    text._Utf8.reserve(text._Utf8.size() + kSpareBytes);
  text._Length = text._Ascii ? static_cast<int>(text._Utf8.size()) : Utf16Length(text._Utf8);
  return text;
}

ZelUnicodeString ZelUnicodeString::FromUTF16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    AppendCodePoint(out, u);
  }
  return ZelUnicodeString(std::string_view(out));
}

ZelUnicodeString ZelUnicodeString::FromCodePoint(char32_t codePoint) {
  std::string out;
  AppendCodePoint(out, codePoint);
  return ZelUnicodeString(std::string_view(out));
}

std::u16string ZelUnicodeString::ToUTF16() const {
  std::u16string out;
  out.reserve(_Utf8.size());
  utf8::unchecked::utf8to16(_Utf8.begin(), _Utf8.end(), std::back_inserter(out));
  return out;
}

std::size_t ZelUnicodeString::ByteOffset(int position) const {
  if (_Ascii) return static_cast<std::size_t>(position);
  int units = 0;
  std::size_t i = 0;
  while (i < _Utf8.size() && units < position) {
    const unsigned char c = static_cast<unsigned char>(_Utf8[i]);
    const std::size_t width = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    units += width == 4 ? 2 : 1;
    i += width;
  }
  return i;
}

int ZelUnicodeString::SearchSubString(const ZelUnicodeString& sub, int start) const {
  if (start < 0 || start > _Length) return -1;
  const std::size_t from = ByteOffset(start);
  const std::size_t at = _Utf8.find(sub._Utf8, from);
  if (at == std::string::npos) return -1;
  if (_Ascii) return static_cast<int>(at);
  return start + Utf16Length(std::string_view(_Utf8).substr(from, at - from));
}

ZelUnicodeString ZelUnicodeString::SubString(int start, int length) const {
  if (start < 0 || start >= _Length || length <= 0) return {};
  if (length > _Length - start) length = _Length - start;
  if (_Ascii) return ZelUnicodeString(std::string_view(_Utf8).substr(start, length));
  // One walk over the UTF-8 bytes, no conversion of the whole text: a page's message is cut
  // this way. A position inside a surrogate pair cuts the character: the half that falls
  // inside the range becomes U+FFFD.
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  const int end = start + length;
  auto width = [&](std::size_t at) -> std::size_t {
    const unsigned char c = static_cast<unsigned char>(_Utf8[at]);
    return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  };
  std::string out;
  std::size_t i = 0;
  int units = 0;
  while (units < start) {
    const std::size_t w = width(i);
    const int u = w == 4 ? 2 : 1;
    i += w;
    units += u;
    if (units > start) out.append(kReplacement);  // started on the low half of a pair
  }
  const std::size_t from = i;
  bool cutAtEnd = false;
  while (units < end && i < _Utf8.size()) {
    const std::size_t w = width(i);
    const int u = w == 4 ? 2 : 1;
    if (units + u > end) {  // ends after the high half of a pair
      cutAtEnd = true;
      break;
    }
    i += w;
    units += u;
  }
  out.append(_Utf8, from, i - from);
  if (cutAtEnd) out.append(kReplacement);
  return ZelUnicodeString(std::string_view(out));
}

int ZelUnicodeString::ReplaceAll(const ZelUnicodeString& from, const ZelUnicodeString& to) {
  if (from._Utf8.empty()) return 0;
  std::size_t at = _Utf8.find(from._Utf8);
  if (at == std::string::npos) return 0;
  std::string out;
  out.reserve(_Utf8.size());
  std::size_t done = 0;
  int count = 0;
  while (at != std::string::npos) {
    out.append(_Utf8, done, at - done);
    out.append(to._Utf8);
    done = at + from._Utf8.size();
    ++count;
    at = _Utf8.find(from._Utf8, done);
  }
  out.append(_Utf8, done, std::string::npos);
  _Utf8.swap(out);
  _Ascii = _Ascii && to._Ascii;
  _Length = _Ascii ? static_cast<int>(_Utf8.size()) : Utf16Length(_Utf8);
  return count;
}

ZelUnicodeString& ZelUnicodeString::Append(const ZelUnicodeString& other) {
  _Utf8.append(other._Utf8);
  _Ascii = _Ascii && other._Ascii;
  _Length += other._Length;
  return *this;
}

ZelUnicodeString& ZelUnicodeString::Append(std::string_view utf8) {
  return Append(ZelUnicodeString(utf8));
}
