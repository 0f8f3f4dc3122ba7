// The in-memory stdio stream (ZelHostMemoryFile.h).
#include "ZelHostMemoryFile.h"

#include <cstdlib>

ZelHostMemoryFile::ZelHostMemoryFile(bool open) {
  if (open) _File = open_memstream(&_Buffer, &_Size);
}

ZelHostMemoryFile::~ZelHostMemoryFile() {
  // Closing comes first, as it may still write to the buffer; open_memstream leaves freeing it to
  // the caller.
  if (_File) std::fclose(_File);
  std::free(_Buffer);
}

std::string ZelHostMemoryFile::Text() {
  if (!_File) return {};
  // _Buffer and _Size are current only after a flush.
  std::fflush(_File);
  return std::string(_Buffer ? _Buffer : "", _Size);
}
