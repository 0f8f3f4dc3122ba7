// What a test reads back of a temporary file it handed to the code under test (the output
// and error streams of zelhost, say): the whole text, from its start.
#pragma once

#include <cstdio>
#include <string>

inline std::string ZelTestContents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}
