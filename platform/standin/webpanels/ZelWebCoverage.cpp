// The measured line coverage of the pages' scripts (ZelWebCoverage.h), kept for the process.
#include "ZelWebCoverage.h"

#include "ZelWebCoverageStore.h"

namespace {

struct Store {
  bool on = false;
  // Maps a script file to its line numbers and their summed counts; reporting a file creates its
  // entry even when the reported line map is empty.
  std::map<std::string, std::map<int, std::int64_t>> files;
};

Store& TheStore() {
  static Store store;
  return store;
}

}  // namespace

void ZelWebSetCoverage(bool on) { TheStore().on = on; }
bool ZelWebIsCoverageOn() { return TheStore().on; }

void ZelWebAddCoverage(const std::string& file, const std::map<int, std::int64_t>& lines) {
  auto& kept = TheStore().files[file];
  for (const auto& [line, count] : lines) kept[line] += count;
}

std::vector<ZelWebScriptCoverage> ZelWebTakeCoverage() {
  std::vector<ZelWebScriptCoverage> taken;
  // Moves each line map out; the clear afterwards makes the next measurement start from zero,
  // while the on flag keeps its value.
  for (auto& [file, lines] : TheStore().files) taken.push_back({file, std::move(lines)});
  TheStore().files.clear();
  return taken;
}
