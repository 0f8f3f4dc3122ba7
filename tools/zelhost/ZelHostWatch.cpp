// Running the scenarios again when their files change (ZelHostWatch.h). The files are looked
// at every 200 ms of wall time: their sizes and times of change, the folders' files listed anew
// each time (a file added or removed is a change too).
#include "ZelHostWatch.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "ZelHostConsole.h"
#include "ZelHostInputs.h"
#include "ZelHostRunVerb.h"
#include "ZelHostScenario.h"

namespace {

volatile std::sig_atomic_t g_Stopped = 0;

struct Stamp {
  std::filesystem::file_time_type time;
  std::uintmax_t size = 0;
  bool operator==(const Stamp& other) const { return time == other.time && size == other.size; }
};

// What the runs read: the scenario files, their worlds and web roots, the command line's web root.
std::set<std::string> Watched(const ZelHostOptions& options) {
  std::set<std::string> paths;
  if (!options.run.webRoot.empty()) paths.insert(options.run.webRoot);
  for (const auto& input : ZelHostExpandInputs(options.scenarios)) {
    if (!input.problem.empty()) continue;
    paths.insert(input.path);
    ZelHostScenario scenario;
    ZelHostScenarioError error;
    if (!ZelHostLoadScenario(input.path, scenario, error)) continue;
    if (!scenario.worldPath.empty()) paths.insert(scenario.worldPath);
    if (!scenario.webRoot.empty() && options.run.webRoot.empty()) paths.insert(scenario.webRoot);
  }
  return paths;
}

std::map<std::string, Stamp> Stamps(const std::set<std::string>& paths) {
  std::map<std::string, Stamp> stamps;
  const auto add = [&stamps](const std::filesystem::path& path) {
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return;
    const auto size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    stamps[path.string()] = {time, ec ? 0 : size};
  };
  for (const auto& path : paths) {
    std::error_code ec;
    add(path);
    if (!std::filesystem::is_directory(path, ec)) continue;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec))
      add(it->path());
  }
  return stamps;
}

// The first file that differs between the two looks ("" when none does).
std::string Changed(const std::map<std::string, Stamp>& before, const std::map<std::string, Stamp>& now) {
  for (const auto& [path, stamp] : now) {
    const auto it = before.find(path);
    if (it == before.end() || !(it->second == stamp)) return path;
  }
  for (const auto& [path, stamp] : before)
    if (!now.count(path)) return path;
  return {};
}

}  // namespace

int ZelHostWatchScenarios(const ZelHostOptions& options, std::FILE* out, std::FILE* err) {
  g_Stopped = 0;
  struct sigaction stop {}, previous {};
  stop.sa_handler = [](int) { g_Stopped = 1; };
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGINT, &stop, &previous);
  int status = ZelHostExitOk;
  std::string why;
  for (int round = 1; !g_Stopped; ++round) {
    if (round > 1) std::fprintf(out, "\nzelhost: run %d (%s changed)\n", round, ZelHostTerminalText(why).c_str());
    const std::set<std::string> paths = Watched(options);
    std::map<std::string, Stamp> stamps = Stamps(paths);
    status = ZelHostRunScenarios(options, out, err);
    std::fprintf(out, "zelhost: watching %zu files and folders for changes (Ctrl-C ends)\n", paths.size());
    std::fflush(out);
    // A change made while the run ran counts: the run may have read the file before it.
    for (why.clear(); !g_Stopped && why.empty();) {
      ::usleep(200 * 1000);
      const std::map<std::string, Stamp> now = Stamps(Watched(options));
      why = Changed(stamps, now);
    }
    // An editor writes a file in a few steps: a moment for it to finish.
    if (!g_Stopped) ::usleep(100 * 1000);
  }
  ::sigaction(SIGINT, &previous, nullptr);
  std::fprintf(out, "zelhost: the watch has ended\n");
  return status;
}
