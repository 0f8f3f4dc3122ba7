#include "ZelHostMain.h"

#include <glob.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ZelHostAccount.h"
#include "ZelHostControls.h"
#include "ZelHostModules.h"
#include "ZelHostRunner.h"
#include "ZelHostScenario.h"
#include "ZelHostTranscript.h"
#include "ZelTrace.h"
#include "ZelWebEngine.h"

namespace {

const char* kUsage =
    "usage: zelhost <verb> [options]\n"
    "       zelhost --version\n"
    "\n"
    "Host simulator: loads the lifecycle widget module into the host stand-in, builds a PLM\n"
    "world, plays a user and the reference page, and shows everything the host saw.\n"
    "\n"
    "verbs:\n"
    "  demo                 run the demo (tests/scenarios/demo.json) and print its account\n"
    "  run SCENARIO...      run scenario files (docs/scenarios.md), check their expectations\n"
    "                       and their expected transcripts\n"
    "  help [VERB]          this text, or the help of a verb\n"
    "\n"
    "Every verb takes --help. Exit status: 0 when every scenario ran and every expectation held,\n"
    "1 when an expectation did not hold, a step could not be done or a transcript differs from\n"
    "its expected one, 2 for a bad scenario or bad usage.\n";

const char* kDemoUsage =
    "usage: zelhost demo [--transcript FILE] [--quiet] [--engine embedded|chromium]\n"
    "\n"
    "Runs the demo, tests/scenarios/demo.json (built into zelhost; copy it to start a scenario\n"
    "of your own): a change-maturity command on two parts of a small world, then a\n"
    "new-evolution (web-in-win) operation confirmed with its OK button, with its created\n"
    "objects, results window and success follow-up command. Prints, step by step, what the\n"
    "user did, what the page received and sent, the boxes, the commands started with their\n"
    "arguments, the session updates, and the panel's URL and title.\n"
    "\n"
    "  --transcript FILE    also write the transcript (JSON Lines, docs/transcript.md) to FILE;\n"
    "                       \"-\" writes it to standard output after the account\n"
    "  --quiet              no account (the module's traces are still written)\n"
    "  --engine ENGINE      the engine that runs the panels' pages: embedded (the host's own,\n"
    "                       the default) or chromium (Debian's chromium, headless); without\n"
    "                       the option, ZEL_ENGINE chooses\n"
    "\n"
    "Colours only when standard output is a terminal (and NO_COLOR is not set).\n";

const char* kRunUsage =
    "usage: zelhost run SCENARIO... [--transcript FILE] [--quiet] [--junit FILE] [--update]\n"
    "                        [--engine embedded|chromium] [--module LIB]...\n"
    "\n"
    "Runs each scenario file (format: docs/scenarios.md; a pattern such as 'dir/*.json' is\n"
    "expanded here too): sets the host up, plays its steps and checks its expectations in\n"
    "order. When NAME.expected.jsonl stands beside NAME.json, the run's transcript must be\n"
    "that file, line for line; a difference is shown as a unified diff.\n"
    "\n"
    "With one scenario the account of the run is printed as it happens. With several, each\n"
    "scenario gets one line (ok, FAILED with its message, BAD), then a summary; the module's\n"
    "traces are not echoed (they are in the transcripts).\n"
    "\n"
    "  --transcript FILE    write the transcript (JSON Lines, docs/transcript.md) to FILE;\n"
    "                       \"-\" writes it to standard output after the account (one scenario)\n"
    "  --quiet              no account (the module's traces are still written)\n"
    "  --junit FILE         also write the results as JUnit XML to FILE\n"
    "  --update             write each transcript as the scenario's expected transcript instead\n"
    "                       of comparing; refused for a scenario whose expectations fail\n"
    "  --engine ENGINE      the engine that runs the panels' pages: embedded (the host's own,\n"
    "                       the default) or chromium (Debian's chromium, headless); without\n"
    "                       the option, ZEL_ENGINE chooses\n"
    "  --module LIB         load the module library LIB first (a path, or a file name the\n"
    "                       dynamic loader finds), as a scenario's \"modules\" does; repeatable\n"
    "\n"
    "Exit status: 0 when every scenario passed; 1 when one did not (an expectation that did not\n"
    "hold, a step that could not be done, a transcript that differs); 2 when a scenario is bad\n"
    "(malformed JSON, unknown step, missing world file, no file matches a pattern, ...), with\n"
    "the file, the line and column, and the problem.\n";

struct Options {
  std::vector<std::string> scenarios;
  std::vector<std::string> modules;  // --module, loaded before the first scenario
  std::string transcript;
  std::string junit;
  std::string engine;
  bool quiet = false;
  bool update = false;
  bool help = false;
};

// Reads the options after the verb; answers false with the problem.
bool ReadOptions(const std::vector<std::string>& args, bool isRun, Options& options, std::string& problem) {
  auto value = [&](std::size_t& i, const std::string& a, const char* option, std::string& into) {
    const std::string prefix = std::string(option) + "=";
    if (a == option) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
    } else {
      into = a.substr(prefix.size());
    }
    return !into.empty();
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--quiet" || a == "-q") {
      options.quiet = true;
    } else if (a == "--transcript" || a.rfind("--transcript=", 0) == 0) {
      if (!value(i, a, "--transcript", options.transcript)) {
        problem = "--transcript needs a file name";
        return false;
      }
    } else if (isRun && (a == "--junit" || a.rfind("--junit=", 0) == 0)) {
      if (!value(i, a, "--junit", options.junit)) {
        problem = "--junit needs a file name";
        return false;
      }
    } else if (isRun && (a == "--module" || a.rfind("--module=", 0) == 0)) {
      std::string module;
      if (!value(i, a, "--module", module)) {
        problem = "--module needs a library file name";
        return false;
      }
      options.modules.push_back(module);
    } else if (isRun && a == "--update") {
      options.update = true;
    } else if (a == "--engine" || a.rfind("--engine=", 0) == 0) {
      if (a == "--engine" && i + 1 < args.size()) options.engine = args[++i];
      if (a != "--engine") options.engine = a.substr(9);
      ZelWebEngine engine = ZelWebEngine::Embedded;
      if (!ZelWebEngineFromName(options.engine, engine)) {
        problem = "--engine needs embedded or chromium";
        return false;
      }
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      problem = "unknown option " + a;
      return false;
    } else if (isRun) {
      options.scenarios.push_back(a);
    } else {
      problem = "unexpected argument " + a;
      return false;
    }
  }
  if (isRun && options.scenarios.empty() && !options.help) {
    problem = "run needs a scenario file";
    return false;
  }
  return true;
}

// The files of the command line: a pattern is expanded (sorted), a plain name kept as given.
// A pattern that matches nothing is a bad input of its own.
struct Input {
  std::string path;
  std::string problem;  // non-empty: nothing to run
};

std::vector<Input> Expand(const std::vector<std::string>& names) {
  std::vector<Input> inputs;
  for (const auto& name : names) {
    if (name.find_first_of("*?[") == std::string::npos) {
      inputs.push_back({name, {}});
      continue;
    }
    glob_t found{};
    if (glob(name.c_str(), 0, nullptr, &found) == 0) {
      for (std::size_t i = 0; i < found.gl_pathc; ++i) inputs.push_back({found.gl_pathv[i], {}});
    } else {
      inputs.push_back({name, "no file matches the pattern"});
    }
    globfree(&found);
  }
  return inputs;
}

// NAME.expected.jsonl beside NAME.json.
std::string ExpectedPath(const std::string& scenario) {
  const std::string stem = scenario.size() > 5 && scenario.compare(scenario.size() - 5, 5, ".json") == 0
                               ? scenario.substr(0, scenario.size() - 5)
                               : scenario;
  return stem + ".expected.jsonl";
}

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  text = out.str();
  return true;
}

// The outcome of one scenario, for its line, the summary and the JUnit file.
struct Outcome {
  std::string file;
  int status = ZelHostExitOk;
  std::string message;  // what failed; empty when it passed
  std::string note;     // "updated", ... (passed)
  int expectations = 0;
  std::size_t events = 0;
  double seconds = 0;
};

// Plays one scenario, compares or updates its expected transcript, and writes its transcript
// when asked.
Outcome Play(const ZelHostScenario& scenario, const Options& options, bool account, bool golden, std::FILE* out,
             std::FILE* err) {
  Outcome outcome;
  outcome.file = scenario.file;
  const auto started = std::chrono::steady_clock::now();
  ZelHostTranscript transcript;
  ZelHostAccount printer(out, ZelHostWantsColour() && out == stdout);
  ZelHostExpectationListener expectations;
  if (account) {
    if (!scenario.description.empty()) std::fprintf(out, "%s\n\n", scenario.description.c_str());
    transcript.SetListener([&printer](const ZelJournalEvent& event) { printer.Print(event); });
    expectations = [&printer](const ZelHostStep& step, const std::string& text) { printer.PrintExpectation(step.index, text); };
  }
  const ZelHostRunResult result = ZelHostRunScenario(scenario, transcript, expectations);
  std::fflush(stdout);
  outcome.status = result.status;
  outcome.message = result.message;
  outcome.expectations = result.expectations;
  outcome.events = transcript.Events().size();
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
        if (outcome.status == ZelHostExitOk) outcome.status = ZelHostExitFailed;
      }
    }
  }
  // The expected transcript: compared, or written by --update (only from a run that passed).
  if (!golden) {
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
  }
  const std::string expectedPath = ExpectedPath(scenario.file);
  std::string expected;
  const bool hasExpected = ReadText(expectedPath, expected);
  const std::string actual = transcript.Text();
  if (options.update) {
    if (outcome.status != ZelHostExitOk) {
      outcome.message += "\n  " + expectedPath + " is not updated: the scenario does not pass";
    } else if (!hasExpected || expected != actual) {
      std::ofstream file(expectedPath, std::ios::binary | std::ios::trunc);
      file << actual;
      file.close();
      if (!file) {
        outcome.status = ZelHostExitFailed;
        outcome.message = "cannot write " + expectedPath;
      } else {
        outcome.note = hasExpected ? "updated " + expectedPath : "written " + expectedPath;
      }
    }
  } else if (hasExpected && outcome.status == ZelHostExitOk &&
             ZelHostEngineNeutral(expected) != ZelHostEngineNeutral(actual)) {
    outcome.status = ZelHostExitFailed;
    outcome.message = scenario.file + ": the transcript differs from " + expectedPath +
                      " (zelhost run --update after an intended change):\n" +
                      ZelHostUnifiedDiff(ZelHostEngineNeutral(expected), ZelHostEngineNeutral(actual), expectedPath, "this run");
    if (!outcome.message.empty() && outcome.message.back() == '\n') outcome.message.pop_back();
  }
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return outcome;
}

std::string XmlEscaped(const std::string& text) {
  std::string escaped;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default:
        // XML 1.0 has no other control characters, not even as references.
        if (c < 0x20 && c != '\n' && c != '\t' && c != '\r') {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          escaped += hex;
        } else {
          escaped += static_cast<char>(c);
        }
    }
  }
  return escaped;
}

bool WriteJUnit(const std::string& path, const std::vector<Outcome>& outcomes) {
  int failures = 0, errors = 0;
  double total = 0;
  for (const auto& o : outcomes) {
    failures += o.status == ZelHostExitFailed ? 1 : 0;
    errors += o.status == ZelHostExitBad ? 1 : 0;
    total += o.seconds;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  char time[32];
  std::snprintf(time, sizeof time, "%.3f", total);
  file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       << "<testsuites tests=\"" << outcomes.size() << "\" failures=\"" << failures << "\" errors=\"" << errors
       << "\" time=\"" << time << "\">\n"
       << "  <testsuite name=\"zelhost\" tests=\"" << outcomes.size() << "\" failures=\"" << failures << "\" errors=\""
       << errors << "\" time=\"" << time << "\">\n";
  for (const auto& o : outcomes) {
    std::snprintf(time, sizeof time, "%.3f", o.seconds);
    file << "    <testcase classname=\"zelhost\" name=\"" << XmlEscaped(o.file) << "\" time=\"" << time << "\"";
    if (o.status == ZelHostExitOk) {
      file << "/>\n";
      continue;
    }
    const char* element = o.status == ZelHostExitBad ? "error" : "failure";
    const std::string first = o.message.substr(0, o.message.find('\n'));
    file << ">\n      <" << element << " message=\"" << XmlEscaped(first) << "\">" << XmlEscaped(o.message) << "</"
         << element << ">\n    </testcase>\n";
  }
  file << "  </testsuite>\n</testsuites>\n";
  file.close();
  return static_cast<bool>(file);
}

// Several scenarios: one line each, then the summary.
void PrintLine(const Outcome& o, std::FILE* out) {
  if (o.status == ZelHostExitOk) {
    std::fprintf(out, "ok      %s  (%d expectations, %zu events%s%s)\n", o.file.c_str(), o.expectations, o.events,
                 o.note.empty() ? "" : "; ", o.note.c_str());
    return;
  }
  std::fprintf(out, "%s  %s\n", o.status == ZelHostExitBad ? "BAD   " : "FAILED", o.file.c_str());
  std::string indented = "        ";
  for (char c : o.message) indented += c == '\n' ? std::string("\n        ") : std::string(1, c);
  std::fprintf(out, "%s\n", indented.c_str());
}

int Run(const Options& options, std::FILE* out, std::FILE* err) {
  const std::vector<Input> inputs = Expand(options.scenarios);
  const bool single = inputs.size() == 1;
  if (!single && options.transcript.size()) {
    std::fprintf(err, "zelhost run: --transcript takes one scenario (%zu given)\n\n%s", inputs.size(), kRunUsage);
    return ZelHostExitBad;
  }
  for (const auto& module : options.modules) {
    std::string problem;
    if (!ZelHostLoadModule(ZelHostModuleFile(module, "."), problem)) {
      std::fprintf(err, "zelhost run: --module: %s\n", problem.c_str());
      return ZelHostExitBad;
    }
  }
  if (!single) ZelSetTraceEcho(false);
  std::vector<Outcome> outcomes;
  for (const auto& input : inputs) {
    Outcome outcome;
    ZelHostScenario scenario;
    ZelHostScenarioError error;
    if (!input.problem.empty()) {
      outcome.file = input.path;
      outcome.status = ZelHostExitBad;
      outcome.message = input.path + ": " + input.problem;
    } else if (!ZelHostLoadScenario(input.path, scenario, error)) {
      outcome.file = input.path;
      outcome.status = ZelHostExitBad;
      outcome.message = error.Text();
    } else {
      outcome = Play(scenario, options, single && !options.quiet, true, out, err);
    }
    outcomes.push_back(outcome);
    if (!single) {
      PrintLine(outcome, out);
    } else if (outcome.status == ZelHostExitOk) {
      std::fprintf(out, "\nzelhost: %s: ok (%d expectations held, %zu events)%s%s\n", outcome.file.c_str(),
                   outcome.expectations, outcome.events, outcome.note.empty() ? "" : "; ", outcome.note.c_str());
    } else if (outcome.status == ZelHostExitFailed) {
      std::fprintf(err, "zelhost: FAILED: %s\n", outcome.message.c_str());
    } else {
      std::fprintf(err, "zelhost: %s\n", outcome.message.c_str());
    }
  }
  if (!single) ZelSetTraceEcho(true);
  int status = ZelHostExitOk;
  int passed = 0, failed = 0, bad = 0;
  for (const auto& o : outcomes) {
    passed += o.status == ZelHostExitOk ? 1 : 0;
    failed += o.status == ZelHostExitFailed ? 1 : 0;
    bad += o.status == ZelHostExitBad ? 1 : 0;
    status = std::max(status, o.status);
  }
  if (!single) {
    std::fprintf(out, "\nzelhost: %zu scenarios: %d passed, %d failed, %d bad\n", outcomes.size(), passed, failed, bad);
  }
  if (!options.junit.empty() && !WriteJUnit(options.junit, outcomes)) {
    std::fprintf(err, "zelhost: cannot write the JUnit file %s\n", options.junit.c_str());
    status = std::max<int>(status, ZelHostExitFailed);
  }
  return status;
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
  if (verb == "--version") {
    std::fprintf(out, "zelhost %s\n", ZEL_HOST_VERSION);
    return ZelHostExitOk;
  }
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
  // The engine: the option, else ZEL_ENGINE, else the embedded one. Chromium must be there
  // before anything runs.
  ZelWebEngine engine = ZelWebEngine::Embedded;
  ZelWebSetEngine(engine);
  if (!options.engine.empty()) {
    ZelWebEngineFromName(options.engine, engine);
    ZelWebSetEngine(engine);
  } else if (FAILED(ZelWebSetEngineFromEnvironment(problem))) {
    std::fprintf(err, "zelhost %s: %s\n", verb.c_str(), problem.c_str());
    return ZelHostExitBad;
  }
  if (ZelWebGetEngine() == ZelWebEngine::Chromium && FAILED(ZelWebCheckChromium(problem))) {
    std::fprintf(err, "zelhost: %s\n", problem.c_str());
    return ZelHostExitBad;
  }
  if (isRun) return Run(options, out, err);
  // The demo is tests/scenarios/demo.json, built in.
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  if (!ZelHostReadScenario(ZelHostDemoScenario(), "(demo)", ZEL_HOST_DEMO_FOLDER, scenario, error)) {
    std::fprintf(err, "zelhost: %s\n", error.Text().c_str());
    return ZelHostExitBad;
  }
  const Outcome outcome = Play(scenario, options, !options.quiet, false, out, err);
  if (outcome.status == ZelHostExitOk) {
    std::fprintf(out, "\nzelhost: %s: ok (%d expectations held, %zu events)\n", outcome.file.c_str(), outcome.expectations,
                 outcome.events);
  } else {
    std::fprintf(err, "zelhost: %s%s\n", outcome.status == ZelHostExitFailed ? "FAILED: " : "", outcome.message.c_str());
  }
  return outcome.status;
}
