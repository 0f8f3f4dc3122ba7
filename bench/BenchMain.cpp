// The benchmark program's main: counts every allocation made through operator new, runs the
// benchmarks, then prints each goal with the figure measured in this run, the limit it is
// judged by (measured in the same run where the limit is another benchmark) and the ratio.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "BenchSupport.h"

// ---------------------------------------------------------------------------------------------
// Allocation counter: what the process holds through operator new, and its peak.
// ---------------------------------------------------------------------------------------------
namespace {
std::atomic<std::int64_t> g_Held{0};
std::atomic<std::int64_t> g_Peak{0};

void* Counted(void* pointer) {
  if (!pointer) throw std::bad_alloc();
  const std::int64_t held =
      g_Held.fetch_add(static_cast<std::int64_t>(malloc_usable_size(pointer)), std::memory_order_relaxed) +
      static_cast<std::int64_t>(malloc_usable_size(pointer));
  if (held > g_Peak.load(std::memory_order_relaxed)) g_Peak.store(held, std::memory_order_relaxed);
  return pointer;
}
void Uncounted(void* pointer) {
  if (!pointer) return;
  g_Held.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(pointer)), std::memory_order_relaxed);
  std::free(pointer);
}
void* Aligned(std::size_t size, std::align_val_t alignment) {
  const std::size_t a = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
  void* pointer = nullptr;
  if (posix_memalign(&pointer, a, size ? size : 1) != 0) pointer = nullptr;
  return pointer;
}
}  // namespace

void* operator new(std::size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new[](std::size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* pointer = std::malloc(size ? size : 1);
  return pointer ? Counted(pointer) : nullptr;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  void* pointer = std::malloc(size ? size : 1);
  return pointer ? Counted(pointer) : nullptr;
}
void* operator new(std::size_t size, std::align_val_t alignment) { return Counted(Aligned(size, alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return Counted(Aligned(size, alignment)); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  void* pointer = Aligned(size, alignment);
  return pointer ? Counted(pointer) : nullptr;
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  void* pointer = Aligned(size, alignment);
  return pointer ? Counted(pointer) : nullptr;
}
void operator delete(void* pointer) noexcept { Uncounted(pointer); }
void operator delete[](void* pointer) noexcept { Uncounted(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Uncounted(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Uncounted(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Uncounted(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Uncounted(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { Uncounted(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { Uncounted(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { Uncounted(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { Uncounted(pointer); }
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { Uncounted(pointer); }
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept { Uncounted(pointer); }

namespace zelbench {
std::int64_t AllocatedBytes() { return g_Held.load(); }
std::int64_t PeakAllocatedBytes() { return g_Peak.load(); }
void ResetPeak() { g_Peak.store(g_Held.load()); }
}  // namespace zelbench

// ---------------------------------------------------------------------------------------------
// Report of the goals.
// ---------------------------------------------------------------------------------------------
namespace {

struct Measured {
  double seconds = 0;  // real time per iteration
  std::map<std::string, double> counters;
};

// The console output as usual, keeping every run's time and counters for the goals.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved output reads as plain text.
  KeepingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      Measured& m = _Runs[run.benchmark_name()];
      m.seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      for (const auto& [name, counter] : run.counters) m.counters[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const Measured* Find(const std::string& name) const {
    auto it = _Runs.find(name);
    return it == _Runs.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Measured> _Runs;
};

struct GoalLine {
  std::string goal;
  std::string figure;
  std::string limit;
  double ratio;
  bool met;
};

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}
std::string Time(double seconds) {
  if (seconds < 1e-6) return Format("%.0f ns", seconds * 1e9);
  if (seconds < 1e-3) return Format("%.2f us", seconds * 1e6);
  return Format("%.2f ms", seconds * 1e3);
}

void PrintGoals(const KeepingReporter& r) {
  std::vector<GoalLine> lines;
  std::vector<std::string> notes;
  const auto seconds = [&r](const std::string& name) -> double {
    const Measured* m = r.Find(name);
    return m ? m->seconds : -1;
  };
  const auto counter = [&r](const std::string& name, const std::string& key) -> double {
    const Measured* m = r.Find(name);
    if (!m) return -1;
    auto it = m->counters.find(key);
    return it == m->counters.end() ? -1 : it->second;
  };

  // 1. Intake against the raw simdjson parse and walk.
  const double simd = seconds("BM_Limit_SimdjsonDomParseWalk");
  if (simd > 0) {
    for (const char* kind : {"bytes", "text"}) {
      const double t = seconds(std::string("BM_Intake_RefreshSession/") + kind);
      if (t > 0)
        lines.push_back({std::string("intake 10,000 objects (") + kind + ") <= 2.5 x simdjson", Time(t), Time(simd),
                         t / simd, t / simd <= 2.5});
    }
    const double nl = seconds("BM_Bridge_NlohmannParseWalk");
    if (nl > 0) notes.push_back("nlohmann::json parse+walk: " + Time(nl) + Format(" = %.2f x simdjson", nl / simd));
    const char* parts[][2] = {{"BM_IntakePart_Decode", "decode (split + 8 escapes)"},
                              {"BM_IntakePart_ReadJson", "JSON read (JIStream walk)"},
                              {"BM_IntakePart_PLMIDCompletionCached", "PLMID completion (cached)"},
                              {"BM_IntakePart_SessionRecords", "session updater (start, records, apply)"}};
    for (const auto& part : parts) {
      const double t = seconds(part[0]);
      if (t > 0) notes.push_back(std::string("  breakdown: ") + part[1] + ": " + Time(t) + Format(" = %.2f x simdjson", t / simd));
    }
  }
  for (const char* kind : {"bytes", "text"}) {
    const double t = seconds(std::string("BM_Intake_SmallMessage/") + kind);
    if (t > 0)
      lines.push_back({std::string("200-byte message (") + kind + ") < 5 us", Time(t), "5 us", t / 5e-6, t < 5e-6});
  }
  const double memory = counter("BM_Intake_RefreshSession/bytes", "peak_x_payload");
  if (memory > 0)
    lines.push_back({"payload peak extra memory < 6 x payload", Format("%.2f x", memory), "6 x", memory / 6, memory < 6});

  // Per-item figures over sizes: flat within 1.3 x (largest size against smallest, and the
  // spread max/min).
  const auto flat = [&](const std::string& goal, const std::string& stem, std::vector<int> sizes,
                        const char* key, double budget) {
    std::vector<double> per;
    for (int n : sizes) {
      const double v = counter(stem + "/" + std::to_string(n), key);
      if (v <= 0) return;
      per.push_back(v);
      notes.push_back("  " + stem + "/" + std::to_string(n) + ": " + Time(v) + " per item");
    }
    const double lo = *std::min_element(per.begin(), per.end());
    const double hi = *std::max_element(per.begin(), per.end());
    lines.push_back({goal + ": flat within 1.3 x", Time(per.back()) + " at " + std::to_string(sizes.back()),
                     Time(per.front()) + " at " + std::to_string(sizes.front()), hi / lo, hi / lo <= 1.3});
    if (budget > 0)
      lines.push_back({goal + ": < " + Time(budget) + " per item", Time(hi), Time(budget), hi / budget, hi < budget});
  };
  flat("AddItems", "BM_AddItems", {1000, 100000, 1000000}, "per_object", 1e-6);
  flat("PLMID completion, first call", "BM_PLMIDCompletion_First", {1000, 100000, 1000000}, "per_id", 0);
  flat("PLMID completion, all cached", "BM_PLMIDCompletion_Cached", {1000, 100000, 1000000}, "per_id", 0);
  flat("selection check, 1% deleted", "BM_SelectionCheck", {100, 1000, 10000, 100000}, "per_component", 0);

  const double menus = counter("BM_SendContextMenus/1000", "bytes_per_second");
  if (menus > 0)
    lines.push_back({"SendContextMenus 1,000 objects >= 100 MB/s", Format("%.1f MB/s", menus / 1e6), "100 MB/s",
                     menus / 1e8, menus >= 1e8});
  // zelhost reads a scenario in linear time: 100,000 objects within 10 x the time of 10,000.
  const double read10k = seconds("BM_ScenarioRead/10000");
  const double read100k = seconds("BM_ScenarioRead/100000");
  if (read10k > 0 && read100k > 0)
    lines.push_back({"zelhost scenario read, 100,000 objects <= 10 x 10,000", Time(read100k), Time(10 * read10k),
                     read100k / read10k / 10, read100k <= 10 * read10k});
  for (const auto& [name, value] : zelbench::Kept()) notes.push_back("  " + name + ": " + Format("%.0f", value));

  std::printf("\n%-58s %16s %22s %8s  %s\n", "goal", "measured", "limit", "ratio", "");
  for (const GoalLine& line : lines)
    std::printf("%-58s %16s %22s %8.2f  %s\n", line.goal.c_str(), line.figure.c_str(), line.limit.c_str(),
                line.ratio, line.met ? "met" : "MISSED");
  for (const std::string& note : notes) std::printf("%s\n", note.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintGoals(reporter);
  benchmark::Shutdown();
  return 0;
}
