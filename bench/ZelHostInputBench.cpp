// The simulator's inputs: reading a scenario whose step names N objects, and loading a session
// file of N objects, for N = 10,000 and 100,000. Both should take time in proportion to their
// size; the report compares the two sizes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "ZelHostScenario.h"
#include "ZelPLMWorld.h"
#include "ZelPlatformReset.h"

namespace {

// A scenario whose one step sets a current selection of N objects, one name a line (the world
// file is named, not read: reading a scenario checks its steps, not the world's names).
std::string ScenarioText(int count) {
  std::string text = "{\n  \"description\": \"a selection of many objects\",\n  \"world\": \"world.json\",\n";
  text += "  \"steps\": [\n    { \"do\": \"cso\", \"objects\": [\n";
  for (int i = 1; i <= count; ++i) text += "      \"Part" + std::to_string(i) + (i < count ? "\",\n" : "\"\n");
  text += "    ] }\n  ]\n}\n";
  return text;
}

void BM_ZelHost_ReadScenario(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string text = ScenarioText(count);
  for (auto _ : state) {
    ZelHostScenario scenario;
    ZelHostScenarioError error;
    if (!ZelHostReadScenario(text, "bench.json", ".", scenario, error)) {
      state.SkipWithError(("scenario refused: " + error.Text()).c_str());
      break;
    }
    benchmark::DoNotOptimize(scenario.steps.size());
  }
  state.counters["per_object"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZelHost_ReadScenario)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ZelHost_LoadSessionFile(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zelbench-world-" + std::to_string(count) + ".json")).string();
  {
    std::ofstream file(path, std::ios::binary);
    file << zelbench::WorldJson({.count = count});
  }
  for (auto _ : state) {
    std::string error;
    if (FAILED(ZelPLMWorld::LoadFile(path, error))) {
      state.SkipWithError(("session file refused: " + error).c_str());
      break;
    }
  }
  // One more load, counted: the blocks it allocates per object.
  const zelbench::MemoryUse use = zelbench::MeasureMemory([&] {
    std::string error;
    (void)ZelPLMWorld::LoadFile(path, error);
  });
  state.counters["allocs_per_object"] = use.allocations / count;
  state.counters["allocations"] = use.allocations;
  std::remove(path.c_str());
  ZelResetPlatform();
  state.counters["per_object"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ZelHost_LoadSessionFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
