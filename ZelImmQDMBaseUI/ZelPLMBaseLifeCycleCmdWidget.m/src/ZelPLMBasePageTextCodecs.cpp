// The texts exchanged with the panel's page (ZelPLMBasePageTextCodecs.h): the escapes for URL
// parameters and JavaScript literals, and the decoding of what the page posts.
#include "ZelPLMBasePageTextCodecs.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "ZelPLMBasePageMessageLimits.h"

namespace {

// One pass gives what replacing the escapes one sequence after the other gives: no two of
// them can overlap and no decoded character is part of an escape, so each character is
// decoded at most once.
char PageEscapeCharacter(char high, char low) {
  switch (high) {
    case '2':
      return low == 'F' ? '/' : low == 'C' ? ',' : low == '2' ? '"' : '\0';
    case '3':
      return low == 'A' ? ':' : '\0';
    case '5':
      return low == 'B' ? '[' : low == 'D' ? ']' : '\0';
    case '7':
      return low == 'B' ? '{' : low == 'D' ? '}' : '\0';
    default:
      return '\0';
  }
}

bool IsUrlUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The bytes that may need an escape: the rest are copied as they stand, a run at a time.
constexpr bool MayNeedEscape(unsigned char c) {
  return c == '\\' || c == '"' || c == '\'' || c == '\n' || c == '\r' || c == '\t' || c == '\0' || c == 0xE2;
}

// The same as a table, one load per byte in the scan for the first escape.
constexpr auto kMayNeedEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = MayNeedEscape(static_cast<unsigned char>(c));
  return table;
}();

// What each byte becomes inside a literal: itself or its escape. The line and paragraph
// separators (E2 80 A8 / E2 80 A9) are three bytes and are handled apart.
struct EscapedByte {
  char text[7];
  std::uint8_t length;
};
constexpr auto kEscapedBytes = [] {
  std::array<EscapedByte, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = {{static_cast<char>(c)}, 1};
  const auto set = [&table](unsigned char c, std::string_view with) {
    EscapedByte& entry = table[c];
    for (std::size_t i = 0; i < with.size(); ++i) entry.text[i] = with[i];
    entry.length = static_cast<std::uint8_t>(with.size());
  };
  set('\\', "\\\\");
  set('"', "\\\"");
  set('\'', "\\'");
  set('\n', "\\n");
  set('\r', "\\r");
  set('\t', "\\t");
  set('\0', "\\u0000");
  return table;
}();
static_assert(sizeof(EscapedByte) == 8);

}  // namespace

void ZelPLMBasePageTextCodecs::DecodePageEscapes(std::string& text) {
  std::size_t out = text.find('%');
  if (out == std::string::npos) return;
  char* bytes = text.data();
  const std::size_t size = text.size();
  std::size_t in = out;
  while (in < size) {
    if (bytes[in] == '%' && in + 2 < size) {
      if (const char decoded = PageEscapeCharacter(bytes[in + 1], bytes[in + 2])) {
        bytes[out++] = decoded;
        in += 3;
        continue;
      }
    }
    // Copy up to the next percent sign in one move.
    const void* next = std::memchr(bytes + in + 1, '%', size - in - 1);
    const std::size_t end = next ? static_cast<std::size_t>(static_cast<const char*>(next) - bytes) : size;
    std::memmove(bytes + out, bytes + in, end - in);
    out += end - in;
    in = end;
  }
  text.resize(out);
}

void ZelPLMBasePageTextCodecs::SplitMessage(const ZelUnicodeString& text, ZelUnicodeString& name,
                                            ZelUnicodeString& payload) {
  SplitMessage(text.Utf8(), name, payload);
}

void ZelPLMBasePageTextCodecs::SplitMessage(std::string_view bytes, ZelUnicodeString& name,
                                            ZelUnicodeString& payload) {
  // Works on the UTF-8 bytes: "=" is ASCII, so the first "=" byte is the first "=" character.
  // The escapes decode to ASCII characters and replace ASCII ones, so decoding before the
  // bytes are made a text gives the text that decoding after would give.
  const std::size_t equal = bytes.find('=');
  std::string_view rest = bytes;
  if (equal == std::string_view::npos) {
    name = ZelUnicodeString();
  } else {
    name = ZelUnicodeString(bytes.substr(0, equal));
    rest = bytes.substr(equal + 1);
  }
  // The payload is decoded straight into its own buffer, with room after it for the JSON
  // reader to parse it where it is.
  std::string decoded;
  decoded.reserve(rest.size() + kPayloadSpareBytes);
  AppendDecodedPageEscapes(decoded, rest);
  payload = ZelUnicodeString::Adopt(std::move(decoded));
}

std::string_view ZelPLMBasePageTextCodecs::SplitMessageInPlace(std::string_view bytes, ZelUnicodeString& name,
                                                               ZelUnicodeString& decoded) {
  const std::size_t equal = bytes.find('=');
  const std::string_view rest = equal == std::string_view::npos ? bytes : bytes.substr(equal + 1);
  if (rest.find('%') == std::string_view::npos && ZelUnicodeString::IsValidUtf8(rest)) {
    name = equal == std::string_view::npos ? ZelUnicodeString() : ZelUnicodeString(bytes.substr(0, equal));
    return rest;
  }
  SplitMessage(bytes, name, decoded);
  return decoded.Utf8();
}

void ZelPLMBasePageTextCodecs::AppendDecodedPageEscapes(std::string& out, std::string_view text) {
  std::size_t in = 0;
  while (in < text.size()) {
    const void* next = std::memchr(text.data() + in, '%', text.size() - in);
    const std::size_t end = next ? static_cast<std::size_t>(static_cast<const char*>(next) - text.data()) : text.size();
    out.append(text.data() + in, end - in);
    in = end;
    if (in == text.size()) break;
    if (in + 2 < text.size()) {
      if (const char decoded = PageEscapeCharacter(text[in + 1], text[in + 2])) {
        out.push_back(decoded);
        in += 3;
        continue;
      }
    }
    out.push_back('%');
    ++in;
  }
}

void ZelPLMBasePageTextCodecs::EscapeForUrl(ZelUnicodeString& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string_view bytes = text.Utf8();
  std::string out;
  // Room for an escape in every other byte; a size that would not fit is left to grow.
  std::size_t room = bytes.size();
  if (ZelPLMBasePageMessageLimits::AddSize(room, bytes.size() / 2)) out.reserve(room);
  for (unsigned char c : bytes) {
    if (IsUrlUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  text = ZelUnicodeString(std::string_view(out));
}

ZelUnicodeString ZelPLMBasePageTextCodecs::EscapedForUrl(const ZelUnicodeString& text) {
  ZelUnicodeString copy = text;
  EscapeForUrl(copy);
  return copy;
}

void ZelPLMBasePageTextCodecs::AppendEscapedForJavaScript(std::string& out, std::string_view bytes) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  // Most names and values have nothing to escape: one append.
  std::size_t i = 0;
  while (i < size && !kMayNeedEscape[static_cast<unsigned char>(data[i])]) ++i;
  out.append(data, i);
  if (i == size) return;
  // The rest goes through a buffer on the stack, each byte as its table entry (eight bytes
  // copied, its length kept), appended a buffer at a time.
  char buffer[512];
  std::size_t used = 0;
  for (; i < size; ++i) {
    if (used > sizeof buffer - sizeof(EscapedByte)) {
      out.append(buffer, used);
      used = 0;
    }
    const unsigned char c = static_cast<unsigned char>(data[i]);
    // U+2028 and U+2029 end a line inside an ES5 string literal.
    if (c == 0xE2 && i + 2 < size && static_cast<unsigned char>(data[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(data[i + 2]) == 0xA8 || static_cast<unsigned char>(data[i + 2]) == 0xA9)) {
      std::memcpy(buffer + used, static_cast<unsigned char>(data[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029", 6);
      used += 6;
      i += 2;
      continue;
    }
    const EscapedByte& escaped = kEscapedBytes[c];
    std::memcpy(buffer + used, &escaped, sizeof escaped);
    used += escaped.length;
  }
  out.append(buffer, used);
}

ZelUnicodeString ZelPLMBasePageTextCodecs::EscapeForJavaScript(const ZelUnicodeString& text) {
  const std::string_view bytes = text.Utf8();
  std::string out;
  std::size_t room = bytes.size();
  if (ZelPLMBasePageMessageLimits::AddSize(room, 8)) out.reserve(room);
  AppendEscapedForJavaScript(out, bytes);
  return ZelUnicodeString::Adopt(std::move(out));
}
