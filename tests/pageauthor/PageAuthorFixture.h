// What a widget author does with zelhost: writes a page into a web root of their own and a
// scenario for it, and runs `zelhost run` on it. Each test works in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ZelHostMain.h"
#include "ZelTestFiles.h"
#include "ZelTrace.h"
#include "ZelWebEngine.h"

namespace pageauthor {

inline const std::string kTests = std::string(ZEL_TEST_DATA);
inline const std::string kWorld = kTests + "/scenarios/worlds/parts.json";
inline const std::string kPanelPage = "OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html";
// A scenario's maturity header and its first step, the command started on two parts (the
// scenarios here go on with their own steps after it).
inline const std::string kMaturityStart = R"(  "headers": [
    { "id": "ZelPLMChangeMaturityWidgetCmdHdr", "class": "widget", "widget": "LCM_MATURITY", "operation": 1,
      "name": "ZelPLMChangeMaturityWidgetCmd", "panel": "ChangeMaturity", "lifecycle": 1 }
  ],
  "steps": [
    { "do": "start", "header": "ZelPLMChangeMaturityWidgetCmdHdr",
      "arguments": { "SelectedObject1": "B0170000000000000000000000000001",
                     "SelectedObject2": "B0170000000000000000000000000002" } })";

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// What `zelhost ARGS...` answered.
struct Answer {
  int status = -1;
  std::string out, err;
};

inline std::string Contents(std::FILE* file) { return ZelTestContents(file); }

inline Answer Zelhost(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"zelhost"};
  for (const auto& a : args) argv.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Answer answer;
  if (!out || !err) return answer;
  ZelSetTraceEcho(false);
  answer.status = ZelHostMain(static_cast<int>(argv.size()), argv.data(), out, err);
  ZelSetTraceEcho(true);
  answer.out = Contents(out);
  answer.err = Contents(err);
  std::fclose(out);
  std::fclose(err);
  ZelWebSetEngine(ZelWebEngine::Embedded);  // the process setting, as it was
  return answer;
}

// A folder of the test's own, removed afterwards.
class AuthorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    _Dir = (std::filesystem::temp_directory_path() / ("zel-author-" + std::to_string(::getpid()) + "-" + name)).string();
    std::filesystem::remove_all(_Dir);
    std::filesystem::create_directories(_Dir);
  }
  void TearDown() override { std::filesystem::remove_all(_Dir); }

  // Skips the test when the engine cannot run here (Chromium without its package); the test
  // returns when IsSkipped() after the call.
  void NeedEngine(const std::string& engine) {
    std::string problem;
    if (engine == "chromium" && FAILED(ZelWebCheckChromium(problem))) GTEST_SKIP() << problem;
  }

  std::string Path(const std::string& name) const { return _Dir + "/" + name; }
  std::string _Dir;
};

}  // namespace pageauthor
