// The scenario suite: every tests/scenarios/*.json is played by the simulator; it must run with
// every expectation holding, and its transcript must be the checked-in NAME.expected.jsonl
// (regenerate with scripts/regen-transcripts.sh after an intended change, and review the diff).
// Bad scenarios (tests/scenarios/bad) must be refused with their message and status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ZelBaseUnknown.h"
#include "ZelHostControls.h"
#include "ZelHostMain.h"
#include "ZelHostRunner.h"
#include "ZelHostScenario.h"
#include "ZelHostTranscript.h"
#include "ZelTrace.h"

namespace {

const std::string kDir = std::string(ZEL_TEST_DATA) + "/scenarios";

std::vector<std::string> ScenarioNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kDir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Plays a scenario file as `zelhost run` does, without echoing the traces.
struct Played {
  ZelHostRunResult result;
  std::string transcript;
  bool read = false;
  std::string readError;
};

Played Play(const std::string& path) {
  Played played;
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  if (!ZelHostLoadScenario(path, scenario, error)) {
    played.readError = error.Text();
    return played;
  }
  played.read = true;
  ZelHostTranscript transcript;
  played.result = ZelHostRunScenario(scenario, transcript);
  played.transcript = transcript.Text();
  return played;
}

class ScenarioSuite : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ZelSetHostInstallation(ZelHostDefaultInstallation());
    ZelSetTraceEcho(false);
  }
  void TearDown() override { ZelSetTraceEcho(true); }
};

TEST_P(ScenarioSuite, RunsAndMatchesItsExpectedTranscript) {
  const std::string base = kDir + "/" + GetParam();
  const auto liveBefore = ZelBaseUnknown::LiveObjects();
  const Played played = Play(base + ".json");
  ASSERT_TRUE(played.read) << played.readError;
  EXPECT_EQ(played.result.status, ZelHostExitOk) << played.result.message;
  // A scenario ends with a clean host: everything it made is gone.
  EXPECT_EQ(ZelBaseUnknown::LiveObjects(), liveBefore);

  const std::string expectedPath = base + ".expected.jsonl";
  ASSERT_TRUE(std::filesystem::exists(expectedPath))
      << expectedPath << " is missing: run scripts/regen-transcripts.sh and review it";
  const auto expected = Lines(ReadFile(expectedPath));
  const auto actual = Lines(played.transcript);
  const std::size_t common = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (expected[i] != actual[i]) {
      FAIL() << GetParam() << ": transcript line " << (i + 1) << " differs\n  expected: " << expected[i]
             << "\n  actual:   " << actual[i] << "\n(scripts/regen-transcripts.sh after an intended change)";
    }
  }
  if (expected.size() != actual.size()) {
    const auto& longer = expected.size() > actual.size() ? expected : actual;
    FAIL() << GetParam() << ": the transcript has " << actual.size() << " lines, " << expected.size()
           << " expected; first extra line " << (common + 1) << ": " << longer[common];
  }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ScenarioSuite);
INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioSuite, ::testing::ValuesIn(ScenarioNames()),
                         [](const ::testing::TestParamInfo<std::string>& row) {
                           std::string name = row.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Bad scenarios: the status and the words of the message, including the place.
struct BadCase {
  const char* file;
  int status;
  const char* message;
};

const BadCase kBadCases[] = {
    {"malformed.json", ZelHostExitBad, "malformed.json:4:"},
    {"unknown-step.json", ZelHostExitBad, "unknown-step.json:5:13: steps[1]: unknown step \"jump\""},
    {"missing-world.json", ZelHostExitBad, "world: "},
    {"unknown-member.json", ZelHostExitBad, "steps[0]: \"objects\" is missing (members given: do, objets)"},
    {"bad-call.json", ZelHostExitBad, "must name a page function"},
    {"unknown-header.json", ZelHostExitBad, "there is no command header \"NoSuchHdr\""},
    {"unknown-object.json", ZelHostExitBad, "steps[0]: the world has no object \"Screw\""},
    {"failing-expectation.json", ZelHostExitFailed, "failing-expectation.json:7:5: steps[2]: expectation not met"},
    {"page-refuses.json", ZelHostExitFailed, "steps[1]: the page could not do it: Error: no context menu is open"},
};

class BadScenario : public ::testing::TestWithParam<BadCase> {
 protected:
  void SetUp() override {
    ZelSetHostInstallation(ZelHostDefaultInstallation());
    ZelSetTraceEcho(false);
  }
  void TearDown() override { ZelSetTraceEcho(true); }
};

TEST_P(BadScenario, IsRefusedWithItsMessage) {
  const BadCase& c = GetParam();
  const std::string path = kDir + "/bad/" + c.file;
  const Played played = Play(path);
  const int status = played.read ? played.result.status : ZelHostExitBad;
  const std::string message = played.read ? played.result.message : played.readError;
  EXPECT_EQ(status, c.status) << message;
  EXPECT_NE(message.find(c.message), std::string::npos) << "message: " << message;
}

INSTANTIATE_TEST_SUITE_P(Bad, BadScenario, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& row) {
                           std::string name = row.param.file;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The command line: usage errors are status 2, --help on every verb is 0.
struct UsageCase {
  std::vector<const char*> args;
  int status;
  const char* text;  // in the output (status 0) or the error output
};

class Usage : public ::testing::TestWithParam<UsageCase> {};

std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

TEST_P(Usage, AnswersItsStatus) {
  const UsageCase& c = GetParam();
  std::vector<const char*> argv{"zelhost"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  ZelSetTraceEcho(false);
  const int status = ZelHostMain(static_cast<int>(argv.size()), argv.data(), out, err);
  ZelSetTraceEcho(true);
  const std::string text = Contents(status == 0 ? out : err);
  std::fclose(out);
  std::fclose(err);
  EXPECT_EQ(status, c.status);
  EXPECT_NE(text.find(c.text), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Usage,
    ::testing::Values(UsageCase{{}, 2, "usage: zelhost"}, UsageCase{{"--help"}, 0, "verbs:"},
                      UsageCase{{"demo", "--help"}, 0, "usage: zelhost demo"},
                      UsageCase{{"run", "--help"}, 0, "usage: zelhost run"},
                      UsageCase{{"help", "run"}, 0, "usage: zelhost run"},
                      UsageCase{{"run"}, 2, "run needs a scenario file"},
                      UsageCase{{"run", "a.json", "b.json"}, 2, "unexpected argument b.json"},
                      UsageCase{{"run", "a.json", "--transcript"}, 2, "--transcript needs a file name"},
                      UsageCase{{"demo", "--colour"}, 2, "unknown option --colour"},
                      UsageCase{{"fly"}, 2, "unknown verb fly"},
                      UsageCase{{"run", "/nonexistent/scenario.json"}, 2, "cannot read the scenario file"}));

}  // namespace

namespace {

// The demo's account shows what a first-time user is to see of the module's road.
TEST(Demo, AccountShowsTheRoadOfBothCommands) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  const char* argv[] = {"zelhost", "demo"};
  ZelSetTraceEcho(false);
  const int status = ZelHostMain(2, argv, out, err);
  ZelSetTraceEcho(true);
  const std::string account = Contents(out);
  const std::string problems = Contents(err);
  std::fclose(out);
  std::fclose(err);
  ASSERT_EQ(status, ZelHostExitOk) << problems;
  const char* const kShown[] = {
      "panel URL         https://plm.example.com:443/enovia/webapps/OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html?widget=ENOLCMG_AP",
      "host -> page      addItems([{ physicalId:'B0170000000000000000000000000001', name:'Bolt'},{ physicalId:'B0170000000000000000000000000002', name:'Nut'}]);",
      "page -> host      onMaturityModification=",
      "session update    RecordWithAttributes  plmid=B0170000000000000000000000000001",
      "session update    Apply",
      "results window    \"New evolutions\"",
      "command started   ZelPLMEvolutionDoneHdr  (SourceObjects=B0170000000000000000000000000001,B0170000000000000000000000000002,"
      "CreatedObjects=B0170000000000000000000000000011,B0170000000000000000000000000012)",
      "panel title       \"NewEvolution - 2 Objects\"",
  };
  for (const char* line : kShown) EXPECT_NE(account.find(line), std::string::npos) << "not in the account: " << line;
  // Written to a file, not a terminal: no colour.
  EXPECT_EQ(account.find("\033["), std::string::npos);
}

}  // namespace
