// Session files from outside: any text is loaded as a world or refused with a message,
// never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzPlace.h"
#include "ZelPLMWorld.h"
#include "ZelPlatformReset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (SUCCEEDED(ZelPLMWorld::LoadText(text, error, "fuzz"))) {
    (void)ZelPLMWorld::GetServerBaseUrl();
  } else {
    zelfuzz::CheckPlace(error, size);
  }
  ZelResetPlatform();
  return 0;
}
