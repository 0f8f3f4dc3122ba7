// The scenario suite as a user waits for it: one `zelhost run` of tests/scenarios/*.json, the
// zelhost program started as a shell starts it, its output thrown away. Scenarios that load
// a module library of the tests are left out: the benchmarks' build has no test libraries. Rows: (engine, jobs),
// engine 0 the embedded engine, 1 Chromium; jobs the -j of the run. The goals compare the
// Chromium suite with the embedded one measured in the same run, and -j with the run in one
// process. Chromium's rows are skipped on a machine without the browser.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ZelWebEngine.h"

extern char** environ;

namespace {

// The suite's files, sorted, without those that name module libraries.
std::vector<std::string> SuiteFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(ZEL_BENCH_SCENARIOS)) {
    const std::string path = entry.path().string();
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("\"modules\"") == std::string::npos) files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Runs the suite once; false when zelhost could not be started or did not pass.
bool RunSuite(bool chromium, int jobs) {
  static const std::vector<std::string> files = SuiteFiles();
  std::vector<std::string> args = {ZEL_BENCH_ZELHOST, "run", "--engine", chromium ? "chromium" : "embedded", "-j",
                                   std::to_string(jobs)};
  args.insert(args.end(), files.begin(), files.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ScenarioSuite(benchmark::State& state) {
  const bool chromium = state.range(0) == 1;
  const int jobs = static_cast<int>(state.range(1));
  std::string problem;
  if (chromium && FAILED(ZelWebCheckChromium(problem))) {
    state.SkipWithError(problem.c_str());
    return;
  }
  state.SetLabel(std::string(chromium ? "chromium" : "embedded") + ", -j " + std::to_string(jobs));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!RunSuite(chromium, jobs)) {
      state.SkipWithError("the scenario suite did not pass");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["jobs"] = jobs;
  state.counters["scenarios"] = static_cast<double>(SuiteFiles().size());
}

// The -j of the scaling row: the cores given, at most 4 (the machine may be shared).
int ScalingJobs() {
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  return static_cast<int>(std::clamp<long>(cores, 1, 4));
}

}  // namespace

BENCHMARK(BM_ScenarioSuite)->Args({0, 1})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScenarioSuite)->Args({1, 1})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScenarioSuite)->Args({1, ScalingJobs()})->UseManualTime()->Unit(benchmark::kMillisecond);
