// Scenario files from outside, through the simulator's public reader: any text is read as a
// scenario or refused with a message that names the file and a place inside the text, never
// a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ZelHostScenario.h"
#include "ZelPlatformReset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  if (!ZelHostReadScenario(text, "fuzz.json", "/nonexistent/zelfuzz-scenario", scenario, error)) {
    // Every refusal names its file; a place, when given, is inside the text.
    if (error.Text().rfind("fuzz.json", 0) != 0) __builtin_trap();
    if (error.place.line < 0 || error.place.column < 0 ||
        static_cast<std::size_t>(error.place.line) > size + 1)
      __builtin_trap();
  }
  ZelResetPlatform();
  return 0;
}
