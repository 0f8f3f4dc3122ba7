// The expansion of the command line's scenario patterns (ZelHostInputs.h), by glob(3).
#include "ZelHostInputs.h"

#include <glob.h>

// Turns names into inputs in the order given, a pattern's matches taking its place; repeated files
// are kept.
std::vector<ZelHostInput> ZelHostExpandInputs(const std::vector<std::string>& names) {
  std::vector<ZelHostInput> inputs;
  for (const auto& name : names) {
    if (name.find_first_of("*?[") == std::string::npos) {
      inputs.push_back({name, {}});
      continue;
    }
    glob_t found{};
    if (glob(name.c_str(), 0, nullptr, &found) == 0) {
      for (std::size_t i = 0; i < found.gl_pathc; ++i) inputs.push_back({found.gl_pathv[i], {}});
    } else {
      // Every non-zero result of glob ends here, a folder that cannot be read included.
      inputs.push_back({name, "no file matches the pattern"});
    }
    globfree(&found);
  }
  return inputs;
}
