// The escaper of the report and the JUnit file (ZelHostMarkup.h): UTF-8 decoded with utfcpp,
// each code point written as it is, as a reference, or as a visible escape.
#include "ZelHostMarkup.h"

#include <utf8.h>

#include <cstdint>
#include <cstdio>

namespace {

void Visible(std::string& out, const char* format, unsigned value) {
  char escape[12];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

void Append(std::string& out, std::uint32_t c, const char* start, const char* end, ZelHostMarkupForm form) {
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    case '\'': out += "&#39;"; return;
    case '\n': out += form == ZelHostMarkupForm::Block ? "\n" : "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) {
    Visible(out, "\\x%02X", c);
  } else if ((c >= 0x80 && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF) {
    Visible(out, "\\u%04X", c);
  } else {
    out.append(start, end);
  }
}

}  // namespace

std::string ZelHostMarkup(std::string_view text, ZelHostMarkupForm form) {
  std::string out;
  out.reserve(text.size());
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at < end) {
    // The valid run up to the next invalid byte (a bad lead, a cut or overlong sequence, a
    // surrogate), decoded; then U+FFFD for that byte.
    const char* const invalid = utf8::find_invalid(at, end);
    while (at < invalid) {
      const char* start = at;
      const std::uint32_t c = utf8::unchecked::next(at);
      Append(out, c, start, at, form);
    }
    if (at < end) {
      out += "\xEF\xBF\xBD";
      ++at;
    }
  }
  return out;
}
