// A panel at scale, on Chromium: 100,000 objects picked by the user are shown in the page
// (one addItems call of 100,000 literal objects, beyond the embedded engine's constants per
// script: docs/page-api.md), and the page refreshes every one of them in the session. The
// world and the scenario are written here (a checked-in world of that size would weigh
// megabytes); the scenario's own expectations say what must happen. Skipped without a browser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ZelHostMain.h"
#include "ZelHostRunner.h"
#include "ZelHostScenario.h"
#include "ZelHostTranscript.h"
#include "ZelHostControls.h"
#include "ZelTrace.h"
#include "ZelWebEngine.h"

namespace {

constexpr int kObjects = 100000;

std::string PartId(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "5CA1E%011X%016llX", 0x100, static_cast<unsigned long long>(i));
  return text;
}

std::string WorldJson() {
  std::string json = "{\"objects\": [\n";
  for (int i = 1; i <= kObjects; ++i) {
    const std::string n = std::to_string(i);
    json += R"( {"name": "Part)" + n + R"(", "id": ")" + PartId(i) + R"(", "kind": "reference", "alias": "Part )" + n +
            R"(", "attributes": {"current": "IN_WORK", "cestamp": "CE.)" + n + R"("}, "operations": [1, 2, 5, 10]})" +
            (i < kObjects ? ",\n" : "\n");
  }
  return json + "]}\n";
}

std::string ScenarioJson() {
  std::string names;
  for (int i = 1; i <= kObjects; ++i) names += std::string(i > 1 ? "," : "") + "\"Part" + std::to_string(i) + "\"";
  const std::string first = PartId(1), last = PartId(kObjects);
  return R"({"description": "100,000 objects shown in a panel and refreshed from the page",
  "world": "world.json",
  "headers": [{"id": "ScaleHdr", "class": "widget", "widget": "LCM_MATURITY", "operation": 1,
               "name": "ZelPLMChangeMaturityWidgetCmd", "panel": "Scale", "lifecycle": 1, "updateCSO": true}],
  "steps": [
    {"do": "start", "header": "ScaleHdr"},
    {"do": "select", "objects": [)" + names + R"(]},
    {"expect": "panel.title", "title": "Scale - 100000 Objects"},
    {"expect": "page.script", "script": {"contains": ["addItems([{ physicalId:')" + first + R"(', name:'Part 1'}",
        "{ physicalId:')" + last + R"(', name:'Part 100000'}]);"]}, "result": "undefined"},
    {"expectNo": "page.error"},
    {"do": "page", "call": "userRefreshObjects", "args": [null, {"cestamp": "CE.refreshed"}]},
    {"expect": "page.message", "text": {"contains": ["refreshsession=", ")" + last + R"("]}},
    {"expect": "session.update", "call": "Apply", "count": 100000, "applied": 100000, "status": 0},
    {"expectNo": "page.error", "after": "start"},
    {"do": "page", "call": "userClose"},
    {"expect": "panel.delete", "panel": "ScaleCmd"}]})";
}

TEST(Scale, HundredThousandObjectsAreShownAndRefreshedFromThePageOnChromium) {
  std::string problem;
  if (FAILED(ZelWebCheckChromium(problem))) GTEST_SKIP() << problem;
  const std::string dir = ::testing::TempDir() + "/zelhost-scale-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    std::ofstream world(dir + "/world.json", std::ios::binary);
    world << WorldJson();
    std::ofstream scenario(dir + "/scale.json", std::ios::binary);
    scenario << ScenarioJson();
  }
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  ASSERT_TRUE(ZelHostLoadScenario(dir + "/scale.json", scenario, error)) << error.Text();
  ZelSetHostInstallation(ZelHostDefaultInstallation());
  ZelWebSetEngine(ZelWebEngine::Chromium);
  // A hundred thousand objects in one call: generous bounds, so that a slow machine (or the
  // sanitizer build) is not taken for a browser that stopped answering.
  const ZelWebBrowserBounds bounds = ZelWebGetBrowserBounds();
  ZelWebSetBrowserBounds({.startMs = 120000, .answerMs = 120000, .scriptMs = 120000, .loadMs = 120000});
  ZelSetTraceEcho(false);
  ZelHostTranscript transcript;
  const ZelHostRunResult result = ZelHostRunScenario(scenario, transcript);
  ZelSetTraceEcho(true);
  ZelWebSetBrowserBounds(bounds);
  ZelWebSetEngine(ZelWebEngine::Embedded);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(result.status, ZelHostExitOk) << result.message.substr(0, 4000);
}

}  // namespace
