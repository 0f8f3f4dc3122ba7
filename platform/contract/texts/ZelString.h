// ZelString: 8-bit text, UTF-8 encoded. Holds exactly the bytes it is given (its length is a
// byte count, embedded NULs included); positions and lengths count bytes.
// ZelUnicodeString (ZelUnicodeString.h) is the Unicode text; converting between the two loses
// nothing, since UTF-8 carries every character.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ZelPlatformApi.h"

class ZEL_PLATFORM_API ZelString {
 public:
  ZelString() = default;
  ZelString(const char* text) : _Text(text ? text : "") {}
  ZelString(const char* bytes, std::size_t length) : _Text(bytes ? std::string(bytes, length) : std::string()) {}
  explicit ZelString(std::string text) : _Text(std::move(text)) {}
  explicit ZelString(std::string_view text) : _Text(text) {}

  int GetLengthInChar() const { return static_cast<int>(_Text.size()); }
  bool IsEmpty() const { return _Text.empty(); }
  const char* CastToCharPtr() const { return _Text.c_str(); }
  const char* c_str() const { return _Text.c_str(); }
  std::string_view View() const { return _Text; }
  const std::string& Str() const { return _Text; }
  std::string& Str() { return _Text; }

  // Position of the first occurrence at or after `start`, or -1.
  int SearchSubString(const ZelString& sub, int start = 0) const;
  // `length` bytes from `start`, clamped to the text; a negative length or a start outside
  // the text gives the empty text.
  ZelString SubString(int start, int length) const;
  // Replaces every occurrence, left to right without rescanning replaced text; answers
  // how many were replaced.
  int ReplaceAll(const ZelString& from, const ZelString& to);

  ZelString& Append(std::string_view text) {
    _Text.append(text);
    return *this;
  }
  ZelString& operator+=(const ZelString& other) { return Append(other._Text); }
  ZelString& operator+=(const char* text) { return Append(text ? text : ""); }
  friend ZelString operator+(ZelString a, const ZelString& b) { return a += b; }
  friend ZelString operator+(ZelString a, const char* b) { return a += b; }

  friend bool operator==(const ZelString& a, const ZelString& b) { return a._Text == b._Text; }
  friend bool operator==(const ZelString& a, const char* b) { return a._Text == (b ? b : ""); }
  friend auto operator<=>(const ZelString& a, const ZelString& b) { return a._Text <=> b._Text; }

 private:
  std::string _Text;
};

template <>
struct std::hash<ZelString> {
  std::size_t operator()(const ZelString& s) const noexcept {
    return std::hash<std::string_view>()(s.View());
  }
};
