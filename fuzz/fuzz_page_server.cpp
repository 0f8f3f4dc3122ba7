// Route files and HAR files from outside: any text is taken or refused with its place, never a
// crash; the first byte chooses which reader reads the rest ("H": the HAR reader).
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ZelPageServer.h"
#include "ZelPlatformReset.h"

namespace {

// Every refusal names its origin and a place within the text: "fuzz:LINE:COLUMN: ".
void CheckPlace(const std::string& error, std::size_t size) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const HRESULT status = data[0] == 'H' ? ZelPageServer::LoadHarText(text, error, "fuzz")
                                     : ZelPageServer::SetRoutes(text, error, "fuzz");
  if (FAILED(status)) CheckPlace(error, text.size());
  ZelResetPlatform();
  return 0;
}
