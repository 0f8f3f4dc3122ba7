// Where something is in a JSON text, for the messages of the readers that refuse a file with
// "<origin>:<line>:<column>: <member path>: <problem>" (the session file, the page server's
// routes and HAR files). Private to the stand-in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <simdjson.h>

namespace zeljson {

// "line:column" of a byte offset: lines from 1, columns from 1 in characters (UTF-8 lead
// bytes), whatever came before on the line.
std::string PlaceOf(std::string_view text, std::size_t offset);

// Where the member path of a problem ("objects[1].kind", "(top level)") is in the text: the
// start of its value, or of its name when `atName` (the `occurrence`-th member of that name,
// from 0). The text is known to be valid JSON. npos when the path leads nowhere.
class PathFinder {
 public:
  explicit PathFinder(std::string_view text) : _Padded(text.data(), text.size()) {}
  std::size_t Find(std::string_view path, bool atName, int occurrence);

 private:
  std::size_t OffsetOf(const char* at) const { return static_cast<std::size_t>(at - _Padded.data()); }
  std::size_t Walk(simdjson::ondemand::value value, std::string_view rest, bool atName, int occurrence);

  simdjson::padded_string _Padded;
  simdjson::ondemand::parser _Parser;
};

// Where a text that does not parse goes wrong: an invalid byte, a control character or an
// unclosed string found by a scan, anything else where the reader stops.
std::size_t SyntaxErrorOffset(std::string_view text);

// "<origin>:<line>:<column>: <path>: <problem>", placed at the path's value (or at its name).
std::string Problem(std::string_view origin, std::string_view text, std::string_view path, std::string_view problem,
                    bool atName = false, int occurrence = 0);

// The candidate nearest to `name` by edit distance, when near enough to be a slip of the
// keyboard; empty otherwise.
std::string ClosestName(std::string_view name, std::initializer_list<std::string_view> candidates);

}  // namespace zeljson
