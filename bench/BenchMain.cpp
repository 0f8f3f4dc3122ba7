// The benchmark program's main: counts every allocation of the process, runs the benchmarks,
// then prints each goal with the figure measured in this run, the limit it is judged by
// (measured in the same run) and the ratio, met or missed. A missed goal never fails the run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"

// ---------------------------------------------------------------------------------------------
// Allocation counter. The program replaces the C library's allocation functions, so that every
// block is counted whoever asks for it: the module's and the platform's C++ allocations, the
// page engine's heap (malloc), RapidJSON's allocator, simdjson's buffers. Each block counts
// for its usable size; the peak is the most held at once. Counting is on only while a memory
// figure is taken (zelbench::MeasureMemory): timed runs pay one test per call, not the count.
// ---------------------------------------------------------------------------------------------
extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* pointer, std::size_t size) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void __libc_free(void* pointer) noexcept;
}

namespace {
std::atomic<std::int64_t> g_Held{0};
std::atomic<std::int64_t> g_Peak{0};
std::atomic<std::int64_t> g_Count{0};
std::atomic<bool> g_Counting{false};

std::int64_t UsableSize(void* pointer) { return static_cast<std::int64_t>(malloc_usable_size(pointer)); }

void* Counted(void* pointer) {
  if (!pointer || !g_Counting.load(std::memory_order_relaxed)) return pointer;
  const std::int64_t size = UsableSize(pointer);
  const std::int64_t held = g_Held.fetch_add(size, std::memory_order_relaxed) + size;
  if (held > g_Peak.load(std::memory_order_relaxed)) g_Peak.store(held, std::memory_order_relaxed);
  g_Count.fetch_add(1, std::memory_order_relaxed);
  return pointer;
}
void Released(void* pointer) {
  if (pointer && g_Counting.load(std::memory_order_relaxed))
    g_Held.fetch_sub(UsableSize(pointer), std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(std::size_t size) noexcept { return Counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) noexcept { return Counted(__libc_calloc(count, size)); }
void* realloc(void* pointer, std::size_t size) noexcept {
  if (!pointer) return malloc(size);
  if (!g_Counting.load(std::memory_order_relaxed)) return __libc_realloc(pointer, size);
  if (size == 0) {
    free(pointer);
    return nullptr;
  }
  const std::int64_t before = UsableSize(pointer);
  void* moved = __libc_realloc(pointer, size);
  if (!moved) return nullptr;  // the old block stays as it was
  const std::int64_t grown = UsableSize(moved) - before;
  const std::int64_t held = g_Held.fetch_add(grown, std::memory_order_relaxed) + grown;
  if (held > g_Peak.load(std::memory_order_relaxed)) g_Peak.store(held, std::memory_order_relaxed);
  g_Count.fetch_add(1, std::memory_order_relaxed);
  return moved;
}
void free(void* pointer) noexcept {
  Released(pointer);
  __libc_free(pointer);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept { return Counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* pointer = memalign(alignment, size);
  if (!pointer) return ENOMEM;
  *out = pointer;
  return 0;
}
void* valloc(std::size_t size) noexcept { return memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size); }
}

namespace zelbench {
std::int64_t AllocatedBytes() { return g_Held.load(); }
std::int64_t PeakAllocatedBytes() { return g_Peak.load(); }
std::int64_t AllocationCount() { return g_Count.load(); }
void ResetPeak() { g_Peak.store(g_Held.load()); }
void SetCounting(bool on) { g_Counting.store(on); }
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
  if (seconds < 1) return Format("%.2f ms", seconds * 1e3);
  return Format("%.2f s", seconds);
}

// Each goal as one line: the figure of this run, what it is judged against, the ratio, met or
// missed; then the figures behind them.
void PrintGoals(const KeepingReporter& r) {
  std::vector<GoalLine> lines;
  std::vector<std::string> notes;
  const auto find = [&r](const std::string& name) -> const Measured* {
    if (const Measured* m = r.Find(name)) return m;
    return r.Find(name + "/manual_time");
  };
  const auto seconds = [&find](const std::string& name) -> double {
    const Measured* m = find(name);
    return m ? m->seconds : -1;
  };
  const auto counter = [&find](const std::string& name, const std::string& key) -> double {
    const Measured* m = find(name);
    if (!m) return -1;
    auto it = m->counters.find(key);
    return it == m->counters.end() ? -1 : it->second;
  };
  // `ratio` is what the goal bounds (times the limit, growth over sizes), `bound` its most.
  const auto atMost = [&lines](const std::string& goal, const std::string& figure, double ratio, double bound) {
    lines.push_back({goal, figure, Format("<= %.1f", bound), ratio, ratio <= bound});
  };

  // 1. The intake of 10,000 objects against the parsers, each row with the ratios measured
  //    alongside it.
  struct IntakeRoute {
    const char* name;
    const char* label;
    double limit;  // at most this many times the simdjson parse; 0: no goal
  };
  const IntakeRoute routes[] = {{"BM_Intake/ModuleAlone_bytes", "module alone", 2.5},
                                {"BM_Intake/ModuleAlone_text", "module alone, JSMessage", 2.5},
                                {"BM_Intake/PagePost", "through a page post", 3.5},
                                {"BM_Intake/JournalWatched", "as zelhost runs it (page post, journal written)", 5},
                                {"BM_Intake/ModuleJournal", "the journal alone (module with it, less without)", 0}};
  for (const IntakeRoute& route : routes) {
    const double x = counter(route.name, "x_simdjson");
    if (x <= 0) continue;
    const double ms = counter(route.name, "median_ms");
    if (route.limit > 0)
      atMost(std::string("intake 10k objects, ") + route.label + ", x simdjson", Format("%.2f ms", ms), x,
             route.limit);
    notes.push_back(std::string("  intake, ") + route.label + ": " + Format("%.2f ms", ms) +
                    Format(" = %.2f x simdjson", x) + Format(", %.2f x RapidJSON", counter(route.name, "x_rapidjson")) +
                    Format(", %.2f x nlohmann::json", counter(route.name, "x_nlohmann")) +
                    Format("; peak extra %.2f x payload", counter(route.name, "peak_x_payload")) +
                    Format(", %.1f allocations per object", counter(route.name, "allocs_per_object")));
  }
  for (const IntakeRoute& route : {routes[0], routes[2]}) {
    const double peak = counter(route.name, "peak_x_payload");
    const double allocations = counter(route.name, "allocs_per_object");
    if (peak < 0) continue;
    atMost(std::string("intake peak extra memory, ") + route.label + ", x payload",
           Format("%.1f MB", counter(route.name, "peak_extra_MB")),
           peak, 3);
    atMost(std::string("intake allocations per object, ") + route.label, Format("%.1f", allocations), allocations, 2);
  }
  const double simd = seconds("BM_Limit/SimdjsonParseWalk");
  if (simd > 0) {
    for (const char* limit : {"BM_Limit/SimdjsonParseWalk", "BM_Limit/RapidJsonParseWalk", "BM_Limit/NlohmannParseWalk"})
      if (seconds(limit) > 0)
        notes.push_back(std::string("  ") + limit + ": " + Time(seconds(limit)) +
                        Format(" = %.2f x simdjson", seconds(limit) / simd) +
                        Format("; peak extra %.2f x payload", counter(limit, "peak_x_payload")) +
                        Format(", %.1f allocations per object", counter(limit, "allocs_per_object")));
    const char* parts[][2] = {{"BM_IntakePart_Decode", "decode (byte block to name and payload)"},
                              {"BM_IntakePart_ReadJson", "JSON read (JIStream walk)"},
                              {"BM_IntakePart_PLMIDCompletionCached", "PLMID completion (cached)"},
                              {"BM_IntakePart_SessionRecords", "session updater (start, records, apply)"},
                              {"BM_IntakePart_AttributeBlocks", "attribute blocks (4 values per object)"}};
    for (const auto& part : parts) {
      const double t = seconds(part[0]);
      if (t > 0)
        notes.push_back(std::string("  breakdown: ") + part[1] + ": " + Time(t) + Format(" = %.2f x simdjson", t / simd) +
                        Format(", %.1f allocations per object", counter(part[0], "allocs_per_object")) +
                        Format(", peak extra %.2f x payload", counter(part[0], "peak_x_payload")));
    }
  }
  for (const char* kind : {"bytes", "text"}) {
    const double t = seconds(std::string("BM_Intake_SmallMessage/") + kind);
    if (t > 0) notes.push_back(std::string("  200-byte message (") + kind + "): " + Time(t));
  }

  // 2. Per-item figures over sizes: flat within 1.5 x (the largest per-item figure over the
  //    smallest), and, where there is one, at most 1.5 x the writer of the same fields, per
  //    byte written.
  enum class Judged { Goal, FigureOnly };
  const auto flat = [&](const std::string& goal, const std::string& stem, const std::vector<int>& sizes,
                        const char* key, Judged judged = Judged::Goal) {
    std::vector<double> per;
    std::string figures;
    for (int n : sizes) {
      const double v = counter(stem + "/" + std::to_string(n), key);
      if (v <= 0) return;
      per.push_back(v);
      figures += (figures.empty() ? "" : " / ") + Time(v);
    }
    notes.push_back("  " + stem + " per item (" + std::to_string(sizes.front()) + " .. " +
                    std::to_string(sizes.back()) + "): " + figures);
    if (judged == Judged::FigureOnly) return;
    const double lo = *std::min_element(per.begin(), per.end());
    const double hi = *std::max_element(per.begin(), per.end());
    atMost(goal + ": per item, max / min", Time(lo) + ".." + Time(hi), hi / lo, 1.5);
  };
  const auto againstWriter = [&](const std::string& goal, const std::string& stem, const std::vector<int>& sizes) {
    double worst = 0;
    std::string figures, worstAt;
    for (int n : sizes) {
      const std::string module = stem + "/" + std::to_string(n);
      const std::string writer = stem + "_RapidJsonWriter/" + std::to_string(n);
      const double tm = seconds(module), tw = seconds(writer);
      const double bm = counter(module, "script_bytes"), bw = counter(writer, "script_bytes");
      if (tm <= 0 || tw <= 0 || bm <= 0 || bw <= 0) return;
      const double ratio = (tm / bm) / (tw / bw);
      figures += (figures.empty() ? "" : " / ") + Format("%.2f", ratio);
      if (ratio > worst) {
        worst = ratio;
        worstAt = std::to_string(n);
      }
    }
    notes.push_back("  " + stem + " / RapidJSON writer, per byte (" + std::to_string(sizes.front()) + " .. " +
                    std::to_string(sizes.back()) + "): " + figures);
    atMost(goal + ", x RapidJSON writer (worst size)", "at " + worstAt, worst, 1.5);
  };
  const std::vector<int> sizes = {1000, 10000, 100000, 1000000};
  againstWriter("AddItems", "BM_AddItems", sizes);
  flat("AddItems", "BM_AddItems", sizes, "per_object");
  flat("AddItems, RapidJSON writer", "BM_AddItems_RapidJsonWriter", sizes, "per_object", Judged::FigureOnly);
  const std::vector<int> menuSizes = {100, 1000, 10000};
  againstWriter("menu export", "BM_SendContextMenus", menuSizes);
  flat("menu export", "BM_SendContextMenus", menuSizes, "per_object");
  flat("PLMID completion, first call, shuffled", "BM_PLMIDCompletion_First", sizes, "per_id");
  flat("PLMID completion, cached, shuffled", "BM_PLMIDCompletion_Cached", sizes, "per_id");
  flat("selection check, shuffled, 1% deleted", "BM_SelectionCheck", sizes, "per_component");

  // 3. The selection messages: module alone at most 5 x the simdjson walk of the same bytes,
  //    and at most one allocation per object beyond those of the host objects the message
  //    makes; as zelhost runs them, the figures.
  for (const char* name : {"onAddToCSO", "onAddToCSODirect", "onActionClickDotted", "onActionClickDottedNoCSO"}) {
    for (const int n : {1000, 10000, 100000}) {
      const std::string size = std::string("/").append(std::to_string(n));
      const std::string alone = std::string("BM_Selection/") + name + "/ModuleAlone" + size;
      const std::string host = std::string("BM_Selection/") + name + "/ZelHost" + size;
      const double x = counter(alone, "x_simdjson");
      if (x <= 0) continue;
      const std::string label = std::string(name) + " " + std::to_string(n);
      atMost(label + ", module alone, x simdjson", Format("%.2f ms", counter(alone, "median_ms")), x, 5);
      const double allocations = counter(alone, "allocs_per_object");
      const double own = counter(alone, "host_allocs_per_object");
      atMost(label + ", allocations per object - host objects'", Format("%.1f", allocations) + Format(" - %.1f", own),
             allocations - own, 1);
      notes.push_back("  " + label + ": module alone " + Format("%.2f ms", counter(alone, "median_ms")) +
                      Format(" = %.2f x simdjson", x) + Format(", %.1f allocations per object", allocations) +
                      Format(" (host objects alone %.1f)", own) +
                      Format(", peak extra %.2f x payload", counter(alone, "peak_x_payload")) +
                      Format("; as zelhost runs it %.2f ms", counter(host, "median_ms")) +
                      Format(" = %.2f x simdjson", counter(host, "x_simdjson")));
    }
  }

  // 4. The simulator's inputs: 100,000 objects within 10 x of 10,000.
  for (const auto& [stem, label] : {std::pair<const char*, const char*>{"BM_ZelHost_ReadScenario", "zelhost scenario"},
                                    {"BM_ZelHost_LoadSessionFile", "zelhost session file"}}) {
    const double small = seconds(std::string(stem) + "/10000");
    const double large = seconds(std::string(stem) + "/100000");
    if (small <= 0 || large <= 0) continue;
    atMost(std::string(label) + ", 100k over 10k objects", Time(small) + ".." + Time(large), large / small, 10);
  }
  // The session file's blocks per object: what a load of 100,000 objects allocates beyond a load
  // of 10,000, over the 90,000 objects more, so that the load's own blocks (the world's lists and
  // indexes, whatever the count) are not spread over its objects; the totals as a note.
  {
    const double small = counter("BM_ZelHost_LoadSessionFile/10000", "allocations");
    const double large = counter("BM_ZelHost_LoadSessionFile/100000", "allocations");
    if (small >= 0 && large >= 0) {
      const double perObject = (large - small) / 90000;
      atMost("zelhost session file, allocations per object (100k load less 10k load)",
             Format("%.0f..", small) + Format("%.0f", large), perObject, 2);
      notes.push_back(Format("  zelhost session file: %.0f blocks for 10,000 objects", small) +
                      Format(", %.0f for 100,000", large) + Format(": %.4f per object", perObject) +
                      Format(" and %.0f of the load's own", small - 10000 * perObject));
    }
  }
  // 5. The scenario suite, one zelhost run: Chromium at most 8 x the embedded engine, and -j
  //    with N workers at most 2 x the ideal (serial time / N), both measured in this run.
  {
    const double embedded = seconds("BM_ScenarioSuite/0/1");
    const double chromium = seconds("BM_ScenarioSuite/1/1");
    if (embedded > 0 && chromium > 0)
      atMost("scenario suite, chromium x embedded (one zelhost run)", Time(chromium) + " / " + Time(embedded),
             chromium / embedded, 8);
    for (int jobs = 2; jobs <= 64 && chromium > 0; ++jobs) {
      const double parallel = seconds("BM_ScenarioSuite/1/" + std::to_string(jobs));
      if (parallel <= 0) continue;
      atMost("scenario suite, chromium -j " + std::to_string(jobs) + ": time x jobs / serial time", Time(parallel),
             parallel * jobs / chromium, 2);
      notes.push_back("  scenario suite, chromium: -j " + std::to_string(jobs) + Format(" is %.2f x faster", chromium / parallel) +
                      " than -j 1 (" + Time(chromium) + ")");
    }
  }
  for (const auto& [name, value] : zelbench::Kept()) notes.push_back("  " + name + ": " + Format("%.0f", value));

  std::printf("\n%-62s %20s %8s %8s  %s\n", "goal", "measured", "ratio", "limit", "");
  for (const GoalLine& line : lines)
    std::printf("%-62s %20s %8.2f %8s  %s\n", line.goal.c_str(), line.figure.c_str(), line.ratio,
                line.limit.c_str(), line.met ? "met" : "MISSED");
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
