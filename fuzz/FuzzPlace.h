// The readers' refusals of a fuzzer's text: each names its origin and a place within the
// text, "fuzz:LINE:COLUMN: "; anything else stops the fuzzer as a finding.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>

namespace zelfuzz {

// `size`: the bytes of the text read, so that a place beyond its end is a finding too.
inline void CheckPlace(const std::string& error, std::size_t size) {
  if (error.rfind("fuzz:", 0) != 0) __builtin_trap();
  std::size_t line = 0, column = 0;
  const char* end = error.data() + error.size();
  auto [afterLine, lineError] = std::from_chars(error.data() + 5, end, line);
  if (lineError != std::errc() || afterLine == end || *afterLine != ':') __builtin_trap();
  auto [afterColumn, columnError] = std::from_chars(afterLine + 1, end, column);
  if (columnError != std::errc() || end - afterColumn < 2 || afterColumn[0] != ':' || afterColumn[1] != ' ')
    __builtin_trap();
  if (line == 0 || column == 0 || line > size + 1 || column > size + 1) __builtin_trap();
}

}  // namespace zelfuzz
