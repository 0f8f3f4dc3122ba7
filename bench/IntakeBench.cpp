// Page-to-host intake: a "refreshsession" message of 10,000 objects (3.5 MB of JSON, sent
// plain as the reference page sends it) through the module, on three routes:
//   module alone     the event built as the URL viewer builds it (a new byte block of the
//                    text per message), straight to ComponentAction, journal unwatched: what
//                    the real host does;
//   page post        the reference page loaded in the embedded engine posts the text with
//                    zelHost.postMessage and the viewer delivers it;
//   journal watched  the page post while a transcript collects the journal and writes its
//                    text, as zelhost runs;
//   module journal   module alone, each message once with the transcript and once without:
//                    the journal's own cost is their difference.
// Each row alternates its own message with the three limits on the same bytes (a simdjson DOM
// parse with traversal, a RapidJSON parse and walk, an nlohmann::json parse and walk), so that
// its ratios come from the same moments of the same run (medians). Memory: the peak extra
// bytes of one message over the JSON payload's size, and the allocations per object.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "JSON.h"
#include "ZelEventLoop.h"
#include "ZelHostJournal.h"
#include "ZelHostTranscript.h"
#include "ZelIPLMUpdateSessionAfterShortTransaction.h"
#include "ZelOmxAny.h"
#include "ZelPLMWorld.h"

namespace {

constexpr int kObjects = 10000;

// The JSON of a "refreshsession" payload naming objects 1..count as the reference page writes
// it (JSON.stringify of its entries): each object with the physical id and five attributes, of
// which the handler passes on four.
std::string RefreshJson(int count) {
  std::string json = "[";
  for (int i = 1; i <= count; ++i) {
    if (i > 1) json += ",";
    const std::string n = std::to_string(i);
    json += R"({"objectId":{"attributes":[{"name":"physicalid","value":")" + zelbench::PartId(i) +
            R"("},{"name":"cestamp","value":"CE.)" + n + R"(.7f3a90c2"},)"
            R"({"name":"project","value":"Default Project: Engine/Gearbox Programme"},)"
            R"({"name":"owner","value":"Designer )" + n + R"("},)"
            R"({"name":"organization","value":"Company Name Engineering"},)"
            R"({"name":"type","value":"VPMReference"}]}})";
  }
  json += "]";
  return json;
}

const std::string& Json() {
  static const std::string json = RefreshJson(kObjects);
  return json;
}
const std::string& Message() {
  static const std::string message = "refreshsession=" + Json();
  return message;
}

bool Kept(std::string_view name) {
  return name == "physicalid" || name == "cestamp" || name == "project" || name == "owner" ||
         name == "organization";
}

// ---------------------------------------------------------------------------------------------
// The limits: parse the payload's bytes and read what the handler reads (every element's
// attribute names and values).
// ---------------------------------------------------------------------------------------------

class Limits {
 public:
  std::size_t Simdjson() {
    simdjson::dom::element root;
    if (_Parser.parse(Json().data(), Json().size()).get(root)) return 0;
    std::size_t found = 0;
    for (simdjson::dom::element element : root.get_array()) {
      simdjson::dom::array attributes;
      if (element["objectId"]["attributes"].get_array().get(attributes)) continue;
      for (simdjson::dom::element attribute : attributes) {
        std::string_view name, value;
        if (attribute["name"].get_string().get(name) || attribute["value"].get_string().get(value)) continue;
        if (Kept(name)) found += value.size();
      }
    }
    return found;
  }

  static std::size_t RapidJson() {
    rapidjson::Document root;
    root.Parse(Json().data(), Json().size());
    if (root.HasParseError() || !root.IsArray()) return 0;
    std::size_t found = 0;
    for (const rapidjson::Value& element : root.GetArray()) {
      if (!element.IsObject()) continue;
      const auto object = element.FindMember("objectId");
      if (object == element.MemberEnd() || !object->value.IsObject()) continue;
      const auto attributes = object->value.FindMember("attributes");
      if (attributes == object->value.MemberEnd() || !attributes->value.IsArray()) continue;
      for (const rapidjson::Value& attribute : attributes->value.GetArray()) {
        const auto name = attribute.FindMember("name");
        const auto value = attribute.FindMember("value");
        if (name == attribute.MemberEnd() || value == attribute.MemberEnd() || !name->value.IsString() ||
            !value->value.IsString())
          continue;
        if (Kept(std::string_view(name->value.GetString(), name->value.GetStringLength())))
          found += value->value.GetStringLength();
      }
    }
    return found;
  }

  static std::size_t Nlohmann() {
    const nlohmann::json root = nlohmann::json::parse(Json(), nullptr, false);
    if (!root.is_array()) return 0;
    std::size_t found = 0;
    for (const auto& element : root) {
      for (const auto& attribute : element["objectId"]["attributes"]) {
        const std::string& name = attribute["name"].get_ref<const std::string&>();
        if (Kept(name)) found += attribute["value"].get_ref<const std::string&>().size();
      }
    }
    return found;
  }

  // One timed run of each, kept for the medians.
  void RunEach() {
    _Simdjson.push_back(zelbench::SecondsOf([this] { benchmark::DoNotOptimize(Simdjson()); }));
    _RapidJson.push_back(zelbench::SecondsOf([] { benchmark::DoNotOptimize(RapidJson()); }));
    _Nlohmann.push_back(zelbench::SecondsOf([] { benchmark::DoNotOptimize(Nlohmann()); }));
  }
  void SetRatios(benchmark::State& state, double seconds) const {
    state.counters["x_simdjson"] = seconds / zelbench::Median(_Simdjson);
    state.counters["x_rapidjson"] = seconds / zelbench::Median(_RapidJson);
    state.counters["x_nlohmann"] = seconds / zelbench::Median(_Nlohmann);
  }

 private:
  simdjson::dom::parser _Parser;
  std::vector<double> _Simdjson, _RapidJson, _Nlohmann;
};

void SetMemory(benchmark::State& state, const zelbench::MemoryUse& use) {
  state.counters["peak_extra_MB"] = use.peakExtraBytes / 1e6;
  state.counters["peak_x_payload"] = use.peakExtraBytes / static_cast<double>(Json().size());
  state.counters["allocs_per_object"] = use.allocations / kObjects;
}

enum class Limit { Simdjson, RapidJson, Nlohmann };

void BM_Limit(benchmark::State& state, Limit limit) {
  Limits limits;
  const auto run = [&] {
    switch (limit) {
      case Limit::Simdjson: return limits.Simdjson();
      case Limit::RapidJson: return Limits::RapidJson();
      case Limit::Nlohmann: return Limits::Nlohmann();
    }
    return std::size_t{0};
  };
  if (run() == 0) state.SkipWithError("the payload was not read");
  for (auto _ : state) benchmark::DoNotOptimize(run());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Json().size()));
  state.counters["json_bytes"] = static_cast<double>(Json().size());
  SetMemory(state, zelbench::MeasureMemory([&] { benchmark::DoNotOptimize(run()); }));
}
BENCHMARK_CAPTURE(BM_Limit, SimdjsonParseWalk, Limit::Simdjson)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Limit, RapidJsonParseWalk, Limit::RapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Limit, NlohmannParseWalk, Limit::Nlohmann)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// The module's intake on its three routes.
// ---------------------------------------------------------------------------------------------

// A live panel that has received "pageLoaded" with the operation 5, so that it holds a
// session updater, in a world of the message's objects.
ZelPLMBaseLifeCycleCmdController_var LivePanel(int objects, zelbench::Pages pages) {
  zelbench::LoadWorld({.count = objects}, pages);
  ZelPLMBaseLifeCycleCmdController_var controller = zelbench::OpenPanel();
  (void)controller->SetOperation(5);
  (void)controller->ComponentAction(zelbench::MessageEvent(zelbench::MessageKind::ByteBlock, "pageLoaded").Get());
  ZelEventLoop::Get().RunUntilIdle();
  return controller;
}

enum class Route { ModuleAlone, PagePost, JournalWatched, ModuleJournal };

class Intake {
 public:
  Intake(Route route, zelbench::MessageKind kind) : _Route(route), _Kind(kind) {
    const bool page = route == Route::PagePost || route == Route::JournalWatched;
    _Controller = LivePanel(kObjects, page ? zelbench::Pages::Reference : zelbench::Pages::None);
    if (page) {
      _Viewer = zelbench::PanelViewer();
      // The page keeps the message's text; each post hands the same text to the host.
      if (_Viewer && _Viewer->IsPageLoaded())
        (void)_Viewer->ExecuteScript(ZelUnicodeString("var zelBenchMessage = " + zelbench::ScriptLiteral(Message()) + ";"));
    }
  }
  ~Intake() {
    _Viewer = nullptr;
    _Controller = nullptr;
    ZelEventLoop::Get().RunUntilIdle();
  }

  // One message, from the page (or the viewer's event) to the end of its handling.
  void Deliver() {
    switch (_Route) {
      case Route::ModuleAlone:
        Send();
        break;
      case Route::PagePost:
        Post();
        break;
      case Route::JournalWatched: {
        ZelHostTranscript transcript;
        Post();
        benchmark::DoNotOptimize(transcript.Text());
        break;
      }
      case Route::ModuleJournal: {
        ZelHostTranscript transcript;
        Send();
        benchmark::DoNotOptimize(transcript.Text());
        break;
      }
    }
  }
  // The same message module alone, journal unwatched (the other half of ModuleJournal).
  void Send() { (void)_Controller->ComponentAction(zelbench::MessageEvent(_Kind, Message()).Get()); }

  // Whether one message was handled in full: one session update applying every object.
  bool Handled() {
    ZelJournalRecorder recorder;
    Deliver();
    for (const ZelJournalEvent& event : recorder.OfKind("session.update"))
      if (event.Text("call") == "Apply" && event.Text("applied") == std::to_string(kObjects)) return true;
    return false;
  }

 private:
  void Post() {
    if (!_Viewer) return;
    (void)_Viewer->ExecuteScript(ZelUnicodeString("zelHost.postMessage(zelBenchMessage);"));
    ZelEventLoop::Get().RunUntilIdle();
  }

  Route _Route;
  zelbench::MessageKind _Kind;
  ZelPLMBaseLifeCycleCmdController_var _Controller;
  ZelICAfrUrlViewer_var _Viewer;
};

void BM_Intake(benchmark::State& state, Route route, zelbench::MessageKind kind) {
  Limits limits;
  std::vector<double> times, unwatched;
  zelbench::MemoryUse memory;
  {
    Intake intake(route, kind);
    intake.Deliver();  // the first message resolves the identifiers (one server request)
    if (!intake.Handled()) state.SkipWithError("the message was not handled in full");
    if (ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID") != 1) state.SkipWithError("no server request");
    for (auto _ : state) {
      const double seconds = zelbench::SecondsOf([&] { zelbench::Profiled([&] { intake.Deliver(); }); });
      state.SetIterationTime(seconds);
      times.push_back(seconds);
      if (route == Route::ModuleJournal) unwatched.push_back(zelbench::SecondsOf([&] { intake.Send(); }));
      limits.RunEach();
    }
    memory = zelbench::MeasureMemory([&] { intake.Deliver(); });
  }
  limits.SetRatios(state, zelbench::Median(times));
  state.counters["median_ms"] = zelbench::Median(times) * 1e3;
  if (!unwatched.empty()) {
    const double journal = zelbench::Median(times) - zelbench::Median(unwatched);
    state.counters["journal_ms"] = journal * 1e3;
    limits.SetRatios(state, journal);
  }
  SetMemory(state, memory);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Json().size()));
}
BENCHMARK_CAPTURE(BM_Intake, ModuleAlone_bytes, Route::ModuleAlone, zelbench::MessageKind::ByteBlock)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Intake, ModuleAlone_text, Route::ModuleAlone, zelbench::MessageKind::Text)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Intake, PagePost, Route::PagePost, zelbench::MessageKind::ByteBlock)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Intake, JournalWatched, Route::JournalWatched, zelbench::MessageKind::ByteBlock)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Intake, ModuleJournal, Route::ModuleJournal, zelbench::MessageKind::ByteBlock)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Per-message overhead: a message of about 200 bytes, module alone.
void BM_Intake_SmallMessage(benchmark::State& state, zelbench::MessageKind kind) {
  ZelPLMBaseLifeCycleCmdController_var controller = LivePanel(1, zelbench::Pages::None);
  const std::string message = R"(refreshsession=[{"objectId":{"attributes":[{"name":"physicalid","value":")" +
                              zelbench::PartId(1) + R"("},{"name":"cestamp","value":"CE.1"}]}}])";
  (void)controller->ComponentAction(zelbench::MessageEvent(kind, message).Get());
  for (auto _ : state) benchmark::DoNotOptimize(controller->ComponentAction(zelbench::MessageEvent(kind, message).Get()));
  state.counters["message_bytes"] = static_cast<double>(message.size());
  controller = nullptr;
  ZelEventLoop::Get().RunUntilIdle();
}
BENCHMARK_CAPTURE(BM_Intake_SmallMessage, bytes, zelbench::MessageKind::ByteBlock);
BENCHMARK_CAPTURE(BM_Intake_SmallMessage, text, zelbench::MessageKind::Text);

// ---------------------------------------------------------------------------------------------
// Parts of the module's intake, each alone (for the breakdown).
// ---------------------------------------------------------------------------------------------

void BM_IntakePart_Decode(benchmark::State& state) {
  ZelCAfrComponentControllerArg_var event = zelbench::MessageEvent(zelbench::MessageKind::ByteBlock, Message());
  const ZelBaseUnknown_var item = event->GetItems()[1];
  const auto decode = [&item] {
    ZelUnicodeString name, payload;
    return ZelPLMBaseLifeCycleCmdController::DecodeByteBlockMessage(item, name, payload);
  };
  for (auto _ : state) benchmark::DoNotOptimize(decode());
  SetMemory(state, zelbench::MeasureMemory(decode));
}
BENCHMARK(BM_IntakePart_Decode)->Unit(benchmark::kMillisecond);

// The reads the "refreshsession" handler makes over the decoded payload.
void BM_IntakePart_ReadJson(benchmark::State& state) {
  const ZelUnicodeString payload{std::string_view(Json())};
  const auto read = [&payload] {
    JSON::JIStreamList elements;
    (void)JSON::JIStream::ParseJSONArray(payload, elements);
    std::size_t found = 0;
    for (const JSON::JIStream& element : elements) {
      JSON::JIStream object;
      (void)element.ReadObject("objectId", object);
      JSON::JIStreamList attributes;
      (void)object.ReadObjects("attributes", attributes);
      for (const JSON::JIStream& attribute : attributes) {
        ZelUnicodeString name, value;
        (void)attribute.ReadString("name", name);
        (void)attribute.ReadString("value", value);
        found += value.Utf8().size();
      }
    }
    return found;
  };
  for (auto _ : state) benchmark::DoNotOptimize(read());
  SetMemory(state, zelbench::MeasureMemory(read));
}
BENCHMARK(BM_IntakePart_ReadJson)->Unit(benchmark::kMillisecond);

void BM_IntakePart_PLMIDCompletionCached(benchmark::State& state) {
  ZelPLMBaseLifeCycleCmdController_var controller = LivePanel(kObjects, zelbench::Pages::None);
  ZelListValZelUnicodeString identifiers;
  for (int i = 1; i <= kObjects; ++i) identifiers.Append(ZelUnicodeString(zelbench::PartId(i).c_str()));
  {
    ZelListValZelPLMID plmids;
    (void)controller->PLMIDCompletion(identifiers, plmids);
  }
  const auto complete = [&] {
    ZelListValZelPLMID plmids;
    return controller->PLMIDCompletion(identifiers, plmids);
  };
  for (auto _ : state) benchmark::DoNotOptimize(complete());
  SetMemory(state, zelbench::MeasureMemory(complete));
  controller = nullptr;
  ZelEventLoop::Get().RunUntilIdle();
}
BENCHMARK(BM_IntakePart_PLMIDCompletionCached)->Unit(benchmark::kMillisecond);

void BM_IntakePart_SessionRecords(benchmark::State& state) {
  zelbench::LoadWorld({.count = kObjects});
  ZelVar<ZelIPLMUpdateSessionAfterShortTransaction> updater;
  (void)ZelIPLMUpdateSessionAfterShortTransaction::Create(2, updater.Put());
  std::vector<ZelPLMID> plmids;
  std::vector<ZelOmxKeyValueBlock> blocks(kObjects);
  for (int i = 1; i <= kObjects; ++i) {
    plmids.push_back(ZelPLMWorld::GetPLMID("Part" + std::to_string(i)));
    ZelOmxKeyValueBlock& block = blocks[static_cast<std::size_t>(i - 1)];
    (void)block.SetValue(ZelOmxKeyString("cestamp"), ZelOmxAny(ZelUnicodeString("CE.1.7f3a90c2")));
    (void)block.SetValue(ZelOmxKeyString("project"), ZelOmxAny(ZelUnicodeString("Default Project: Engine/Gearbox Programme")));
    (void)block.SetValue(ZelOmxKeyString("owner"), ZelOmxAny(ZelUnicodeString("Designer 1")));
    (void)block.SetValue(ZelOmxKeyString("organization"), ZelOmxAny(ZelUnicodeString("Company Name Engineering")));
  }
  const auto update = [&] {
    (void)updater->Start();
    for (std::size_t i = 0; i < plmids.size(); ++i) (void)updater->RecordWithAttributes(plmids[i], ZelPLMTypeH(), blocks[i]);
    return updater->Apply();
  };
  for (auto _ : state) benchmark::DoNotOptimize(update());
  SetMemory(state, zelbench::MeasureMemory(update));
}

// The attribute blocks the handler fills for each object (four values each).
void BM_IntakePart_AttributeBlocks(benchmark::State& state) {
  const ZelUnicodeString values[] = {ZelUnicodeString("CE.1.7f3a90c2"),
                                     ZelUnicodeString("Default Project: Engine/Gearbox Programme"),
                                     ZelUnicodeString("Designer 1"), ZelUnicodeString("Company Name Engineering")};
  const ZelUnicodeString names[] = {ZelUnicodeString("cestamp"), ZelUnicodeString("project"),
                                    ZelUnicodeString("owner"), ZelUnicodeString("organization")};
  const auto fill = [&] {
    std::vector<ZelOmxKeyValueBlock> blocks(kObjects);
    for (ZelOmxKeyValueBlock& block : blocks)
      for (int k = 0; k < 4; ++k) (void)block.SetValue(ZelOmxKeyString(names[k]), ZelOmxAny(values[k]));
    return blocks.size();
  };
  for (auto _ : state) benchmark::DoNotOptimize(fill());
  SetMemory(state, zelbench::MeasureMemory(fill));
}
BENCHMARK(BM_IntakePart_AttributeBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntakePart_SessionRecords)->Unit(benchmark::kMillisecond);

}  // namespace
