// zelhost run --watch: the scenario runs again when its file changes, each run with its
// outcome, until Ctrl-C; the exit status is the last run's.
#include "PageAuthorFixture.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace pageauthor {
namespace {

// `expected` goes into the JSON as it is, so it must hold no quotes or backslashes. It is the text
// the last step waits for, and so decides whether the run passes.
std::string Scenario(const char* expected) {
  return std::string(R"({
  "world": ")") + kWorld + "\",\n" + kMaturityStart + R"(,
    { "expect": "page.message", "text": ")" + expected + R"(" }
  ]
}
)";
}

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Waits (at most a minute of wall time) until the file holds `piece` `times` times.
bool WaitFor(const std::string& path, const std::string& piece, std::size_t times) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < until) {
    // At least `times`, not exactly: the count may already have passed it between two polls.
    if (Count(ReadFile(path), piece) >= times) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST_F(AuthorTest, WatchRunsTheScenarioAgainWhenItsFileChanges) {
  const std::string scenario = Path("watched.json");
  const std::string output = Path("watch.out");
  WriteFile(scenario, Scenario("pageLoaded"));
  // The tool runs in a child process, so that SIGINT ends the watch and not the test program.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::FILE* out = std::fopen(output.c_str(), "w");
    // `_exit` leaves without the test program's exit handlers, which belong to the parent.
    if (!out) ::_exit(99);
    // Unbuffered, so the parent sees each line while the child runs; `_exit` would also drop what
    // a buffer still held.
    std::setvbuf(out, nullptr, _IONBF, 0);
    const char* argv[] = {"zelhost", "run", scenario.c_str(), "--watch", "--quiet"};
    ZelSetTraceEcho(false);
    ::_exit(ZelHostMain(5, argv, out, out));
  }
  const bool first = WaitFor(output, "zelhost: watching", 1);
  // The file changes only after the first run has ended and the watch has begun, so the change
  // belongs to run 2.
  if (first) WriteFile(scenario, Scenario("a text the page never posts"));
  const bool second = first && WaitFor(output, "zelhost: watching", 2);
  ::kill(child, SIGINT);
  int status = 0;
  // The child is stopped and reaped before the waits are judged, so a time-out leaves no process
  // behind.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string text = ReadFile(output);
  ASSERT_TRUE(first && second) << text;
  EXPECT_NE(text.find("watched.json: ok"), std::string::npos) << text;
  EXPECT_NE(text.find("zelhost: run 2 (" + scenario + " changed)"), std::string::npos) << text;
  EXPECT_NE(text.find("FAILED"), std::string::npos) << text;
  EXPECT_NE(text.find("zelhost: the watch has ended"), std::string::npos) << text;
  ASSERT_TRUE(WIFEXITED(status)) << text;
  // The first run passed and the second failed, so 1 can only come from the second.
  EXPECT_EQ(WEXITSTATUS(status), 1) << text;
}

}  // namespace
}  // namespace pageauthor
