// Page-to-host intake: a "refreshsession" message of 10,000 objects (about 3 MB once escaped
// as the page sends it) through ComponentAction — decoding, dispatch, PLMID completion and the
// session updater's recordings — against the limit, a plain simdjson DOM parse and walk of the
// same JSON, and what a typical bridge does, an nlohmann::json parse and walk.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "JSON.h"
#include "ZelEventLoop.h"
#include "ZelIPLMUpdateSessionAfterShortTransaction.h"
#include "ZelOmxAny.h"
#include "ZelPLMWorld.h"

namespace {

constexpr int kObjects = 10000;

// The JSON of a "refreshsession" payload naming objects 1..count, each with the four
// attributes the handler passes on.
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
  static const std::string message = "refreshsession=" + zelbench::PageEscape(Json());
  return message;
}

// A live panel that has received "pageLoaded" with the operation 5, so that it holds a
// session updater, in a world of the message's objects.
ZelPLMBaseLifeCycleCmdController_var LivePanel(int objects) {
  zelbench::LoadWorld({.count = objects});
  ZelPLMBaseLifeCycleCmdController_var controller = zelbench::OpenPanel();
  (void)controller->SetOperation(5);
  (void)controller->ComponentAction(zelbench::MessageEvent(zelbench::MessageKind::ByteBlock, "pageLoaded").Get());
  ZelEventLoop::Get().RunUntilIdle();
  return controller;
}

// ---------------------------------------------------------------------------------------------
// The limit and the typical bridge.
// ---------------------------------------------------------------------------------------------

// Walks what the handler reads: every element's identifier and attribute names and values.
template <class Element>
std::size_t WalkSimdjson(Element array) {
  std::size_t found = 0;
  for (simdjson::dom::element element : array.get_array()) {
    simdjson::dom::array attributes;
    if (element["objectId"]["attributes"].get_array().get(attributes)) continue;
    for (simdjson::dom::element attribute : attributes) {
      std::string_view name, value;
      if (attribute["name"].get_string().get(name) || attribute["value"].get_string().get(value)) continue;
      if (name == "physicalid" || name == "cestamp" || name == "project" || name == "owner" ||
          name == "organization")
        found += value.size();
    }
  }
  return found;
}

void BM_Limit_SimdjsonDomParseWalk(benchmark::State& state) {
  const std::string& json = Json();
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(json.data(), json.size()).get(root)) state.SkipWithError("parse");
    benchmark::DoNotOptimize(WalkSimdjson(root));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
  state.counters["json_bytes"] = static_cast<double>(json.size());
  state.counters["message_bytes"] = static_cast<double>(Message().size());
}
BENCHMARK(BM_Limit_SimdjsonDomParseWalk)->Unit(benchmark::kMillisecond);

void BM_Bridge_NlohmannParseWalk(benchmark::State& state) {
  const std::string& json = Json();
  for (auto _ : state) {
    const nlohmann::json root = nlohmann::json::parse(json);
    std::size_t found = 0;
    for (const auto& element : root) {
      for (const auto& attribute : element["objectId"]["attributes"]) {
        const std::string& name = attribute["name"].get_ref<const std::string&>();
        if (name == "physicalid" || name == "cestamp" || name == "project" || name == "owner" ||
            name == "organization")
          found += attribute["value"].get_ref<const std::string&>().size();
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_Bridge_NlohmannParseWalk)->Unit(benchmark::kMillisecond);

// Seconds of one simdjson parse and walk of the payload's JSON (the best of a few).
double SimdjsonSeconds() {
  const std::string& json = Json();
  simdjson::dom::parser parser;
  double best = 1e9;
  for (int round = 0; round < 20; ++round) {
    const auto start = std::chrono::steady_clock::now();
    simdjson::dom::element root;
    if (!parser.parse(json.data(), json.size()).get(root)) benchmark::DoNotOptimize(WalkSimdjson(root));
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// The module's intake, whole and in parts.
// ---------------------------------------------------------------------------------------------

void BM_Intake_RefreshSession(benchmark::State& state, zelbench::MessageKind kind) {
  ZelPLMBaseLifeCycleCmdController_var controller = LivePanel(kObjects);
  ZelCAfrComponentControllerArg_var event = zelbench::MessageEvent(kind, Message());
  (void)controller->ComponentAction(event);  // the first call resolves the identifiers
  if (ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID") != 1) state.SkipWithError("no server request");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(controller->ComponentAction(event));
  const double perMessage = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                            static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Message().size()));
  // The limit measured again right here, so that this row carries its own ratio.
  state.counters["x_simdjson"] = perMessage / SimdjsonSeconds();

  // Peak memory of one more message, above what was held before it.
  ZelEventLoop::Get().RunUntilIdle();
  zelbench::ResetPeak();
  const std::int64_t before = zelbench::AllocatedBytes();
  (void)controller->ComponentAction(event);
  const double extra = static_cast<double>(zelbench::PeakAllocatedBytes() - before);
  state.counters["peak_extra_MB"] = extra / 1e6;
  state.counters["peak_x_payload"] = extra / static_cast<double>(Message().size());
  state.counters["requests"] = ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID");
  controller = nullptr;
  ZelEventLoop::Get().RunUntilIdle();
}
BENCHMARK_CAPTURE(BM_Intake_RefreshSession, bytes, zelbench::MessageKind::ByteBlock)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Intake_RefreshSession, text, zelbench::MessageKind::Text)->Unit(benchmark::kMillisecond);

// Per-message overhead: a message of about 200 bytes through the same path.
void BM_Intake_SmallMessage(benchmark::State& state, zelbench::MessageKind kind) {
  ZelPLMBaseLifeCycleCmdController_var controller = LivePanel(1);
  const std::string json = R"([{"objectId":{"attributes":[{"name":"physicalid","value":")" +
                           zelbench::PartId(1) + R"("},{"name":"cestamp","value":"CE.1"}]}}])";
  const std::string message = "refreshsession=" + zelbench::PageEscape(json);
  ZelCAfrComponentControllerArg_var event = zelbench::MessageEvent(kind, message);
  (void)controller->ComponentAction(event);
  for (auto _ : state) benchmark::DoNotOptimize(controller->ComponentAction(event));
  state.counters["message_bytes"] = static_cast<double>(message.size());
  controller = nullptr;
  ZelEventLoop::Get().RunUntilIdle();
}
BENCHMARK_CAPTURE(BM_Intake_SmallMessage, bytes, zelbench::MessageKind::ByteBlock);
BENCHMARK_CAPTURE(BM_Intake_SmallMessage, text, zelbench::MessageKind::Text);

void BM_IntakePart_Decode(benchmark::State& state) {
  ZelCAfrComponentControllerArg_var event = zelbench::MessageEvent(zelbench::MessageKind::ByteBlock, Message());
  const ZelBaseUnknown_var item = event->GetItems()[1];
  for (auto _ : state) {
    ZelUnicodeString name, payload;
    benchmark::DoNotOptimize(ZelPLMBaseLifeCycleCmdController::DecodeByteBlockMessage(item, name, payload));
  }
}
BENCHMARK(BM_IntakePart_Decode)->Unit(benchmark::kMillisecond);

// The reads the "refreshsession" handler makes over the decoded payload.
void BM_IntakePart_ReadJson(benchmark::State& state) {
  const ZelUnicodeString payload{std::string_view(Json())};
  for (auto _ : state) {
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
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_IntakePart_ReadJson)->Unit(benchmark::kMillisecond);

void BM_IntakePart_PLMIDCompletionCached(benchmark::State& state) {
  ZelPLMBaseLifeCycleCmdController_var controller = LivePanel(kObjects);
  ZelListValZelUnicodeString identifiers;
  for (int i = 1; i <= kObjects; ++i) identifiers.Append(ZelUnicodeString(zelbench::PartId(i).c_str()));
  {
    ZelListValZelPLMID plmids;
    (void)controller->PLMIDCompletion(identifiers, plmids);
  }
  for (auto _ : state) {
    ZelListValZelPLMID plmids;
    benchmark::DoNotOptimize(controller->PLMIDCompletion(identifiers, plmids));
  }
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
  for (auto _ : state) {
    (void)updater->Start();
    for (std::size_t i = 0; i < plmids.size(); ++i) (void)updater->RecordWithAttributes(plmids[i], ZelPLMTypeH(), blocks[i]);
    benchmark::DoNotOptimize(updater->Apply());
  }
}
BENCHMARK(BM_IntakePart_SessionRecords)->Unit(benchmark::kMillisecond);

}  // namespace
