// The interactive run: `zelhost run --hold` keeps serving the panel after the last step, the
// page's clock following the wall clock, and shows what the page posts as it comes;
// `--record FILE` writes the scenario with those posts as its last steps, and that recording
// replays to the same messages, as a regression test of its own. A scripted click in the page
// stands for the person; the headed row runs a visible browser under Xvfb.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "PageAuthorFixture.h"

namespace pageauthor {
namespace {

const char* kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Clicks</title></head>
<body>
<button id="go">Go</button>
<script>
function InitMap(serverUrl) {}
function addItem(physicalId, name) {}
function addItems(entries) {}
document.getElementById('go').addEventListener('click', function () {
  zelHost.postMessage('onLogLineToTRAMOXOUTPUT=clicked');
  zelHost.postMessage('ClosePanel=');
});
// The person, scripted: a click on the button some time after the scenario's last step.
function clickSoon(ms) { setTimeout(function () { document.getElementById('go').click(); }, ms); }
window.addEventListener('load', function () { zelHost.postMessage('pageLoaded'); });
</script>
</body></html>
)";

std::string Scenario() {
  return R"({
  "description": "A person clicks in the page",
  "world": ")" + kWorld + R"(",
  "webroot": "site",
  "server": "routes.json",
  "protocolCheck": true,
)" + kMaturityStart + R"(,
    { "expect": "page.script", "script": { "contains": "addItems([" } },
    { "do": "page", "call": "clickSoon", "args": [300] }
  ]
}
)";
}

std::vector<std::string> Messages(const std::string& transcript) {
  std::vector<std::string> texts;
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json event = nlohmann::json::parse(line);
    if (event["kind"] == "page.message") texts.push_back(event["text"]);
  }
  return texts;
}

// An X server of the test's own, for a visible browser.
class Xvfb {
 public:
  bool Start(std::string& problem) {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) {
      problem = "no Xvfb (Debian's package xvfb)";
      return false;
    }
    for (int display = 90 + ::getpid() % 50; display < 200; ++display) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
      if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(display) + "-lock")) continue;
      _Pid = ::fork();
      if (_Pid == 0) {
        const std::string name = ":" + std::to_string(display);
        ::execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                static_cast<char*>(nullptr));
        ::_exit(127);
      }
      for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!std::filesystem::exists(socket)) break;
      _Display = ":" + std::to_string(display);
      return true;
    }
    problem = "Xvfb did not start";
    return false;
  }
  ~Xvfb() {
    if (_Pid > 0) {
      ::kill(_Pid, SIGTERM);
      ::waitpid(_Pid, nullptr, 0);
    }
  }
  const std::string& Display() const { return _Display; }

 private:
  pid_t _Pid = -1;
  std::string _Display;
};

struct InteractiveCase {
  const char* name;
  bool headed;
};

class InteractiveRun : public AuthorTest, public ::testing::WithParamInterface<InteractiveCase> {};

TEST_P(InteractiveRun, ShowsTheClickLiveAndItsRecordingReplaysToTheSameMessages) {
  NeedEngine("chromium");
  if (IsSkipped()) return;
  Xvfb xvfb;
  std::string problem;
  const char* display = std::getenv("DISPLAY");
  const std::string savedDisplay = display ? display : "";
  std::vector<std::string> headed;
  if (GetParam().headed) {
    if (!xvfb.Start(problem)) GTEST_SKIP() << problem;
    ::setenv("DISPLAY", xvfb.Display().c_str(), 1);
    headed.push_back("--headed");
  }
  // The browser of this process starts again, headed or not as the row asks.
  ZelWebShutdownEngines();
  WriteFile(Path("site/") + kPanelPage, kPage);
  WriteFile(Path("clicks.json"), Scenario());
  WriteFile(Path("routes.json"), R"({"routes": []})");
  std::filesystem::create_directories(Path("recorded"));  // the recording names its paths from there
  std::vector<std::string> args{"run", Path("clicks.json"), "--engine", "chromium", "--hold",
                                "--record", Path("recorded/clicks.json"), "--transcript", Path("live.jsonl")};
  args.insert(args.end(), headed.begin(), headed.end());
  const Answer live = Zelhost(args);
  ZelWebShutdownEngines();
  ZelWebSetHeaded(false);
  if (display) {
    ::setenv("DISPLAY", savedDisplay.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
  ASSERT_EQ(live.status, 0) << live.err << live.out;
  // Live: the click's messages came after the scenario's steps, and the account showed them.
  EXPECT_NE(live.err.find("the panel stays open"), std::string::npos) << live.err;
  EXPECT_NE(live.out.find("page -> host      onLogLineToTRAMOXOUTPUT=clicked"), std::string::npos) << live.out;
  const std::string liveTranscript = ReadFile(Path("live.jsonl"));
  EXPECT_NE(liveTranscript.find("\"kind\":\"panel.delete\""), std::string::npos);
  EXPECT_EQ(liveTranscript.find("page.protocol"), std::string::npos) << liveTranscript;

  // The recording: the scenario's steps, then the page's two posts.
  const nlohmann::json recorded = nlohmann::json::parse(ReadFile(Path("recorded/clicks.json")));
  const auto& steps = recorded["steps"];
  ASSERT_EQ(steps.size(), 6u) << recorded.dump(2);
  EXPECT_EQ(steps[4], (nlohmann::json{{"do", "page"}, {"post", "onLogLineToTRAMOXOUTPUT=clicked"}, {"panel", "ChangeMaturityCmd"}}));
  EXPECT_EQ(steps[5]["post"], "ClosePanel=");
  EXPECT_EQ(recorded["server"], "../routes.json") << "the route file, named from the recording's folder";

  // It replays to the same messages, and it is a regression test: its expected transcript,
  // once written, holds on the next run.
  const std::string replay = Path("recorded/clicks.json");
  const Answer first = Zelhost({"run", replay, "--quiet", "--engine", "chromium", "--update", "--transcript", Path("replay.jsonl")});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(Messages(ReadFile(Path("replay.jsonl"))), Messages(liveTranscript));
  const Answer again = Zelhost({"run", replay, "--quiet", "--engine", "chromium"});
  EXPECT_EQ(again.status, 0) << again.err;
}

INSTANTIATE_TEST_SUITE_P(Browsers, InteractiveRun,
                         ::testing::Values(InteractiveCase{"Headless", false}, InteractiveCase{"HeadedUnderXvfb", true}),
                         [](const auto& row) { return std::string(row.param.name); });

// Usage: --headed needs the browser; --hold and --record take one scenario. The engine is
// named, so that ZEL_ENGINE=chromium in the environment does not change the case.
TEST(InteractiveUsage, IsRefusedWhereItCannotWork) {
  EXPECT_EQ(Zelhost({"run", "a.json", "--headed", "--engine", "embedded"}).status, 2);
  EXPECT_NE(Zelhost({"run", "a.json", "--headed", "--engine", "embedded"}).err.find("--headed needs --engine chromium"), std::string::npos);
  EXPECT_NE(Zelhost({"run", "a.json", "b.json", "--record", "r.json"}).err.find("--record takes one scenario"), std::string::npos);
  EXPECT_NE(Zelhost({"run", "a.json", "b.json", "--hold"}).err.find("--hold takes one scenario"), std::string::npos);
}

}  // namespace
}  // namespace pageauthor
