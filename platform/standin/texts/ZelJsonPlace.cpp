// Places in JSON texts (ZelJsonPlace.h).
#include "ZelJsonPlace.h"

#include <algorithm>
#include <charconv>

#include <dtl/dtl.hpp>
#include <utf8.h>

namespace zeljson {

namespace od = simdjson::ondemand;

// "line:column" of a byte offset: lines from 1, columns from 1 in characters (UTF-8 lead
// bytes), whatever came before on the line.
std::string PlaceOf(std::string_view text, std::size_t offset) {
  // An offset past the end gives the place just after the last character.
  offset = std::min(offset, text.size());
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}


std::size_t PathFinder::Find(std::string_view path, bool atName, int occurrence) {
  od::document doc;
  od::value value;
  // On Demand does not hand out a document that is a lone scalar as a value, so that ends in npos
  // too.
  if (_Parser.iterate(_Padded).get(doc) || doc.get_value().get(value)) return std::string_view::npos;
  if (path == "(top level)") path = {};
  return Walk(value, path, atName, occurrence);
}


// Takes one step off the front of the path and recurses into the value it leads to.
// "objects[1].kind" matches the member "objects", goes on with "[1].kind" in the array, then
// ".kind" in the element. The reader only moves forward, so nothing is visited twice.
std::size_t PathFinder::Walk(od::value value, std::string_view rest, bool atName, int occurrence) {
  if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  // The token points into _Padded, which is what lets OffsetOf subtract the start of the buffer.
  if (rest.empty()) return OffsetOf(value.raw_json_token().data());
  if (rest.front() == '[') {
    const std::size_t close = rest.find(']');
    std::size_t index = 0;
    if (close == std::string_view::npos ||
        std::from_chars(rest.data() + 1, rest.data() + close, index).ptr != rest.data() + close)
      return std::string_view::npos;
    od::array items;
    if (value.get_array().get(items)) return std::string_view::npos;
    for (auto item : items) {
      od::value element;
      if (item.get(element)) return std::string_view::npos;
      // Compared before it is lowered: for [1] the first element sees 1 and the second sees 0,
      // which is the match.
      if (index-- == 0) return Walk(element, rest.substr(close + 1), atName, occurrence);
    }
    return std::string_view::npos;
  }
  od::object members;
  if (value.get_object().get(members)) return std::string_view::npos;
  for (auto result : members) {
    od::field field;
    if (std::move(result).get(field)) return std::string_view::npos;
    const char* name = field.key().raw();  // read before the key is unescaped
    std::string_view key;
    if (field.unescaped_key().get(key)) return std::string_view::npos;
    // The whole key is compared with the front of the path, not cut at a dot, so a key that itself
    // contains dots can match.
    if (rest.substr(0, key.size()) != key) continue;
    const std::string_view after = rest.substr(key.size());
    // A key must end where a path step ends: "obj" is a prefix of "objects[1]", but the "e" after
    // it rules it out.
    if (!after.empty() && after.front() != '.' && after.front() != '[') continue;
    if (after.empty() && atName) {
      // Passes over earlier members of the same name: 1 skips the first and takes the second. Too
      // few of them end in npos.
      if (occurrence-- > 0) continue;
      return OffsetOf(name) - 1;  // its opening quote
    }
    // The first member that matches decides; if the rest of the path fails inside it, later
    // duplicates are not tried.
    return Walk(field.value(), after, atName, occurrence);
  }
  return std::string_view::npos;
}

// Where a text that does not parse goes wrong: an invalid byte, a control character or an
// unclosed string found by a scan, anything else where the reader stops.
std::size_t SyntaxErrorOffset(std::string_view text) {
  // Equals the text's size when all of it is valid; the scan stops here, so a string fault before
  // the bad byte is reported first.
  const std::size_t invalid = static_cast<std::size_t>(utf8::find_invalid(text.begin(), text.end()) - text.begin());
  bool inString = false;
  std::size_t opening = 0;
  for (std::size_t i = 0; i < invalid; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!inString) {
      if (c == '"') {
        inString = true;
        opening = i;
      }
    } else if (c == '\\') {
      // Skips the escaped character, so \" does not close the string.
      ++i;
    } else if (c == '"') {
      inString = false;
    } else if (c < 0x20) {
      // A line break inside a string most likely means a missing closing quote, so the string's
      // opening is reported; another control character, such as a tab, is reported itself.
      return c == '\n' || c == '\r' ? opening : i;
    }
  }
  if (invalid < text.size()) return invalid;
  if (inString) return opening;
  // The reader walks the whole document; where it stops is the place.
  simdjson::padded_string padded(text.data(), text.size());
  od::parser parser;
  od::document doc;
  if (parser.iterate(padded).get(doc)) return text.size();
  struct Walker {
    // On Demand checks a value only when it is read, so every scalar is read for its error. The
    // first false ends the whole recursion, leaving the reader where it stopped.
    static bool Value(od::value value) {
      od::json_type type;
      if (value.type().get(type)) return false;
      if (type == od::json_type::object) {
        od::object object;
        if (value.get_object().get(object)) return false;
        for (auto field : object) {
          od::field f;
          if (std::move(field).get(f) || !Value(f.value())) return false;
        }
        return true;
      }
      if (type == od::json_type::array) {
        od::array array;
        if (value.get_array().get(array)) return false;
        for (auto item : array) {
          od::value v;
          if (item.get(v) || !Value(v)) return false;
        }
        return true;
      }
      if (type == od::json_type::string) return !value.get_string().error();
      if (type == od::json_type::number) return !value.get_number().error();
      if (type == od::json_type::boolean) return !value.get_bool().error();
      bool isNull = false;
      return !value.is_null().get(isNull) && isNull;
    }
  };
  od::value top;
  // The result is dropped because only the reader's position matters.
  if (!doc.get_value().get(top)) (void)Walker::Value(top);
  const char* at = nullptr;
  // The reader gives an error instead of a position once it is past the end, which becomes the end
  // of the text.
  if (doc.current_location().get(at)) return text.size();
  return std::min(static_cast<std::size_t>(at - padded.data()), text.size());
}


std::string Problem(std::string_view origin, std::string_view text, std::string_view path, std::string_view problem,
                    bool atName, int occurrence) {
  // Parses a copy of the text on every call. A path that leads nowhere is placed at 1:1.
  const std::size_t offset = PathFinder(text).Find(path, atName, occurrence);
  std::string out(origin);
  out += ':';
  out += PlaceOf(text, offset == std::string_view::npos ? 0 : offset);
  out += ": ";
  out += path.empty() ? std::string_view("(top level)") : path;
  out += ": ";
  out += problem;
  return out;
}

std::string ClosestName(std::string_view name, std::initializer_list<std::string_view> candidates) {
  if (name.size() > 64) return {};
  std::string best;
  // One more than the largest distance accepted, as the test below is strict: 5 letters allow 2,
  // 12 letters allow 4.
  long long bestDistance = static_cast<long long>(std::max<std::size_t>(2, name.size() / 3)) + 1;
  for (std::string_view candidate : candidates) {
    // dtl counts insertions and deletions: a changed letter counts two, as a slip of one key.
    dtl::Diff<char, std::string> diff{std::string(name), std::string(candidate)};
    diff.onOnlyEditDistance();
    diff.compose();
    // Halved and rounded up: one changed letter counts 2 and gives 1, one missing letter counts 1
    // and also gives 1.
    const long long distance = (diff.getEditDistance() + 1) / 2;
    // On a tie the earlier candidate stays, so the order of the list matters.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = std::string(candidate);
    }
  }
  return best;
}

}  // namespace zeljson
