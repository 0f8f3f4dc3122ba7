// The command line's habits, seen as a user sees them: a mistake gets a short usage and the
// nearest verb or option, an unreadable file its reason; colours only on a terminal (the
// program run as a child on a pseudo-terminal) and never with NO_COLOR set to a value; the
// summary and a transcript's diff coloured, the differing part of a line highlighted; --quiet
// prints the outcome alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ZelHostMain.h"
#include "ZelTestFiles.h"
#include "ZelHostRunner.h"
#include "ZelTrace.h"
#include "ZelWebEngine.h"

namespace {


std::size_t Lines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

struct MistakeCase {
  const char* name;
  std::vector<const char*> args;
  std::string said;      // in the error output
  std::string notSaid;   // not in it (empty: nothing checked)
};

const MistakeCase kMistakes[] = {
    {"NoArguments", {}, "'zelhost --help' says what each verb does", "verbs:"},
    {"MisspeltVerb", {"rn", "a.json"}, "zelhost: unknown verb rn (did you mean run?)\nusage: zelhost run SCENARIO...", "verbs:"},
    {"MisspeltVersion", {"--verison"}, "zelhost: unknown verb --verison (did you mean --version?)", ""},
    {"FarVerb", {"xyzzyplugh"}, "zelhost: unknown verb xyzzyplugh\nusage:", "did you mean"},
    {"MisspeltOption", {"run", "a.json", "--quite"}, "zelhost run: unknown option --quite (did you mean --quiet?)\n"
                                                     "usage: zelhost run SCENARIO... [options]\n'zelhost run --help'", "--webroot"},
    {"MisspeltOptionWithValue", {"run", "a.json", "--reprot=r.html"}, "unknown option --reprot=r.html (did you mean --report?)", ""},
    {"OptionOfAnotherVerb", {"demo", "--webrot"}, "zelhost demo: unknown option --webrot\nusage: zelhost demo [options]", "did you mean"},
    {"MissingFile", {"run", "/nonexistent/scenario.json"}, "cannot read the scenario file: No such file or directory", ""},
    {"Folder", {"run", ZEL_TEST_DATA "/scenarios/worlds"}, "cannot read the scenario file: Is a directory", ""},
};

class Mistake : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(Mistake, GetsAShortUsageAndTheNearestName) {
  const MistakeCase& c = GetParam();
  std::vector<const char*> argv{"zelhost"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  ZelSetTraceEcho(false);
  EXPECT_EQ(ZelHostMain(static_cast<int>(argv.size()), argv.data(), out, err), ZelHostExitBad);
  ZelSetTraceEcho(true);
  const std::string printed = ZelTestContents(out);
  const std::string problems = ZelTestContents(err);
  std::fclose(out);
  std::fclose(err);
  EXPECT_EQ(printed, "");
  EXPECT_NE(problems.find(c.said), std::string::npos) << problems;
  if (!c.notSaid.empty()) {
    EXPECT_EQ(problems.find(c.notSaid), std::string::npos) << problems;
  }
  EXPECT_LE(Lines(problems), 5u) << problems;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Mistake, ::testing::ValuesIn(kMistakes),
                         [](const ::testing::TestParamInfo<MistakeCase>& row) { return std::string(row.param.name); });

// --headed without a display: said before any browser is started.
TEST(CommandLine, HeadedWithoutADisplayIsSaid) {
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    unsetenv(name);
  }
  const char* argv[] = {"zelhost", "run", "a.json", "--engine", "chromium", "--headed"};
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  EXPECT_EQ(ZelHostMain(6, argv, out, err), ZelHostExitBad);
  for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  ZelWebSetEngine(ZelWebEngine::Embedded);
  const std::string problems = ZelTestContents(err);
  std::fclose(out);
  std::fclose(err);
  EXPECT_NE(problems.find("--headed needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set"), std::string::npos)
      << problems;
}

// What zelhost printed, run as a child with its output on a pseudo-terminal (or on a pipe).
struct Child {
  int status = -1;
  std::string output;
};

Child RunZelhost(const std::vector<std::string>& args, const char* noColour, bool terminal) {
  std::vector<std::string> all{ZEL_TEST_ZELHOST};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int master = -1;
  int pipeEnds[2] = {-1, -1};
  pid_t pid;
  if (terminal) {
    pid = forkpty(&master, nullptr, nullptr, nullptr);
  } else {
    if (pipe(pipeEnds) != 0) return {};
    pid = fork();
    if (pid == 0) {
      dup2(pipeEnds[1], STDOUT_FILENO);
      dup2(pipeEnds[1], STDERR_FILENO);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
    }
    master = pipeEnds[0];
  }
  if (pid < 0) return {};
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    unsetenv("ZEL_ENGINE");
    if (noColour) {
      setenv("NO_COLOR", noColour, 1);
    } else {
      unsetenv("NO_COLOR");
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (!terminal) close(pipeEnds[1]);
  Child child;
  char buffer[4096];
  // The pseudo-terminal answers EIO once the child has gone and its output is read.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) child.output.append(buffer, static_cast<std::size_t>(n));
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A terminal turns each line break into a carriage return and a line break.
  std::string plain;
  for (char c : child.output)
    if (c != '\r') plain += c;
  child.output = plain;
  return child;
}

// Two copies of a scenario in a folder of their own: one without an expected transcript (it
// passes), one whose expected transcript differs from the run in one field (it fails).
class Folder {
 public:
  Folder() : _Path(std::filesystem::temp_directory_path() / ("zel-habits-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(_Path);
    std::string scenario = Read(ZEL_TEST_DATA "/scenarios/no-frame.json");
    const std::string world = "\"worlds/parts.json\"";
    scenario.replace(scenario.find(world), world.size(), "\"" ZEL_TEST_DATA "/scenarios/worlds/parts.json\"");
    Write("passes.json", scenario);
    Write("differs.json", scenario);
    std::string expected = Read(ZEL_TEST_DATA "/scenarios/no-frame.expected.jsonl");
    const std::string count = "\"service\":\"GetPLMIDFromPhysicalID\",\"count\":1}";
    expected.replace(expected.find(count), count.size(), "\"service\":\"GetPLMIDFromPhysicalID\",\"count\":2}");
    Write("differs.expected.jsonl", expected);
  }
  ~Folder() { std::filesystem::remove_all(_Path); }
  std::string operator/(const char* name) const { return (_Path / name).string(); }

 private:
  static std::string Read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Write(const char* name, const std::string& text) const { std::ofstream(_Path / name, std::ios::binary) << text; }
  std::filesystem::path _Path;
};

struct ColourCase {
  const char* name;
  const char* noColour;  // NO_COLOR's value; null: not set
  bool terminal;
  bool coloured;
};

const ColourCase kColours[] = {
    {"TerminalWithoutNoColor", nullptr, true, true},
    {"TerminalWithEmptyNoColor", "", true, true},
    {"TerminalWithNoColor", "1", true, false},
    {"Pipe", nullptr, false, false},
};

class Colour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colour, OnlyOnATerminalAndWithoutNoColor) {
  const ColourCase& c = GetParam();
  const Folder folder;
  const Child child = RunZelhost({"run", folder / "passes.json", folder / "differs.json", "--engine", "embedded"}, c.noColour, c.terminal);
  EXPECT_EQ(child.status, ZelHostExitFailed) << child.output;
  if (!c.coloured) {
    EXPECT_EQ(child.output.find('\x1B'), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("zelhost: 2 scenarios: 1 passed, 1 failed, 0 bad\n"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("\n        -{\"kind\":\"server.request\",\"service\":\"GetPLMIDFromPhysicalID\",\"count\":2}\n"),
              std::string::npos)
        << child.output;
    return;
  }
  for (const char* shown : {
           "zelhost: 2 scenarios: \x1B[32m1 passed\x1B[0m, \x1B[31m1 failed\x1B[0m, 0 bad\n",
           "\x1B[32mok\x1B[0m      ", "\x1B[31mFAILED\x1B[0m  ",
           // The removed and the added line, the differing part in reverse video.
           "\x1B[31m-{\"kind\":\"server.request\",\"service\":\"GetPLMIDFromPhysicalID\",\"count\":\x1B[7m2\x1B[27m}\x1B[0m",
           "\x1B[32m+{\"kind\":\"server.request\",\"service\":\"GetPLMIDFromPhysicalID\",\"count\":\x1B[7m1\x1B[27m}\x1B[0m",
       })
    EXPECT_NE(child.output.find(shown), std::string::npos) << shown << "\n" << child.output;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Colour, ::testing::ValuesIn(kColours),
                         [](const ::testing::TestParamInfo<ColourCase>& row) { return std::string(row.param.name); });

// --quiet: the outcome line and nothing else (no account, no echoed trace).
TEST(CommandLine, QuietPrintsTheOutcomeAlone) {
  const Folder folder;
  const Child child = RunZelhost({"run", folder / "passes.json", "--quiet", "--engine", "embedded"}, "1", false);
  EXPECT_EQ(child.status, ZelHostExitOk) << child.output;
  std::string line;
  for (std::istringstream in(child.output); std::getline(in, line);)
    if (!line.empty()) {
      EXPECT_EQ(line.rfind("zelhost: ", 0), 0u) << child.output;
    }
  EXPECT_NE(child.output.find(": ok ("), std::string::npos) << child.output;
}

}  // namespace
