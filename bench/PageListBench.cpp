// The cost per entry of a page message's list, from 10,000 to 1,000,000 entries: it must stay
// flat (work linear in the message), never grow with the list's length.
//
// "onCtxMenuClick" with N object identifiers sets one command argument per identifier on
// the header (physicalId1..physicalIdN) and starts its command: the header's argument set is
// what used to be searched from its start at every set. The argument set on its own is
// measured beside it.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSupport.h"
#include "ZelBoxing.h"
#include "ZelCommandHeader.h"
#include "ZelEventLoop.h"

namespace {

void BM_HeaderArgs_SetDistinct(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<ZelString> ids;
  ids.reserve(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) ids.emplace_back(std::string_view("physicalId" + std::to_string(i)));
  const ZelBaseUnknown_var value = ZelBoxingOfint::Box(1);
  for (auto _ : state) {
    ZelAfrCommandHeaderArgs_var args = ZelNew<ZelAfrCommandHeaderArgs>();
    for (const ZelString& id : ids) (void)args->Set(id, value, 0);
    benchmark::DoNotOptimize(args->GetSize());
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["time_per_entry"] = benchmark::Counter(static_cast<double>(state.iterations() * count),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HeaderArgs_SetDistinct)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Intake_CtxMenuClickObjectIds(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  zelbench::LoadWorld({.count = 10});
  ZelCommandHeader::Register("BenchHdr", "NoModule", "NoClass");
  ZelPLMBaseLifeCycleCmdController_var controller = zelbench::OpenPanel();
  std::string message = R"(onCtxMenuClick={"action":"BenchHdr","objectIds":[)";
  for (int i = 1; i <= count; ++i) message += (i > 1 ? ",\"" : "\"") + zelbench::PartId(i) + "\"";
  message += "]}";
  ZelCAfrComponentControllerArg_var event = zelbench::MessageEvent(zelbench::MessageKind::ByteBlock, message);
  for (auto _ : state) {
    (void)controller->ComponentAction(event);
    ZelEventLoop::Get().RunUntilIdle();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["time_per_entry"] = benchmark::Counter(static_cast<double>(state.iterations() * count),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  event = nullptr;
  controller = nullptr;
  ZelEventLoop::Get().RunUntilIdle();
}
BENCHMARK(BM_Intake_CtxMenuClickObjectIds)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
