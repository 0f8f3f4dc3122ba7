// Route files and HAR files from outside: any text is taken or refused with its place, never a
// crash; the first byte chooses which reader reads the rest ("H": the HAR reader).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzPlace.h"
#include "ZelPageServer.h"
#include "ZelPlatformReset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const HRESULT status = data[0] == 'H' ? ZelPageServer::LoadHarText(text, error, "fuzz")
                                     : ZelPageServer::SetRoutes(text, error, "fuzz");
  if (FAILED(status)) zelfuzz::CheckPlace(error, text.size());
  ZelResetPlatform();
  return 0;
}
