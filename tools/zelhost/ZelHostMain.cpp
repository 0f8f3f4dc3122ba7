#include "ZelHostMain.h"

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ZelHostAccount.h"
#include "ZelHostControls.h"
#include "ZelHostRunner.h"
#include "ZelHostScenario.h"
#include "ZelHostTranscript.h"

ZelHostInstallation ZelHostDefaultInstallation() {
  return ZelHostInstallation{ZEL_HOST_WEB_ROOT, ZEL_HOST_RESOURCE_FOLDER};
}

namespace {

const char* kUsage =
    "usage: zelhost <verb> [options]\n"
    "\n"
    "Host simulator: loads the lifecycle widget module into the host stand-in, builds a PLM\n"
    "world, plays a user and the reference page, and shows everything the host saw.\n"
    "\n"
    "verbs:\n"
    "  demo                 run the built-in demo and print its account\n"
    "  run SCENARIO         run a scenario file (docs/scenarios.md) and check its expectations\n"
    "  help [VERB]          this text, or the help of a verb\n"
    "\n"
    "Every verb takes --help. Exit status: 0 when the scenario ran and every expectation held,\n"
    "1 when an expectation did not hold (or a step could not be done), 2 for a bad scenario or\n"
    "bad usage.\n";

const char* kDemoUsage =
    "usage: zelhost demo [--transcript FILE] [--quiet]\n"
    "\n"
    "Runs the built-in demo: a change-maturity command on two parts of a small world, then a\n"
    "new-evolution (web-in-win) operation confirmed with its OK button, with its created\n"
    "objects, results window and success follow-up command. Prints, step by step, what the\n"
    "user did, what the page received and sent, the boxes, the commands started with their\n"
    "arguments, the session updates, and the panel's URL and title.\n"
    "\n"
    "  --transcript FILE    also write the transcript (JSON Lines, docs/transcript.md) to FILE;\n"
    "                       \"-\" writes it to standard output after the account\n"
    "  --quiet              no account (the module's traces are still written)\n"
    "\n"
    "Colours only when standard output is a terminal (and NO_COLOR is not set).\n";

const char* kRunUsage =
    "usage: zelhost run SCENARIO [--transcript FILE] [--quiet]\n"
    "\n"
    "Runs the scenario file SCENARIO (format: docs/scenarios.md): sets the host up, plays its\n"
    "steps and checks its expectations in order. Prints the account of the run as it happens.\n"
    "\n"
    "  --transcript FILE    write the transcript (JSON Lines, docs/transcript.md) to FILE;\n"
    "                       \"-\" writes it to standard output after the account\n"
    "  --quiet              no account (the module's traces are still written)\n"
    "\n"
    "Exit status: 0 when every expectation held; 1 when one did not (the message names it and\n"
    "shows what came instead); 2 when the scenario is bad (malformed JSON, unknown step,\n"
    "missing world file, ...), with the file, the line and column, and the problem.\n";

struct Options {
  std::string scenario;
  std::string transcript;
  bool quiet = false;
  bool help = false;
};

// Reads the options after the verb; answers false with the problem.
bool ReadOptions(const std::vector<std::string>& args, bool wantsScenario, Options& options, std::string& problem) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--quiet" || a == "-q") {
      options.quiet = true;
    } else if (a == "--transcript") {
      if (i + 1 >= args.size()) {
        problem = "--transcript needs a file name";
        return false;
      }
      options.transcript = args[++i];
    } else if (a.rfind("--transcript=", 0) == 0) {
      options.transcript = a.substr(13);
      if (options.transcript.empty()) {
        problem = "--transcript needs a file name";
        return false;
      }
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      problem = "unknown option " + a;
      return false;
    } else if (wantsScenario && options.scenario.empty()) {
      options.scenario = a;
    } else {
      problem = "unexpected argument " + a;
      return false;
    }
  }
  if (wantsScenario && options.scenario.empty() && !options.help) {
    problem = "run needs a scenario file";
    return false;
  }
  return true;
}

int Play(const ZelHostScenario& scenario, const Options& options, std::FILE* out, std::FILE* err) {
  ZelHostTranscript transcript;
  ZelHostAccount account(out, ZelHostWantsColour() && out == stdout);
  if (!options.quiet) {
    if (!scenario.description.empty()) std::fprintf(out, "%s\n\n", scenario.description.c_str());
    transcript.SetListener([&account](const ZelJournalEvent& event) { account.Print(event); });
  }
  const ZelHostRunResult result = ZelHostRunScenario(scenario, transcript);
  std::fflush(stdout);
  if (!options.transcript.empty()) {
    if (options.transcript == "-") {
      transcript.Write(std::cout);
      std::cout.flush();
    } else {
      std::ofstream file(options.transcript, std::ios::binary | std::ios::trunc);
      transcript.Write(file);
      file.close();
      if (!file) {
        std::fprintf(err, "zelhost: cannot write the transcript %s\n", options.transcript.c_str());
        if (result.status == ZelHostExitOk) return ZelHostExitFailed;
      }
    }
  }
  if (result.status == ZelHostExitOk) {
    std::fprintf(out, "\nzelhost: %s: ok (%d expectations held, %zu events)\n", scenario.file.c_str(),
                 result.expectations, transcript.Events().size());
  } else if (result.status == ZelHostExitFailed) {
    std::fprintf(err, "zelhost: FAILED: %s\n", result.message.c_str());
  } else {
    std::fprintf(err, "zelhost: %s\n", result.message.c_str());
  }
  return result.status;
}

}  // namespace

int ZelHostMain(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  if (args.empty()) {
    std::fprintf(err, "%s", kUsage);
    return ZelHostExitBad;
  }
  const std::string verb = args.front();
  args.erase(args.begin());
  if (verb == "--help" || verb == "-h" || verb == "help") {
    if (verb == "help" && !args.empty()) {
      if (args[0] == "demo") { std::fprintf(out, "%s", kDemoUsage); return ZelHostExitOk; }
      if (args[0] == "run") { std::fprintf(out, "%s", kRunUsage); return ZelHostExitOk; }
      if (args[0] != "help") {
        std::fprintf(err, "zelhost: unknown verb %s\n\n%s", args[0].c_str(), kUsage);
        return ZelHostExitBad;
      }
    }
    std::fprintf(out, "%s", kUsage);
    return ZelHostExitOk;
  }
  if (verb != "demo" && verb != "run") {
    std::fprintf(err, "zelhost: unknown verb %s\n\n%s", verb.c_str(), kUsage);
    return ZelHostExitBad;
  }
  const bool isRun = verb == "run";
  const char* usage = isRun ? kRunUsage : kDemoUsage;
  Options options;
  std::string problem;
  if (!ReadOptions(args, isRun, options, problem)) {
    std::fprintf(err, "zelhost %s: %s\n\n%s", verb.c_str(), problem.c_str(), usage);
    return ZelHostExitBad;
  }
  if (options.help) {
    std::fprintf(out, "%s", usage);
    return ZelHostExitOk;
  }
  ZelSetHostInstallation(ZelHostDefaultInstallation());
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  const bool read = isRun ? ZelHostLoadScenario(options.scenario, scenario, error)
                          : ZelHostReadScenario(ZelHostDemoScenario(), "(demo)", ZEL_HOST_DEMO_FOLDER, scenario, error);
  if (!read) {
    std::fprintf(err, "zelhost: %s\n", error.Text().c_str());
    return ZelHostExitBad;
  }
  return Play(scenario, options, out, err);
}
