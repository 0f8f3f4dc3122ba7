/*
 * Turns a command line into scenario runs and an exit status. ZelHostMain picks the verb, has the
 * options read, sets the installation and the web engine, and then plays the built-in demo or
 * hands the files to Run. Both ways go through Play, which runs one scenario and returns an
 * Outcome; Run prints the outcomes, counts them and passes them on to the JUnit file and the HTML
 * report. The engine and the trace echo are process-wide settings: the engine must be chosen
 * before a scenario is played, and code that changes the echo puts the former value back.
 */
#include "ZelHostMain.h"

#include <glob.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ZelHostAccount.h"
#include "ZelHostReport.h"
#include "ZelHostControls.h"
#include "ZelHostModules.h"
#include "ZelHostRunner.h"
#include "ZelHostScenario.h"
#include "ZelHostScreenshots.h"
#include "ZelHostTranscript.h"
#include "ZelTrace.h"
#include "ZelWebEngine.h"

namespace {

// Goes to the normal output when help is asked for, and to the error output together with
// ZelHostExitBad when the verb is missing or unknown.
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

// The options listed here must match the branches of ReadOptions that do not test isRun; the
// others are refused for the demo as unknown options.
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
    "                       \"-\" writes it to standard output, which then carries nothing else\n"
    "                       (the account goes to standard error)\n"
    "  --quiet              no account (the module's traces are still written)\n"
    "  --engine ENGINE      the engine that runs the panels' pages: embedded (the host's own,\n"
    "                       the default) or chromium (Debian's chromium, headless); without\n"
    "                       the option, ZEL_ENGINE chooses\n"
    "\n"
    "Colours only when standard output is a terminal (and NO_COLOR is not set).\n";

// Also printed by Run, when an option that takes one scenario meets several files after the
// patterns have been expanded.
const char* kRunUsage =
    "usage: zelhost run SCENARIO... [--transcript FILE] [--quiet] [--junit FILE] [--update]\n"
    "                        [--report FILE.html] [--engine embedded|chromium] [--screenshots DIR]\n"
    "                        [--webroot DIR] [--check-protocol] [--strict-protocol] [--headed] [--hold]\n"
    "                        [--record FILE] [--module LIB]...\n"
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
    "                       \"-\" writes it to standard output, which then carries nothing else\n"
    "                       (the account goes to standard error; one scenario)\n"
    "  --quiet              no account (the module's traces are still written)\n"
    "  --junit FILE         also write the results as JUnit XML to FILE\n"
    "  --report FILE        also write an HTML page of the runs to FILE: each run as a sequence\n"
    "                       diagram (user, host, module, page, PLM server), every event with its\n"
    "                       fields, failures and page errors marked, a filter by kind\n"
    "  --update             write each transcript as the scenario's expected transcript instead\n"
    "                       of comparing; refused for a scenario whose expectations fail\n"
    "  --engine ENGINE      the engine that runs the panels' pages: embedded (the host's own,\n"
    "                       the default) or chromium (Debian's chromium, headless); without\n"
    "                       the option, ZEL_ENGINE chooses\n"
    "  --screenshots DIR    (chromium engine) a PNG of each panel's page just before the panel\n"
    "                       is deleted and at the end of the run, the viewer's size, named\n"
    "                       SCENARIO.PANEL.deleted.png and SCENARIO.PANEL.end.png in DIR (made\n"
    "                       when missing)\n"
    "  --webroot DIR        serve DIR in place of the project's web root (webapps/), on both\n"
    "                       engines: the panel's page is DIR/OMDBaseLifeCycleWintop/\n"
    "                       OMDBaseLifeCycleWintop.html (docs/page-protocol.md); wins over a\n"
    "                       scenario's \"webroot\"\n"
    "  --check-protocol     check what the page posts against the page protocol\n"
    "                       (docs/page-protocol.md) in every scenario, not only in those with\n"
    "                       \"protocolCheck\": true; each finding is a page.protocol event\n"
    "  --strict-protocol    the same, and any finding fails the run (status 1)\n"
    "  --headed             with --engine chromium: a visible browser window on the panel\n"
    "                       (needs a display)\n"
    "  --hold               after the last step, keep serving the panel (the page's clock\n"
    "                       following the wall clock) until the page or the person closes it,\n"
    "                       or Ctrl-C; the account shows each message as it comes\n"
    "  --record FILE        write the scenario again to FILE with what the page posted while\n"
    "                       held as \"page\" \"post\" steps after its own: a manual session as a\n"
    "                       regression test (one scenario)\n"
    "  --module LIB         load the module library LIB first (a path, or a file name the\n"
    "                       dynamic loader finds), as a scenario's \"modules\" does; repeatable\n"
    "\n"
    "Exit status: 0 when every scenario passed; 1 when one did not (an expectation that did not\n"
    "hold, a step that could not be done, a transcript that differs); 2 when a scenario is bad\n"
    "(malformed JSON, unknown step, missing world file, no file matches a pattern, ...), with\n"
    "the file, the line and column, and the problem.\n";

// An empty string means that the option was not given, and later code tests for just that. The
// value helper of ReadOptions therefore refuses empty values, so that "--junit=" cannot pass for a
// missing option.
struct Options {
  // Names as typed, with patterns not yet expanded; Run does that through Expand.
  std::vector<std::string> scenarios;
  std::vector<std::string> modules;  // --module, loaded before the first scenario
  // A file name, or "-" for the output stream, which then moves the account to the error stream.
  std::string transcript;
  std::string junit;
  std::string report;
  // The name as typed, already checked by ReadOptions. Left empty, it lets ZEL_ENGINE decide.
  std::string engine;
  std::string screenshots;
  std::string record;
  bool headed = false;
  // Options the runner itself takes. Play works on a copy, because it adds callbacks that refer to
  // its own local variables.
  ZelHostRunOptions run;
  bool quiet = false;
  bool update = false;
  bool help = false;
};

// Reads the options after the verb; answers false with the problem.
bool ReadOptions(const std::vector<std::string>& args, bool isRun, Options& options, std::string& problem) {
  // Reads the value of an option written as "--junit FILE" or "--junit=FILE". In the first form it
  // moves the caller's index, taken by reference, onto the value, so that the loop does not read
  // the value again as an argument.
  auto value = [&](std::size_t& i, const std::string& a, const char* option, std::string& into) {
    const std::string prefix = std::string(option) + "=";
    if (a == option) {
      if (i + 1 >= args.size()) return false;
      // The next argument is taken whatever it looks like, which is what makes "--transcript -"
      // work.
      into = args[++i];
    } else {
      // The caller has already matched the prefix: "--junit=out.xml" loses the 8 characters of
      // "--junit=" and leaves "out.xml".
      into = a.substr(prefix.size());
    }
    return !into.empty();
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      // Reading goes on after --help, so a wrong option behind it is still reported as a problem.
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
    } else if (isRun && (a == "--screenshots" || a.rfind("--screenshots=", 0) == 0)) {
      if (!value(i, a, "--screenshots", options.screenshots)) {
        problem = "--screenshots needs a folder";
        return false;
      }
    } else if (isRun && (a == "--webroot" || a.rfind("--webroot=", 0) == 0)) {
      if (!value(i, a, "--webroot", options.run.webRoot)) {
        problem = "--webroot needs a folder";
        return false;
      }
    } else if (isRun && a == "--headed") {
      options.headed = true;
    } else if (isRun && a == "--hold") {
      options.run.hold = true;
    } else if (isRun && (a == "--record" || a.rfind("--record=", 0) == 0)) {
      if (!value(i, a, "--record", options.record)) {
        problem = "--record needs a file name";
        return false;
      }
    } else if (isRun && a == "--check-protocol") {
      options.run.checkProtocol = true;
    } else if (isRun && a == "--strict-protocol") {
      options.run.strictProtocol = true;
    } else if (isRun && (a == "--report" || a.rfind("--report=", 0) == 0)) {
      if (!value(i, a, "--report", options.report)) {
        problem = "--report needs a file name";
        return false;
      }
    } else if (isRun && (a == "--module" || a.rfind("--module=", 0) == 0)) {
      // Read into a local string first because this option adds up: each --module appends a
      // library, while a repeated --junit or --report replaces the earlier value.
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
      // "--engine=" has 9 characters, so "--engine=chromium" leaves "chromium".
      if (a != "--engine") options.engine = a.substr(9);
      // Needed just to check the name. The engine is set later by ZelHostMain, once the whole
      // command line has proved valid.
      ZelWebEngine engine = ZelWebEngine::Embedded;
      if (!ZelWebEngineFromName(options.engine, engine)) {
        problem = "--engine needs embedded or chromium";
        return false;
      }
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      // Options of run given to demo end here too, since their branches above require isRun. A
      // lone "-" does not count as an option.
      problem = "unknown option " + a;
      return false;
    } else if (isRun) {
      // File names and options may be mixed in any order; what is not an option is a scenario.
      options.scenarios.push_back(a);
    } else {
      problem = "unexpected argument " + a;
      return false;
    }
  }
  // A request for help is complete without a file.
  if (isRun && options.scenarios.empty() && !options.help) {
    problem = "run needs a scenario file";
    return false;
  }
  return true;
}

// The files of the command line: a pattern is expanded (sorted), a plain name kept as given.
// A pattern that matches nothing is a bad input of its own.
struct Input {
  // For a pattern without a match this is the pattern itself, so that the message can name it.
  std::string path;
  std::string problem;  // non-empty: nothing to run
};

// Keeps the order of the command line and gives at least one Input for every name, since a failed
// pattern becomes an Input with a problem. Duplicates stay: a file named twice, or matched by two
// patterns, is played twice.
std::vector<Input> Expand(const std::vector<std::string>& names) {
  std::vector<Input> inputs;
  for (const auto& name : names) {
    // Whether a plain name exists is not tested here; that is left to ZelHostLoadScenario in Run.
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
    // The paths were copied into strings above, so the list can go. After a failed glob this is
    // valid as well, because found was zeroed before the call.
    globfree(&found);
  }
  return inputs;
}

// NAME.expected.jsonl beside NAME.json.
std::string ExpectedPath(const std::string& scenario) {
  // "dir/a.json" gives "dir/a.expected.jsonl", while "dir/a.txt" keeps its ending and gives
  // "dir/a.txt.expected.jsonl". The size must exceed 5, so a file called just ".json" is not
  // reduced to an empty stem.
  const std::string stem = scenario.size() > 5 && scenario.compare(scenario.size() - 5, 5, ".json") == 0
                               ? scenario.substr(0, scenario.size() - 5)
                               : scenario;
  return stem + ".expected.jsonl";
}

// False means that the file could not be opened, which Play takes as "there is no expected
// transcript". Binary mode keeps the bytes as they are for the comparison.
bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  // Copying an empty file sets the fail bit of out, which is not tested: an empty file gives true
  // and an empty text, unlike a missing one.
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
  // Wall time of Play, including the work on the expected transcript. It stays 0 for a scenario
  // that could not be loaded.
  double seconds = 0;
  // What the page posted while the panel was held, in order; WriteRecording turns it into steps.
  std::vector<ZelHostHeldPost> held;
  ZelHostReportRun run;  // for the HTML report (only when one is asked for)
};

// Plays one scenario, compares or updates its expected transcript, and writes its transcript
// when asked.
Outcome Play(const ZelHostScenario& scenario, const Options& options, bool account, bool golden, std::FILE* out,
             std::FILE* err) {
  // The outcome is filled in stages: the run's own result first, then pictures, transcript file
  // and expected transcript. A later stage changes the status only while it is still
  // ZelHostExitOk, so the first failure keeps its status.
  Outcome outcome;
  outcome.file = scenario.file;
  // A steady clock, so that a change of the system time during the run cannot distort the
  // duration.
  const auto started = std::chrono::steady_clock::now();
  ZelHostTranscript transcript;
  // With the transcript on standard output, standard output carries it alone: the account
  // goes to the error output, the traces only into the transcript.
  const bool transcriptOut = options.transcript == "-";
  std::FILE* accountOut = transcriptOut ? err : out;
  // The stream passed in as out need not be stdout, for instance when a caller collects the text
  // in a file, and colour codes must not end up there.
  ZelHostAccount printer(accountOut, ZelHostWantsColour() && accountOut == stdout);
  const bool report = !options.report.empty();
  // Stays empty when neither the account nor the report wants to hear of expectations that held.
  ZelHostExpectationListener expectations;
  std::unique_ptr<ZelHostScreenshots> screenshots;
  // A copy, because the options are const and shared by all scenarios of the command line, while
  // atEnd and say belong to this run.
  ZelHostRunOptions run = options.run;
  if (!options.screenshots.empty()) {
    screenshots = std::make_unique<ZelHostScreenshots>(options.screenshots, scenario.file);
    // Refers to the local pointer, which therefore has to stay set until the run below has
    // returned.
    run.atEnd = [&screenshots] { screenshots->TakeOpenPanels(); };
  }
  if (account) {
    if (!scenario.description.empty()) std::fprintf(accountOut, "%s\n\n", scenario.description.c_str());
    // Prints events while the run goes on; nothing is collected for the account afterwards.
    transcript.SetListener([&printer](const ZelJournalEvent& event) { printer.Print(event); });
  }
  if (account || report) {
    expectations = [&](const ZelHostStep& step, const std::string& text) {
      if (account) printer.PrintExpectation(step.index, text);
      // The number of events so far is the place of the expectation in the report: one that is met
      // after 12 events is stored with 12.
      if (report) outcome.run.met.push_back({step.index, "== " + std::to_string(step.index) + ". " + text, transcript.Events().size()});
    };
  }
  // The account shows the traces itself; without it they go to standard output as written.
  const bool echo = ZelGetTraceEcho();
  // The value saved above may already be false, since Run turns the echo off for several
  // scenarios; restoring the saved value rather than true keeps that choice.
  if (account || transcriptOut) ZelSetTraceEcho(false);
  // Messages of a held session go to the error stream, so they cannot mix with a transcript on the
  // normal output.
  if (run.hold) run.say = [err](const std::string& text) { std::fprintf(err, "%s\n", text.c_str()); };
  // Transcript listener, expectation callback, screenshots and echo all have to be in place before
  // this call, as they take effect while it runs.
  const ZelHostRunResult result = ZelHostRunScenario(scenario, transcript, expectations, run);
  ZelSetTraceEcho(echo);
  // Pushes out what the run left in the buffer of stdout before more text is written to out or
  // err.
  std::fflush(stdout);
  outcome.held = result.held;
  if (report) {
    // A filled file name also tells Run that this part of the outcome is complete; see the test
    // for an empty one there.
    outcome.run.file = scenario.file;
    outcome.run.description = scenario.description;
    outcome.run.status = result.status;
    outcome.run.message = result.message;
    outcome.run.failedStep = result.failedStep;
    outcome.run.failedAt = result.failedAt;
    // Copied, because the transcript ends with this function and the report is written after all
    // scenarios.
    outcome.run.events = transcript.Events();
  }
  outcome.status = result.status;
  outcome.message = result.message;
  if (screenshots) {
    // A picture that could not be taken is reported but does not fail the scenario. Only
    // WriteFailed, tested below, does that.
    for (const auto& problem : screenshots->Problems())
      std::fprintf(err, "zelhost: %s: no picture of %s\n", scenario.file.c_str(), problem.c_str());
    const std::size_t n = screenshots->Written().size();
    // Reads "1 picture in shots" or "3 pictures in shots".
    outcome.note = std::to_string(n) + (n == 1 ? " picture in " : " pictures in ") + options.screenshots;
    if (screenshots->WriteFailed() && outcome.status == ZelHostExitOk) {
      outcome.status = ZelHostExitFailed;
      outcome.message = scenario.file + ": a picture could not be written in " + options.screenshots;
    }
    // From here on run.atEnd must not be called, since it would use the released object.
    screenshots.reset();
  }
  outcome.expectations = result.expectations;
  outcome.events = transcript.Events().size();
  if (!options.transcript.empty()) {
    if (options.transcript == "-") {
      const std::string text = transcript.Text();
      // Written by length rather than as a C string, so that a zero byte could not cut the text
      // short.
      std::fwrite(text.data(), 1, text.size(), out);
      std::fflush(out);
    } else {
      std::ofstream file(options.transcript, std::ios::binary | std::ios::trunc);
      transcript.Write(file);
      file.close();
      // Tested after close, so that a failure while the last buffered bytes are written is noticed
      // as well as a file that could not be opened.
      if (!file) {
        std::fprintf(err, "zelhost: cannot write the transcript %s\n", options.transcript.c_str());
        if (outcome.status == ZelHostExitOk) outcome.status = ZelHostExitFailed;
      }
    }
  }
  // The expected transcript: compared, or written by --update (only from a run that passed).
  if (!golden) {
    // The demo leaves here, having no expected transcript to compare; the duration is therefore
    // set at both exits.
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
  }
  const std::string expectedPath = ExpectedPath(scenario.file);
  std::string expected;
  const bool hasExpected = ReadText(expectedPath, expected);
  const std::string actual = transcript.Text();
  if (options.update) {
    // A failing run must not become the new expectation, so the file keeps its content and the
    // message says why.
    if (outcome.status != ZelHostExitOk) {
      outcome.message += "\n  " + expectedPath + " is not updated: the scenario does not pass";
    } else if (!hasExpected || expected != actual) {
      // Reached when the file is missing or differs in any byte, so an unchanged one is not
      // touched. This test is stricter than the comparison below, which ignores what
      // ZelHostEngineNeutral evens out: an update may rewrite a file that the comparison would
      // have accepted.
      std::ofstream file(expectedPath, std::ios::binary | std::ios::trunc);
      file << actual;
      file.close();
      if (!file) {
        outcome.status = ZelHostExitFailed;
        outcome.message = "cannot write " + expectedPath;
      } else {
        // Appended to a note about pictures if there is one, as in "2 pictures in shots; updated
        // a.expected.jsonl".
        outcome.note += std::string(outcome.note.empty() ? "" : "; ") + (hasExpected ? "updated " : "written ") + expectedPath;
      }
    }
  } else if (hasExpected && outcome.status == ZelHostExitOk &&
             ZelHostEngineNeutral(expected) != ZelHostEngineNeutral(actual)) {
    // A scenario without an expected file passes on its expectations alone. One that has already
    // failed is not compared, so its own message is not replaced by a diff.
    outcome.status = ZelHostExitFailed;
    outcome.message = scenario.file + ": the transcript differs from " + expectedPath +
                      " (zelhost run --update after an intended change):\n" +
                      ZelHostUnifiedDiff(ZelHostEngineNeutral(expected), ZelHostEngineNeutral(actual), expectedPath, "this run");
    // The callers end the message with a line break of their own.
    if (!outcome.message.empty() && outcome.message.back() == '\n') outcome.message.pop_back();
  }
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return outcome;
}

// Serves both attribute values and element text, which is why quotes are escaped too. Bytes from
// 0x80 up pass unchanged, in line with the UTF-8 declaration of the file.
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
          // Room for a backslash, an x, two digits and the closing zero: byte 0x07 becomes the
          // four visible characters \x07.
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
  // The totals stand in the opening tags, so they are counted in a pass of their own before
  // anything is written.
  int failures = 0, errors = 0;
  double total = 0;
  for (const auto& o : outcomes) {
    failures += o.status == ZelHostExitFailed ? 1 : 0;
    errors += o.status == ZelHostExitBad ? 1 : 0;
    total += o.seconds;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // Used for the total first and then again for each test case; 1.23456 seconds become "1.235".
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
    // JUnit tells the two apart: an error is a scenario that was bad in itself, a failure is one
    // that ran and did not pass.
    const char* element = o.status == ZelHostExitBad ? "error" : "failure";
    // The attribute gets the first line and the element body the whole message, which may hold a
    // long diff. Without a line break find gives npos, and substr then takes everything.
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
  // Notes are shown for passed scenarios alone; the others show their message instead.
  if (o.status == ZelHostExitOk) {
    std::fprintf(out, "ok      %s  (%d expectations, %zu events%s%s)\n", o.file.c_str(), o.expectations, o.events,
                 o.note.empty() ? "" : "; ", o.note.c_str());
    return;
  }
  // "BAD" is padded to the length of "FAILED" and two spaces follow, so file names start in the
  // same column as after "ok" and its six spaces.
  std::fprintf(out, "%s  %s\n", o.status == ZelHostExitBad ? "BAD   " : "FAILED", o.file.c_str());
  std::string indented = "        ";
  // Every line of the message, as of a diff, is moved in by the same eight spaces.
  for (char c : o.message) indented += c == '\n' ? std::string("\n        ") : std::string(1, c);
  std::fprintf(out, "%s\n", indented.c_str());
}

// A path as seen from the folder `from` (relative when it can be).
std::string SeenFrom(const std::string& path, const std::string& from) {
  // With /p as the current folder, "tests/w.json" seen from "out" is "../tests/w.json". Failing
  // that, the absolute path is returned, or the path as given when even that cannot be made.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  const std::filesystem::path relative = std::filesystem::proximate(absolute, std::filesystem::absolute(from, error), error);
  return error ? absolute.string() : relative.string();
}

// The scenario again, with what the page posted while held as "page" "post" steps after its
// own: its paths made to work from the recording's folder.
bool WriteRecording(const ZelHostScenario& scenario, const Outcome& outcome, const Options& options, std::string& problem) {
  // The false turns exceptions off, so text that cannot be parsed gives a value that is not an
  // object and is caught by the next test. The ordered type keeps the members in the scenario's
  // order.
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(scenario.root.Dump(), nullptr, false);
  if (!json.is_object()) {
    problem = "the scenario cannot be written again";
    return false;
  }
  std::string folder = std::filesystem::path(options.record).parent_path().string();
  // A bare file name has no parent path; the recording then lies in the current folder.
  if (folder.empty()) folder = ".";
  // Relative paths would point elsewhere once the recording lies in another folder. Without a
  // world path the member stays as the scenario has it.
  if (!scenario.worldPath.empty()) json["world"] = SeenFrom(scenario.worldPath, folder);
  // The command line wins over the scenario, and the folder is written into the recording, so
  // replaying it does not need the --webroot option again.
  const std::string webRoot = !options.run.webRoot.empty() ? options.run.webRoot : scenario.webRoot;
  if (!webRoot.empty()) json["webroot"] = SeenFrom(webRoot, folder);
  const std::string from = "recorded from " + scenario.file + ": its steps, then what the page posted";
  json["description"] = json.contains("description") && json["description"].is_string()
                            ? std::string(json["description"]) + " (" + from + ")"
                            : from;
  // A reference into json, whose members lie in a vector: adding another top-level member while it
  // is in use could leave it dangling, so this comes after the other members are set.
  nlohmann::ordered_json& steps = json["steps"];
  steps.push_back({{"do", "note"}, {"text", "what the page posted in the recorded session"}});
  for (const auto& post : outcome.held) steps.push_back({{"do", "page"}, {"post", post.text}, {"panel", post.panel}});
  std::ofstream file(options.record, std::ios::binary | std::ios::trunc);
  file << json.dump(2) << "\n";
  file.close();
  if (!file) {
    problem = "cannot write " + options.record;
    return false;
  }
  return true;
}

int Run(const Options& options, std::FILE* out, std::FILE* err) {
  const std::vector<Input> inputs = Expand(options.scenarios);
  // Counted after expansion, so a pattern that matches one file gets the full account, and one
  // that matches two is refused with --record, --hold or --transcript.
  const bool single = inputs.size() == 1;
  if (!single && (!options.record.empty() || options.run.hold)) {
    std::fprintf(err, "zelhost run: %s takes one scenario (%zu given)\n\n%s", options.record.empty() ? "--hold" : "--record",
                 inputs.size(), kRunUsage);
    return ZelHostExitBad;
  }
  if (!single && options.transcript.size()) {
    std::fprintf(err, "zelhost run: --transcript takes one scenario (%zu given)\n\n%s", inputs.size(), kRunUsage);
    return ZelHostExitBad;
  }
  // Modules are loaded once, in the order given and before the first scenario; the first that
  // fails ends the command with nothing played.
  for (const auto& module : options.modules) {
    std::string problem;
    if (!ZelHostLoadModule(ZelHostModuleFile(module, "."), problem)) {
      std::fprintf(err, "zelhost run: --module: %s\n", problem.c_str());
      return ZelHostExitBad;
    }
  }
  const bool echo = ZelGetTraceEcho();
  // Holds for the whole loop and is undone after it, so a return added in between would have to
  // restore the echo as well.
  if (!single) ZelSetTraceEcho(false);
  std::vector<Outcome> outcomes;
  for (const auto& input : inputs) {
    // Outcome, scenario and error are made anew for each file, so nothing carries over from the
    // one before.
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
      std::string problem;
      // A run that failed is recorded too, since its held posts are still worth keeping; a bad
      // scenario is not.
      if (!options.record.empty() && outcome.status != ZelHostExitBad) {
        if (WriteRecording(scenario, outcome, options, problem)) {
          outcome.note += (outcome.note.empty() ? "" : "; ") + std::string("recorded ") + options.record + " (" +
                          std::to_string(outcome.held.size()) + " posted texts)";
        } else {
          // A recording that cannot be written turns a passed run into a failed one and leaves a
          // failed one failed.
          outcome.status = std::max<int>(outcome.status, ZelHostExitFailed);
          outcome.message += (outcome.message.empty() ? "" : "\n") + problem;
        }
      }
    }
    // Empty when the scenario was not played or no report was asked for. The report then still
    // gets a row with name, status and message, but without events.
    if (outcome.run.file.empty()) {
      outcome.run.file = outcome.file;
      outcome.run.status = outcome.status;
      outcome.run.message = outcome.message;
    } else if (outcome.status != outcome.run.status) {
      // The run passed but its transcript differs from the expected one.
      outcome.run.status = outcome.status;
      outcome.run.message = outcome.message;
      // Places the failure behind the last event: with 20 events it is 20. A picture, transcript
      // file or recording that could not be written leads here as well.
      outcome.run.failedAt = outcome.run.events.size();
    }
    outcomes.push_back(outcome);
    if (!single) {
      PrintLine(outcome, out);
    } else if (outcome.status == ZelHostExitOk) {
      // Moves to the error stream when the normal output carries the transcript, which has to stay
      // free of other text.
      std::fprintf(options.transcript == "-" ? err : out, "\nzelhost: %s: ok (%d expectations held, %zu events)%s%s\n", outcome.file.c_str(),
                   outcome.expectations, outcome.events, outcome.note.empty() ? "" : "; ", outcome.note.c_str());
    } else if (outcome.status == ZelHostExitFailed) {
      std::fprintf(err, "zelhost: FAILED: %s\n", outcome.message.c_str());
    } else {
      std::fprintf(err, "zelhost: %s\n", outcome.message.c_str());
    }
  }
  ZelSetTraceEcho(echo);
  int status = ZelHostExitOk;
  int passed = 0, failed = 0, bad = 0;
  for (const auto& o : outcomes) {
    passed += o.status == ZelHostExitOk ? 1 : 0;
    failed += o.status == ZelHostExitFailed ? 1 : 0;
    bad += o.status == ZelHostExitBad ? 1 : 0;
    // The codes rise with severity, so the worst one wins: files that end with 0, 2 and 1 give
    // exit status 2.
    status = std::max(status, o.status);
  }
  if (!single) {
    std::fprintf(out, "\nzelhost: %zu scenarios: %d passed, %d failed, %d bad\n", outcomes.size(), passed, failed, bad);
  }
  // Written after all scenarios, whether they passed or not. A file that cannot be written raises
  // status 0 to 1 but leaves 2 as it is.
  if (!options.junit.empty() && !WriteJUnit(options.junit, outcomes)) {
    std::fprintf(err, "zelhost: cannot write the JUnit file %s\n", options.junit.c_str());
    status = std::max<int>(status, ZelHostExitFailed);
  }
  if (!options.report.empty()) {
    std::vector<ZelHostReportRun> runs;
    for (const auto& o : outcomes) runs.push_back(o.run);
    if (!ZelHostWriteReport(options.report, runs)) {
      std::fprintf(err, "zelhost: cannot write the report %s\n", options.report.c_str());
      status = std::max<int>(status, ZelHostExitFailed);
    }
  }
  return status;
}

}  // namespace

int ZelHostMain(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  std::vector<std::string> args;
  // The program name is skipped. A null entry becomes an empty string, because a std::string must
  // not be built from a null pointer.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  if (args.empty()) {
    std::fprintf(err, "%s", kUsage);
    return ZelHostExitBad;
  }
  const std::string verb = args.front();
  // What is left are the arguments behind the verb, so ReadOptions can start at index 0.
  args.erase(args.begin());
  if (verb == "--version") {
    std::fprintf(out, "zelhost %s\n", ZEL_HOST_VERSION);
    return ZelHostExitOk;
  }
  if (verb == "--help" || verb == "-h" || verb == "help") {
    if (verb == "help" && !args.empty()) {
      if (args[0] == "demo") { std::fprintf(out, "%s", kDemoUsage); return ZelHostExitOk; }
      if (args[0] == "run") { std::fprintf(out, "%s", kRunUsage); return ZelHostExitOk; }
      // "help help" falls through to the general text, as does "--help" whatever follows it.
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
  // The verb is known to be one of two here, so false means demo.
  const bool isRun = verb == "run";
  const char* usage = isRun ? kRunUsage : kDemoUsage;
  Options options;
  std::string problem;
  if (!ReadOptions(args, isRun, options, problem)) {
    std::fprintf(err, "zelhost %s: %s\n\n%s", verb.c_str(), problem.c_str(), usage);
    return ZelHostExitBad;
  }
  // Answered before the installation and the engine are set up, so help works without a browser.
  if (options.help) {
    std::fprintf(out, "%s", usage);
    return ZelHostExitOk;
  }
  ZelSetHostInstallation(ZelHostDefaultInstallation());
  // The engine: the option, else ZEL_ENGINE, else the embedded one. Chromium must be there
  // before anything runs.
  ZelWebEngine engine = ZelWebEngine::Embedded;
  // Starts from the embedded engine each time, so a second call in the same process does not
  // inherit the engine of the first.
  ZelWebSetEngine(engine);
  if (!options.engine.empty()) {
    // The result needs no test, as ReadOptions has refused unknown names.
    ZelWebEngineFromName(options.engine, engine);
    ZelWebSetEngine(engine);
  } else if (FAILED(ZelWebSetEngineFromEnvironment(problem))) {
    std::fprintf(err, "zelhost %s: %s\n", verb.c_str(), problem.c_str());
    return ZelHostExitBad;
  }
  // Asks for the engine in force instead of using the local variable, which does not follow a
  // choice made through ZEL_ENGINE.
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
    // An existing folder is no error for create_directories; the second test makes sure that the
    // path really is a folder.
    if (ec || !std::filesystem::is_directory(options.screenshots, ec)) {
      std::fprintf(err, "zelhost run: --screenshots %s: the folder cannot be made\n", options.screenshots.c_str());
      return ZelHostExitBad;
    }
  }
  if (options.headed && ZelWebGetEngine() != ZelWebEngine::Chromium) {
    std::fprintf(err, "zelhost %s: --headed needs --engine chromium\n\n%s", verb.c_str(), usage);
    return ZelHostExitBad;
  }
  // Called with false too, so that a visible window asked for by an earlier call does not stay in
  // force.
  ZelWebSetHeaded(options.headed);
  if (isRun) return Run(options, out, err);
  // The demo is tests/scenarios/demo.json, built in.
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  if (!ZelHostReadScenario(ZelHostDemoScenario(), "(demo)", ZEL_HOST_DEMO_FOLDER, scenario, error)) {
    std::fprintf(err, "zelhost: %s\n", error.Text().c_str());
    return ZelHostExitBad;
  }
  // Passes false for golden, so no expected transcript is looked up beside the demo.
  const Outcome outcome = Play(scenario, options, !options.quiet, false, out, err);
  if (outcome.status == ZelHostExitOk) {
    std::fprintf(options.transcript == "-" ? err : out, "\nzelhost: %s: ok (%d expectations held, %zu events)\n",
                 outcome.file.c_str(), outcome.expectations, outcome.events);
  } else {
    std::fprintf(err, "zelhost: %s%s\n", outcome.status == ZelHostExitFailed ? "FAILED: " : "", outcome.message.c_str());
  }
  return outcome.status;
}
