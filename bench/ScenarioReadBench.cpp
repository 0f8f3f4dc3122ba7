// Reading a scenario with zelhost's reader: a scenario whose inline world lists N objects,
// read (parsed, every value placed, every member checked) from its text. The time per object
// must stay flat from 10,000 to 100,000 objects: the reader is linear in the text.
#ifdef ZEL_BENCH_HOST
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSupport.h"
#include "ZelHostScenario.h"

namespace {

std::string ScenarioWithObjects(int count) {
  std::string text = "{\n  \"description\": \"a large world\",\n  \"world\": {\n    \"objects\": [\n";
  for (int i = 1; i <= count; ++i) {
    const std::string id = zelbench::PartId(i);
    text += "      {\"name\": \"Part" + std::to_string(i) + "\", \"id\": \"" + id + "\", \"alias\": \"Part " +
            std::to_string(i) + "\", \"kind\": \"reference\",\n       \"attributes\": {\"current\": \"IN_WORK\", \"cestamp\": \"CE." +
            std::to_string(i) + "\"}, \"operations\": [1, 2, 5, 10]}" + (i < count ? ",\n" : "\n");
  }
  text += "    ]\n  },\n  \"steps\": [ { \"do\": \"note\", \"text\": \"read\" } ]\n}\n";
  return text;
}

void BM_ScenarioRead(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string text = ScenarioWithObjects(count);
  for (auto _ : state) {
    ZelHostScenario scenario;
    ZelHostScenarioError error;
    if (!ZelHostReadScenario(text, "large.json", ".", scenario, error)) {
      state.SkipWithError(error.Text().c_str());
      return;
    }
    benchmark::DoNotOptimize(scenario.root.members.size());
  }
  state.counters["per_object"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                                                    benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ScenarioRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
#endif
