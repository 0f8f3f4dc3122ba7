// The command line's entry (ZelHostMain.h): the verb, its options, the engine and the
// installation it runs with, then the run verb's loop or the built-in demo.
#include "ZelHostMain.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ZelHostConsole.h"
#include "ZelHostCoverage.h"
#include "ZelHostOptions.h"
#include "ZelHostPlay.h"
#include "ZelHostRunVerb.h"
#include "ZelHostScenario.h"
#include "ZelHostTranscriptFormat.h"
#include "ZelHostWatch.h"
#include "ZelWebCoverage.h"
#include "ZelWebEngine.h"

namespace {

// An unknown verb: said with the nearest verb, then the short usage.
int UnknownVerb(const std::string& verb, std::FILE* err) {
  // An empty answer means no candidate was near enough, and the message then leaves out the
  // suggestion.
  const std::string near = ZelHostClosestName(verb, {"demo", "run", "help", "--help", "--version"});
  // The typed verb goes through ZelHostTerminalText because it is the user's own text; the
  // suggestion comes from the fixed list and is printed as it is.
  std::fprintf(err, "zelhost: unknown verb %s%s\n%s", ZelHostTerminalText(verb).c_str(),
               near.empty() ? "" : (" (did you mean " + near + "?)").c_str(), ZelHostShortUsage("").c_str());
  return ZelHostExitBad;
}

// Whether a visible window can be shown: an X or a Wayland display is named.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as no display.
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

// Settles everything in order before a scenario runs: verb, options, installation, engine, then
// the options that depend on the engine. Each refusal prints its reason to `err` and returns
// ZelHostExitBad, so a bad command line ends before any scenario is played.
int ZelHostMain(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  std::vector<std::string> args;
  // The program's name is skipped. A null entry becomes an empty argument, since a std::string
  // must not be built from a null pointer.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  if (args.empty()) {
    std::fprintf(err, "%s", ZelHostShortUsage("").c_str());
    return ZelHostExitBad;
  }
  // A copy, because the erase below destroys the element; from there on `args` holds only what
  // follows the verb.
  const std::string verb = args.front();
  args.erase(args.begin());
  if (verb == "--version") {
    std::fprintf(out, "zelhost %s\n", ZEL_HOST_VERSION);
    return ZelHostExitOk;
  }
  if (verb == "--help" || verb == "-h" || verb == "help") {
    // Only the word "help" takes a topic: "help run" prints the run usage, while "--help run"
    // prints the general one. "help help" falls through to the general usage too.
    if (verb == "help" && !args.empty()) {
      if (args[0] == "demo") { std::fprintf(out, "%s", kZelHostDemoUsage); return ZelHostExitOk; }
      if (args[0] == "run") { std::fprintf(out, "%s", kZelHostRunUsage); return ZelHostExitOk; }
      if (args[0] != "help") {
        return UnknownVerb(args[0], err);
      }
    }
    std::fprintf(out, "%s", kZelHostUsage);
    return ZelHostExitOk;
  }
  if (verb != "demo" && verb != "run") {
    return UnknownVerb(verb, err);
  }
  const bool isRun = verb == "run";
  const char* usage = isRun ? kZelHostRunUsage : kZelHostDemoUsage;
  ZelHostOptions options;
  std::string problem;
  if (!ZelHostReadOptions(args, isRun, options, problem)) {
    std::fprintf(err, "zelhost %s: %s\n%s", verb.c_str(), ZelHostTerminalText(problem).c_str(), ZelHostShortUsage(verb).c_str());
    return ZelHostExitBad;
  }
  // Answered before the engine is chosen, so the usage can be read where Chromium is absent.
  if (options.help) {
    std::fprintf(out, "%s", usage);
    return ZelHostExitOk;
  }
  ZelSetHostInstallation(ZelHostDefaultInstallation());
  // The engine: the option, else ZEL_ENGINE, else the embedded one. Chromium must be there
  // before anything runs.
  ZelWebEngine engine = ZelWebEngine::Embedded;
  ZelWebSetEngine(engine);
  // The option wins outright: when it is given, ZEL_ENGINE is not consulted, so a bad value there
  // cannot stop the run.
  if (!options.engine.empty()) {
    ZelWebEngineFromName(options.engine, engine);
    ZelWebSetEngine(engine);
  } else if (FAILED(ZelWebSetEngineFromEnvironment(problem))) {
    std::fprintf(err, "zelhost %s: %s\n", verb.c_str(), problem.c_str());
    return ZelHostExitBad;
  }
  // Only a missing display is refused here; --headed on the embedded engine passes this test and
  // is refused further down.
  if (options.headed && ZelWebGetEngine() == ZelWebEngine::Chromium && !HasDisplay()) {
    std::fprintf(err,
                 "zelhost %s: --headed needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set: run it in a "
                 "desktop session, under xvfb-run, or without --headed\n",
                 verb.c_str());
    return ZelHostExitBad;
  }
  if (ZelWebGetEngine() == ZelWebEngine::Chromium && FAILED(ZelWebCheckChromium(problem))) {
    std::fprintf(err, "zelhost: %s\n", problem.c_str());
    return ZelHostExitBad;
  }
  if (!options.screenshots.empty()) {
    if (ZelWebGetEngine() != ZelWebEngine::Chromium) {
      std::fprintf(err,
                   "zelhost run: --screenshots is not available on the embedded engine, which draws no pictures; "
                   "run with --engine chromium (or ZEL_ENGINE=chromium)\n");
      return ZelHostExitBad;
    }
    std::error_code ec;
    std::filesystem::create_directories(options.screenshots, ec);
    // The error code decides, not the result of create_directories, which is false as well when
    // the folder already exists.
    if (ec || !std::filesystem::is_directory(options.screenshots, ec)) {
      std::fprintf(err, "zelhost run: --screenshots %s: the folder cannot be made\n",
                   ZelHostTerminalText(options.screenshots).c_str());
      return ZelHostExitBad;
    }
  }
  if (!options.coverage.empty()) {
    if (ZelWebGetEngine() != ZelWebEngine::Chromium) {
      std::fprintf(err,
                   "zelhost run: --coverage measures the page scripts in the browser, which the embedded engine is not; "
                   "run with --engine chromium (or ZEL_ENGINE=chromium)\n");
      return ZelHostExitBad;
    }
    // An explicit count of one job passes; two or more are refused.
    if (options.jobs > 1) {
      std::fprintf(err, "zelhost run: --coverage needs the runs in one process (without -j)\n%s", ZelHostShortUsage(verb).c_str());
      return ZelHostExitBad;
    }
    std::error_code ec;
    std::filesystem::create_directories(options.coverage, ec);
    if (ec || !std::filesystem::is_directory(options.coverage, ec)) {
      std::fprintf(err, "zelhost run: --coverage %s: the folder cannot be made\n", ZelHostTerminalText(options.coverage).c_str());
      return ZelHostExitBad;
    }
    // Switched on before the first page opens, and off again once the runs are over.
    ZelWebSetCoverage(true);
  }
  if (options.headed && ZelWebGetEngine() != ZelWebEngine::Chromium) {
    std::fprintf(err, "zelhost %s: --headed needs --engine chromium\n%s", verb.c_str(), ZelHostShortUsage(verb).c_str());
    return ZelHostExitBad;
  }
  // From here a true value implies Chromium, as the check above refused the rest.
  ZelWebSetHeaded(options.headed);
  if (isRun && options.watch) {
    if (options.run.hold || !options.record.empty() || !options.coverage.empty()) {
      // Only the first conflict is named: with both --hold and --record given, the message speaks
      // of --hold.
      std::fprintf(err, "zelhost run: --watch runs the scenarios again and again: not with %s\n%s",
                   options.run.hold ? "--hold" : !options.record.empty() ? "--record" : "--coverage",
                   ZelHostShortUsage(verb).c_str());
      return ZelHostExitBad;
    }
    return ZelHostWatchScenarios(options, out, err);
  }
  if (isRun && !options.coverage.empty()) {
    int status = ZelHostRunScenarios(options, out, err);
    // Every page has handed over what it measured: the runs closed them.
    ZelWebSetCoverage(false);
    std::string note;
    if (ZelHostWriteCoverage(options.coverage, note, problem)) {
      // --quiet silences the note of success only; a failure to write is still reported.
      if (!options.quiet) std::fprintf(out, "zelhost: %s\n", ZelHostTerminalText(note).c_str());
    } else {
      std::fprintf(err, "zelhost: %s\n", ZelHostTerminalText(problem).c_str());
      // A coverage file that cannot be written turns a successful run into a failed one, but max
      // never lowers a status that is already higher.
      status = std::max<int>(status, ZelHostExitFailed);
    }
    return status;
  }
  if (isRun) return ZelHostRunScenarios(options, out, err);
  // The demo is tests/scenarios/demo.json, built in.
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  if (!ZelHostReadScenario(ZelHostDemoScenario(), "(demo)", ZEL_HOST_DEMO_FOLDER, scenario, error)) {
    std::fprintf(err, "zelhost: %s\n", ZelHostTerminalText(error.Text(), true).c_str());
    return ZelHostExitBad;
  }
  const ZelHostOutcome outcome = ZelHostPlay(scenario, options, !options.quiet, false, out, err);
  // With the transcript option at "-" the outcome goes to `err`, which keeps it out of `out`.
  ZelHostPrintOutcome(outcome, true, options.transcript == "-" ? err : out, err);
  return outcome.status;
}
