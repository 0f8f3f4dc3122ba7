// The page scripts' coverage files (ZelHostCoverage.h).
#include "ZelHostCoverage.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ZelWebCoverage.h"

// Writes the line counts taken by ZelWebTakeCoverage as an lcov tracefile, adding up the totals
// for the note on the way. The file is closed and checked before genhtml is started, since that
// program reads it from disk. A tracefile that cannot be written is a problem, whereas a genhtml
// that is absent or fails only leaves the HTML pages out of the note.
extern char** environ;

namespace {

// genhtml, when it is on the PATH, from an argument list (no shell); its output goes nowhere.
bool RunGenhtml(const std::string& tracefile, const std::string& folder) {
  std::vector<std::string> args = {"genhtml", "--quiet", "--ignore-errors", "source", "--output-directory", folder, tracefile};
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must stay unchanged until the spawn.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int started = posix_spawnp(&pid, "genhtml", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  // A signal can interrupt the wait; it is then repeated, so that the child is collected and its
  // exit status known.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool ZelHostWriteCoverage(const std::string& folder, std::string& note, std::string& problem) {
  const std::vector<ZelWebScriptCoverage> scripts = ZelWebTakeCoverage();
  const std::string tracefile = (std::filesystem::path(folder) / "page.lcov").string();
  std::ofstream out(tracefile, std::ios::binary | std::ios::trunc);
  std::size_t lines = 0, hit = 0;
  for (const auto& script : scripts) {
    std::error_code ec;
    const bool isFile = script.file.find("://") == std::string::npos;
    // Files get absolute paths, so the tracefile can be read from another working folder; names
    // with "://" stay as they are. If no absolute path can be made, the name is empty and the
    // script's own is written.
    const std::string name = isFile ? std::filesystem::absolute(script.file, ec).lexically_normal().string() : script.file;
    out << "TN:\nSF:" << (name.empty() ? script.file : name) << "\n";
    std::size_t found = 0;
    for (const auto& [line, count] : script.lines) {
      out << "DA:" << line << "," << count << "\n";
      found += count > 0 ? 1 : 0;
    }
    // Counts of 3, 0 and 1 give LF:3 and LH:2.
    out << "LF:" << script.lines.size() << "\nLH:" << found << "\nend_of_record\n";
    lines += script.lines.size();
    hit += found;
  }
  // Closing flushes the last bytes, so the test below covers opening, writing and flushing
  // together.
  out.close();
  if (!out) {
    problem = "--coverage: cannot write " + tracefile;
    return false;
  }
  note = "page coverage: " + std::to_string(hit) + " of " + std::to_string(lines) + " lines in " +
         std::to_string(scripts.size()) + (scripts.size() == 1 ? " script" : " scripts") + ", " + tracefile;
  if (!scripts.empty() && RunGenhtml(tracefile, (std::filesystem::path(folder) / "html").string()))
    note += " and " + (std::filesystem::path(folder) / "html" / "index.html").string();
  return true;
}
