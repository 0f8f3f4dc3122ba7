// Session files from outside: any text is loaded as a world or refused with a message,
// never a crash.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ZelPLMWorld.h"
#include "ZelPlatformReset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (SUCCEEDED(ZelPLMWorld::LoadText(text, error, "fuzz"))) {
    (void)ZelPLMWorld::GetServerBaseUrl();
  } else {
    // Every refusal names its origin and a place within the text: "fuzz:LINE:COLUMN: ".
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
  ZelResetPlatform();
  return 0;
}
