// A stdio stream whose text is kept in memory (open_memstream): what a printer that writes
// to a FILE* wrote, as a string.
#pragma once

#include <cstdio>
#include <string>

class ZelHostMemoryFile {
 public:
  // `open`: false gives no stream (File() is null, Text() empty).
  explicit ZelHostMemoryFile(bool open);
  ~ZelHostMemoryFile();
  ZelHostMemoryFile(const ZelHostMemoryFile&) = delete;
  ZelHostMemoryFile& operator=(const ZelHostMemoryFile&) = delete;

  std::FILE* File() const { return _File; }
  // What was written so far.
  std::string Text();

 private:
  std::FILE* _File = nullptr;
  char* _Buffer = nullptr;
  std::size_t _Size = 0;
};
