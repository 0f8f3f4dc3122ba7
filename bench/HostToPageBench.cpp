// Host-to-page and selection paths over generated worlds of up to a million objects: AddItems
// (script building and the hand-over to the URL viewer, whose page is not loaded), PLMID
// completion (first call with its one server request, then all cached), SendContextMenus
// (1,000 objects, menus of 40 starters two levels deep) and the selection check (1% of the
// current selection deleted on the server).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchSupport.h"
#include "ZelEventLoop.h"
#include "ZelHostJournal.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelOmxAny.h"
#include "ZelPLMBasePLMIDResolver.h"
#include "ZelPLMWorld.h"
#include "ZelQDMNavQueryServices.h"
#include "ZelQDMNavSearchServices.h"

namespace {

// One generated world and panel at a time, kept while the benchmarks ask for the same one:
// Google Benchmark calls a benchmark function several times per size.
struct Bench {
  zelbench::WorldShape shape;
  ZelPLMBaseLifeCycleCmdController_var controller;
  ZelListPtrZelIPLMComponent components;
  ZelOmxOHMap<ZelPLMID, ZelOmxAny> data;
  ZelListValZelUnicodeString identifiers;
};
std::unique_ptr<Bench> g_Bench;

bool Same(const zelbench::WorldShape& a, const zelbench::WorldShape& b) {
  return a.count == b.count && a.menu == b.menu && a.deletedEvery == b.deletedEvery && a.selectAll == b.selectAll;
}

Bench& Ensure(const zelbench::WorldShape& shape) {
  if (g_Bench && Same(g_Bench->shape, shape)) return *g_Bench;
  g_Bench.reset();
  ZelEventLoop::Get().RunUntilIdle();
  zelbench::LoadWorld(shape);
  g_Bench = std::make_unique<Bench>();
  g_Bench->shape = shape;
  g_Bench->controller = zelbench::OpenPanel();
  for (int i = 1; i <= shape.count; ++i) g_Bench->identifiers.Append(ZelUnicodeString(zelbench::PartId(i).c_str()));
  return *g_Bench;
}

// The components with two data entries each, as a command hands its selection to the page.
void WithComponents(Bench& bench) {
  if (bench.components.Size() == bench.shape.count) return;
  for (int i = 1; i <= bench.shape.count; ++i) {
    const std::string name = "Part" + std::to_string(i);
    bench.components.Append(ZelPLMWorld::GetComponent(name));
    ZelOmxAny entry = ZelOmxAny::CreateMap();
    (void)entry.SetKey("revision", ZelOmxAny(ZelUnicodeString("A.1")));
    (void)entry.SetKey("state", ZelOmxAny(ZelUnicodeString("IN_WORK")));
    (void)bench.data.Insert(ZelPLMWorld::GetPLMID(name), entry);
  }
}

// The text that the page is handed by one call, measured once with the journal watching.
std::size_t ScriptBytes(const std::function<void()>& call) {
  std::size_t bytes = 0;
  const int id = ZelHostJournal::AddObserver([&bytes](const ZelJournalEvent& event) {
    if (event.kind == "page.script") bytes += event.Text("script").size();
  });
  call();
  ZelHostJournal::RemoveObserver(id);
  return bytes;
}

void BM_AddItems(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Bench& bench = Ensure({.count = count});
  WithComponents(bench);
  const std::size_t bytes = ScriptBytes([&bench] { (void)bench.controller->AddItems(bench.components, bench.data); });
  for (auto _ : state) benchmark::DoNotOptimize(bench.controller->AddItems(bench.components, bench.data));
  state.counters["per_object"] = benchmark::Counter(static_cast<double>(count),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
  state.counters["script_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_AddItems)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PLMIDCompletion_First(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Bench& bench = Ensure({.count = count});
  const int before = ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID");
  for (auto _ : state) {
    ZelPLMIDCache cache;  // a new owner: nothing known yet
    ZelListValZelPLMID plmids;
    benchmark::DoNotOptimize(ZelPLMBasePLMIDResolver::PLMIDCompletion(cache, bench.identifiers, plmids,
                                                                      ZelPLMIDStatusMode::ServerStatus));
  }
  state.counters["requests_per_call"] =
      static_cast<double>(ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID") - before) /
      static_cast<double>(state.iterations());
  state.counters["per_id"] = benchmark::Counter(static_cast<double>(count),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_PLMIDCompletion_First)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PLMIDCompletion_Cached(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Bench& bench = Ensure({.count = count});
  ZelPLMIDCache cache;
  {
    ZelListValZelPLMID plmids;
    (void)ZelPLMBasePLMIDResolver::PLMIDCompletion(cache, bench.identifiers, plmids, ZelPLMIDStatusMode::ServerStatus);
  }
  const int before = ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID");
  for (auto _ : state) {
    ZelListValZelPLMID plmids;
    benchmark::DoNotOptimize(ZelPLMBasePLMIDResolver::PLMIDCompletion(cache, bench.identifiers, plmids,
                                                                      ZelPLMIDStatusMode::ServerStatus));
  }
  state.counters["requests"] = ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID") - before;
  state.counters["per_id"] = benchmark::Counter(static_cast<double>(count),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_PLMIDCompletion_Cached)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SendContextMenus(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Bench& bench = Ensure({.count = count, .menu = true});
  // The query objects the "onActionClickDotted" handler makes for the page's identifiers.
  ZelListValZelPLMID plmids;
  (void)bench.controller->PLMIDCompletion(bench.identifiers, plmids);
  ZelListPtrZelIQDMNavObjAttrRead objects;
  for (const ZelPLMID& plmid : plmids) {
    ZelIQDMNavObjAttrRead_var object;
    if (SUCCEEDED(ZelQDMNavQueryServices::CreateEmptyQueryObj(plmid, object.Put())) && object) objects.Append(object);
  }
  (void)ZelQDMNavSearchServices::UpdateMissingAttributesForFTS(objects, ZelListValZelString(), 0, nullptr);
  const std::size_t bytes = ScriptBytes([&] { (void)bench.controller->SendContextMenus(objects); });
  if (bytes < static_cast<std::size_t>(count) * 1000) state.SkipWithError("the menus were not exported");
  for (auto _ : state) benchmark::DoNotOptimize(bench.controller->SendContextMenus(objects));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["script_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_SendContextMenus)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SelectionCheck(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Bench& bench = Ensure({.count = count, .deletedEvery = 100, .selectAll = true});
  (void)bench.controller->SetOperation(5);
  int batch = 0;
  for (auto _ : state) {
    bench.controller->CheckAndSendSelection();
    if (++batch == 64) {  // the message boxes end by delayed destruction
      state.PauseTiming();
      ZelEventLoop::Get().RunUntilIdle();
      batch = 0;
      state.ResumeTiming();
    }
  }
  ZelEventLoop::Get().RunUntilIdle();
  state.counters["per_component"] = benchmark::Counter(static_cast<double>(count),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_SelectionCheck)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Last: the world of the benchmarks above is let go before the program ends.
void BM_ZZ_Release(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_Bench.get());
  g_Bench.reset();
  ZelEventLoop::Get().RunUntilIdle();
}
BENCHMARK(BM_ZZ_Release)->Iterations(1);

}  // namespace
