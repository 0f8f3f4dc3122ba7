// The selection messages ("onAddToCSO", "onAddToCSODirect", "onActionClickDotted",
// "onActionClickDottedNoCSO") over N objects named in shuffled order, as the reference page
// writes them (JSON.stringify of {"objects_name":[{"id":..,"session_object":false},..]}), on
// two routes:
//   module alone   the event built as the URL viewer builds it, straight to ComponentAction,
//                  journal unwatched;
//   zelhost        the same while a transcript collects the journal and writes its text, as the
//                  simulator runs a scenario.
// Each message alternates with a simdjson DOM parse of the same bytes that reads every entry's
// "id" and "session_object" (the ratio's limit, medians of the same moments). Memory: the
// allocations per object of one message, and, beside them, those of the host objects the
// message must make (one query object per identifier and, when it selects, its path element
// in the current selection, made alone), so that what the module adds per object is their
// difference. The dotted messages send a menu document per object
// and are refused beyond 1,000 distinct objects, so they run at 1,000 only.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "ZelCSO.h"
#include "ZelEventLoop.h"
#include "ZelHostJournal.h"
#include "ZelHostTranscript.h"
#include "ZelIContextualMenu.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelPLMWorld.h"
#include "ZelQDMNavQueryServices.h"

namespace {

std::string SelectionPayload(int count) {
  std::string json = R"({"objects_name":[)";
  json.reserve(static_cast<std::size_t>(count) * 64 + 32);
  bool first = true;
  for (int i : zelbench::ShuffledOrder(count)) {
    json += first ? "" : ",";
    first = false;
    json += R"({"id":")" + zelbench::PartId(i + 1) + R"(","session_object":false})";
  }
  json += "]}";
  return json;
}

// The limit: parse the bytes, read each entry's flag and identifier.
std::size_t SimdjsonWalk(simdjson::dom::parser& parser, const std::string& json) {
  simdjson::dom::element root;
  if (parser.parse(json.data(), json.size()).get(root)) return 0;
  simdjson::dom::array entries;
  if (root["objects_name"].get_array().get(entries)) return 0;
  std::size_t found = 0;
  for (simdjson::dom::element entry : entries) {
    bool session = false;
    if (entry["session_object"].get_bool().get(session)) session = false;
    if (session) continue;
    std::string_view id;
    if (!entry["id"].get_string().get(id)) found += id.size();
  }
  return found;
}

// Empties the host's current selection (onAddToCSODirect adds to it without emptying it).
void EmptySelection() {
  if (ZelFrmEditor* editor = ZelFrmEditor::GetCurrentEditor())
    if (ZelCSO* cso = editor->GetCSO()) cso->Empty();
}

// The allocations of the host objects a message of `count` objects must make, made and kept
// alone: a query object per object, for the dotted messages its menu interface, and, for the
// messages that select, its path element added to the current selection (emptied after).
double HostObjectAllocationsPerObject(int count, ZelPLMBaseLifeCycleCmdController* controller, bool selects,
                                      bool menus) {
  std::vector<ZelPLMID> plmids;
  plmids.reserve(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) plmids.push_back(ZelPLMWorld::GetPLMID("Part" + std::to_string(i)));
  std::vector<ZelIQDMNavObjAttrRead_var> kept(plmids.size());
  std::vector<ZelIContextualMenu_var> menuInterfaces(menus ? plmids.size() : 0);
  ZelCSO* cso = nullptr;
  if (ZelFrmEditor* editor = ZelFrmEditor::GetCurrentEditor()) cso = editor->GetCSO();
  const zelbench::MemoryUse use = zelbench::MeasureMemory([&] {
    for (std::size_t i = 0; i < plmids.size(); ++i) {
      (void)ZelQDMNavQueryServices::CreateEmptyQueryObj(plmids[i], kept[i].Put());
      if (menus) menuInterfaces[i] = ZelQueryInterface<ZelIContextualMenu>(kept[i]);
      if (!selects || !cso || !kept[i]) continue;
      if (ZelPathElement* element = controller->CreatePathElement(ZelBaseUnknown_var(kept[i].Get())))
        cso->AddElement(ZelAdopt, element, i + 1 == plmids.size() ? 1 : 0);
    }
  });
  EmptySelection();
  return use.allocations / count;
}

enum class Route { ModuleAlone, ZelHost };

void BM_Selection(benchmark::State& state, const char* name, Route route) {
  const int count = static_cast<int>(state.range(0));
  zelbench::LoadWorld({.count = count});
  const std::string json = SelectionPayload(count);
  const std::string message = std::string(name) + "=" + json;
  simdjson::dom::parser parser;
  std::vector<double> times, limits;
  zelbench::MemoryUse memory;
  double hostObjects = 0;
  {
    ZelPLMBaseLifeCycleCmdController_var controller = zelbench::OpenPanel();
    const auto deliver = [&] {
      const auto send = [&] {
        (void)controller->ComponentAction(zelbench::MessageEvent(zelbench::MessageKind::ByteBlock, message).Get());
      };
      if (route == Route::ZelHost) {
        ZelHostTranscript transcript;
        send();
        benchmark::DoNotOptimize(transcript.Text());
      } else {
        send();
      }
    };
    deliver();  // the first message resolves the identifiers (one server request)
    if (ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID") != 1) state.SkipWithError("no server request");
    for (auto _ : state) {
      EmptySelection();
      const double seconds = zelbench::SecondsOf([&] { zelbench::Profiled(deliver); });
      state.SetIterationTime(seconds);
      times.push_back(seconds);
      limits.push_back(zelbench::SecondsOf([&] { benchmark::DoNotOptimize(SimdjsonWalk(parser, json)); }));
      ZelEventLoop::Get().RunUntilIdle();
    }
    EmptySelection();
    memory = zelbench::MeasureMemory(deliver);
    hostObjects = HostObjectAllocationsPerObject(count, controller.Get(),
                                                 std::string_view(name) != "onActionClickDottedNoCSO",
                                                 std::string_view(name).starts_with("onActionClickDotted"));
    controller = nullptr;
    EmptySelection();
    ZelEventLoop::Get().RunUntilIdle();
  }
  state.counters["x_simdjson"] = zelbench::Median(times) / zelbench::Median(limits);
  state.counters["median_ms"] = zelbench::Median(times) * 1e3;
  state.counters["allocs_per_object"] = memory.allocations / count;
  state.counters["host_allocs_per_object"] = hostObjects;
  state.counters["peak_x_payload"] = memory.peakExtraBytes / static_cast<double>(json.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}

const bool g_Registered = [] {
  for (const auto& [label, route] : {std::pair{"ModuleAlone", Route::ModuleAlone}, std::pair{"ZelHost", Route::ZelHost}}) {
    for (const char* name : {"onAddToCSO", "onAddToCSODirect", "onActionClickDotted", "onActionClickDottedNoCSO"}) {
      const bool dotted = std::string_view(name).starts_with("onActionClickDotted");
      for (const int n : {1000, 10000, 100000}) {
        if (dotted && n > 1000) continue;
        benchmark::RegisterBenchmark((std::string("BM_Selection/") + name + "/" + label).c_str(),
                                     [name, route](benchmark::State& state) { BM_Selection(state, name, route); })
            ->Arg(n)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  return true;
}();

}  // namespace
