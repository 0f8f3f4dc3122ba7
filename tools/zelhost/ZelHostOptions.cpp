// The command line's options (ZelHostOptions.h): the usage texts of the verbs and the reading
// of the options after the verb.
#include "ZelHostOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "ZelHostTranscriptFormat.h"
#include "ZelWebEngine.h"

// The text is checked before it is converted, so a refused text leaves `number` as it was. Signs,
// spaces and a decimal point all fail the digit test. Leading zeros pass: "007" gives 7.
bool ZelHostWholeNumber(const std::string& text, int& number) {
  // The six-digit limit keeps the largest value at 999999, well inside an int, so the atoi below
  // cannot overflow. An empty text has to be refused here because the digit loop would let it
  // through and atoi would make it 0.
  if (text.empty() || text.size() > 6) return false;
  // The cast matters for bytes above 127: where char is signed they would reach isdigit as
  // negative numbers, which it is not defined for.
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  number = std::atoi(text.c_str());
  return true;
}

// A const at namespace scope is private to its source file by default. The extern declarations in
// ZelHostOptions.h, included above, are what let other files link to the three usage texts.
const char* const kZelHostUsage =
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

// This text is also data: ZelHostOptionNames picks the demo's option names out of it. An option is
// found when two spaces stand directly before its "--", so a new entry must keep that layout to be
// suggested after a typing mistake.
const char* const kZelHostDemoUsage =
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
    "  --quiet              only the outcome: no account, no echo of the module's traces\n"
    "                       (they are still in the transcript)\n"
    "  --engine ENGINE      the engine that runs the panels' pages: embedded (the host's own,\n"
    "                       the default) or chromium (Debian's chromium, headless); without\n"
    "                       the option, ZEL_ENGINE chooses\n"
    "\n"
    "Colours only on a terminal, and not when NO_COLOR is set to a value.\n";

// ZelHostOptionNames scans this text too. The synopsis at the top does not count, since each "--"
// there follows a "[", and the names come from the indented list below. A wrapped description line
// that happens to begin with "--" is read as an entry as well, so take care where long
// descriptions break.
const char* const kZelHostRunUsage =
    "usage: zelhost run SCENARIO... [--transcript FILE] [--quiet] [--junit FILE] [--update]\n"
    "                        [--report FILE.html] [--engine embedded|chromium] [--screenshots DIR]\n"
    "                        [--webroot DIR] [--har FILE] [--routes FILE] [--check-protocol]\n"
    "                        [--strict-protocol] [--fail-on-page-error] [--coverage DIR] [--watch]\n"
    "                        [--headed] [--hold]\n"
    "                        [--record FILE] [--module LIB]... [-j N] [--shard I/N]\n"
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
    "  --quiet              only the outcome: no account, no echo of the module's traces\n"
    "                       (they are still in the transcript)\n"
    "  --junit FILE         also write the results as JUnit XML to FILE\n"
    "  --report FILE        also write an HTML page of the runs to FILE: each run as a sequence\n"
    "                       diagram (user, host, module, page, PLM server), every event with its\n"
    "                       fields, failures and page errors marked, a filter by kind; a run of\n"
    "                       more than 2000 events shows its first and last 1000, the rest counted;\n"
    "                       on the chromium engine, a picture of each open panel after each step\n"
    "                       and where a step failed\n"
    "  --update             write each transcript as the scenario's expected transcript instead\n"
    "                       of comparing; refused for a scenario whose expectations fail\n"
    "  --engine ENGINE      the engine that runs the panels' pages: embedded (the host's own,\n"
    "                       the default) or chromium (Debian's chromium, headless); without\n"
    "                       the option, ZEL_ENGINE chooses\n"
    "  --screenshots DIR    (chromium engine) a PNG of each panel's page just before the panel\n"
    "                       is deleted and at the end of the run, the viewer's size, named\n"
    "                       SCENARIO.PANEL.deleted.png and SCENARIO.PANEL.end.png in DIR (made\n"
    "                       when missing)\n"
    "  --coverage DIR       (chromium engine) the line coverage of the page scripts the runs\n"
    "                       loaded from the web roots, as an lcov tracefile DIR/page.lcov, and as\n"
    "                       HTML in DIR/html when genhtml (Debian's lcov) is installed (one\n"
    "                       process: not with -j)\n"
    "  --webroot DIR        serve DIR in place of the project's web root (webapps/), on both\n"
    "                       engines: the panel's page is DIR/OMDBaseLifeCycleWintop/\n"
    "                       OMDBaseLifeCycleWintop.html (docs/page-protocol.md); wins over a\n"
    "                       scenario's \"webroot\"\n"
    "  --har FILE           answer the page's requests to its PLM server from the HAR file FILE\n"
    "                       (HAR 1.2, as browsers export it; docs/page-server.md) in every\n"
    "                       scenario without a \"har\" of its own\n"
    "  --routes FILE        the page server's routes ({\"routes\": [...]}, docs/scenarios.md) in\n"
    "                       every scenario without a \"server\" of its own\n"
    "  --check-protocol     check what the page posts against the page protocol\n"
    "                       (docs/page-protocol.md) in every scenario, not only in those with\n"
    "                       \"protocolCheck\": true; each finding is a page.protocol event\n"
    "  --strict-protocol    the same, and any finding fails the run (status 1)\n"
    "  --fail-on-page-error an error the page raises (page.error) fails the run (status 1) at\n"
    "                       the step that caused it, as a scenario's \"failOnPageError\": true\n"
    "  --watch              run the scenarios again each time a file they use changes (a\n"
    "                       scenario, its world file, a file of its web root or of --webroot),\n"
    "                       one outcome per run, until Ctrl-C; the exit status is the last run's\n"
    "  --headed             with --engine chromium: a visible browser window on the panel\n"
    "                       (needs a display)\n"
    "  --hold               after the last step, keep serving the panel (the page's clock\n"
    "                       following the wall clock) until the page or the person closes it,\n"
    "                       or Ctrl-C; the account shows each message as it comes\n"
    "  --record FILE        write the scenario again to FILE followed by what the person did\n"
    "                       while it was held (click, type, check, select and press steps by\n"
    "                       locator) and what the page posted after each (page.message\n"
    "                       expectations): a manual session as a regression test of the\n"
    "                       page's own code (one scenario)\n"
    "  --module LIB         load the module library LIB first (a path, or a file name the\n"
    "                       dynamic loader finds), as a scenario's \"modules\" does; repeatable\n"
    "  -j N, --jobs N       play the scenarios in N worker processes (each with a browser of\n"
    "                       its own on the chromium engine); the output, the JUnit file and\n"
    "                       the exit status are those of the run in one process (not with\n"
    "                       --report)\n"
    "  --shard I/N          play only the I-th of N slices of the files (1 <= I <= N): the files\n"
    "                       sorted by name, every N-th from the I-th on; the N shards of a suite\n"
    "                       play each file once, so machines can share it and merge their\n"
    "                       JUnit files\n"
    "\n"
    "Exit status: 0 when every scenario passed; 1 when one did not (an expectation that did not\n"
    "hold, a step that could not be done, a transcript that differs); 2 when a scenario is bad\n"
    "(malformed JSON, unknown step, missing world file, no file matches a pattern, ...), with\n"
    "the file, the line and column, and the problem.\n";

// The verb is compared exactly, and anything that is neither "run" nor "demo", the empty string
// included, falls through to the general text at the end.
std::string ZelHostShortUsage(const std::string& verb) {
  if (verb == "run")
    return "usage: zelhost run SCENARIO... [options]\n"
           "'zelhost run --help' lists the options.\n";
  if (verb == "demo")
    return "usage: zelhost demo [options]\n"
           "'zelhost demo --help' lists the options.\n";
  return "usage: zelhost run SCENARIO... [options]\n"
         "       zelhost demo [options]\n"
         "       zelhost --version\n"
         "'zelhost --help' says what each verb does; 'zelhost help VERB' lists its options.\n";
}

// Scans the usage text for two spaces followed by "--" and takes the name that starts there.
// ZelHostReadOptions calls this when it meets an option it does not know, so the scan costs
// nothing on a correct command line.
std::vector<std::string> ZelHostOptionNames(bool isRun) {
  // The options are those the verb's usage text lists: the two cannot drift apart.
  const std::string_view usage = isRun ? kZelHostRunUsage : kZelHostDemoUsage;
  // "--help" is put in by hand because neither verb's usage text has an entry for it.
  std::vector<std::string> names{"--help"};
  // `at` is the first of the two spaces, so the name starts at `at + 2`. With deeper indentation
  // the match falls on the last two spaces before the dashes. Searching on from `at + 1`
  // guarantees progress.
  for (std::size_t at = usage.find("  --"); at != std::string_view::npos; at = usage.find("  --", at + 1)) {
    // The name runs over dashes and lower-case letters and stops at anything else: "  --junit
    // FILE" gives "--junit", and "  --fail-on-page-error an error" gives "--fail-on-page-error".
    // An option with a digit or a capital in its name would be cut short here.
    std::size_t end = at + 2;
    while (end < usage.size() && (usage[end] == '-' || (usage[end] >= 'a' && usage[end] <= 'z'))) ++end;
    const std::string name(usage.substr(at + 2, end - at - 2));
    // A bare "--" has size 2 and is dropped. The search for duplicates is needed because a name
    // can match twice: in the run text "--report" has its own entry and also begins a wrapped line
    // under --jobs.
    if (name.size() > 2 && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// Reads the arguments from left to right and stores each result at once, so after a false return
// `options` still holds what was read before the mistake. Nothing is reset first: the caller
// passes a fresh ZelHostOptions to get the defaults. A repeated option overwrites its earlier
// value, except --module, which adds to a list as scenario names do.
bool ZelHostReadOptions(const std::vector<std::string>& args, bool isRun, ZelHostOptions& options, std::string& problem) {
  // Reads the value of an option in either spelling, "--junit FILE" or "--junit=FILE". `i` is
  // taken by reference so that a value in the next argument is consumed and the main loop does not
  // read it again as an option or a scenario. The caller words the problem when this answers
  // false.
  auto value = [&](std::size_t& i, const std::string& a, const char* option, std::string& into) {
    const std::string prefix = std::string(option) + "=";
    if (a == option) {
      // The option was the last argument, so there is no value to take.
      if (i + 1 >= args.size()) return false;
      // The next argument is taken as it stands, even when it starts with a dash. That is what
      // lets "--transcript -" mean standard output.
      into = args[++i];
    } else {
      // Callers come here only after matching the option itself or its "=" form, so `a` is at
      // least as long as the prefix: "--junit=out.xml" loses 8 characters and leaves "out.xml".
      into = a.substr(prefix.size());
    }
    // An empty value counts as a missing one, so "--junit=" and "--junit" followed by an empty
    // argument are both refused.
    return !into.empty();
  };
  // Each value option is matched as the whole name or as the name with "=", so "--reports" is not
  // mistaken for "--report". Branches guarded by `isRun` are passed over for the demo, and their
  // options then end in the unknown-option branch.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      // Reading goes on after --help, so a mistake later on the line is still reported as a
      // problem.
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
    } else if (isRun && (a == "--coverage" || a.rfind("--coverage=", 0) == 0)) {
      if (!value(i, a, "--coverage", options.coverage)) {
        problem = "--coverage needs a folder";
        return false;
      }
    } else if (isRun && (a == "--webroot" || a.rfind("--webroot=", 0) == 0)) {
      // The value goes into the nested `run` options, as do those of --har and --routes, while
      // output files such as the JUnit one stay in ZelHostOptions itself.
      if (!value(i, a, "--webroot", options.run.webRoot)) {
        problem = "--webroot needs a folder";
        return false;
      }
    } else if (isRun && (a == "--har" || a.rfind("--har=", 0) == 0)) {
      if (!value(i, a, "--har", options.run.har)) {
        problem = "--har needs a HAR file";
        return false;
      }
    } else if (isRun && (a == "--routes" || a.rfind("--routes=", 0) == 0)) {
      if (!value(i, a, "--routes", options.run.routes)) {
        problem = "--routes needs a route file";
        return false;
      }
    } else if (isRun && a == "--headed") {
      options.headed = true;
    } else if (isRun && a == "--watch") {
      options.watch = true;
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
      // Only the strict flag is set; `checkProtocol` keeps its value, so code that reads these
      // options has to look at both flags.
      options.run.strictProtocol = true;
    } else if (isRun && a == "--fail-on-page-error") {
      options.run.failOnPageError = true;
    } else if (isRun && (a == "--report" || a.rfind("--report=", 0) == 0)) {
      if (!value(i, a, "--report", options.report)) {
        problem = "--report needs a file name";
        return false;
      }
    } else if (isRun && (a == "--module" || a.rfind("--module=", 0) == 0)) {
      // A local string is used because `value` fills one string, while each --module adds an
      // entry. The libraries keep the order of the command line.
      std::string module;
      if (!value(i, a, "--module", module)) {
        problem = "--module needs a library file name";
        return false;
      }
      options.modules.push_back(module);
    } else if (isRun && (a == "-j" || a == "--jobs" || a.rfind("--jobs=", 0) == 0 ||
                         (a.size() > 2 && a.rfind("-j", 0) == 0 && std::isdigit(static_cast<unsigned char>(a[2]))))) {
      // Four spellings arrive here: "-j 4", "--jobs 4", "-j4" and "--jobs=4". The attached short
      // form needs a digit right after the "j", so "-jx" is reported as an unknown option instead.
      std::string jobs;
      if (a == "-j" || a == "--jobs") {
        // Without a next argument `jobs` stays empty, which ZelHostWholeNumber refuses, so the
        // missing number gets the same message as a bad one.
        if (i + 1 < args.size()) jobs = args[++i];
      } else {
        // The second character tells the forms apart: "-j4" drops 2 characters, "--jobs=12" drops
        // the 7 of "--jobs=".
        jobs = a.substr(a[1] == 'j' ? 2 : 7);
      }
      // The number test alone would accept 0, hence the second condition. "-j4x" gets as far as
      // this line and fails on the "x".
      if (!ZelHostWholeNumber(jobs, options.jobs) || options.jobs < 1) {
        problem = "-j needs a number of worker processes (1 or more)";
        return false;
      }
    } else if (isRun && (a == "--shard" || a.rfind("--shard=", 0) == 0)) {
      std::string shard;
      const bool read = value(i, a, "--shard", shard);
      const std::size_t slash = shard.find('/');
      // The order of the tests matters: the slash must be known to exist before the text is split
      // at it, and both numbers must be read before they are compared. "2/5" gives index 2 and
      // count 5; "0/3" and "4/3" fail the range, and "2/5/6" fails because "5/6" is not a number.
      if (!read || slash == std::string::npos || !ZelHostWholeNumber(shard.substr(0, slash), options.shardIndex) ||
          !ZelHostWholeNumber(shard.substr(slash + 1), options.shardCount) || options.shardCount < 1 ||
          options.shardIndex < 1 || options.shardIndex > options.shardCount) {
        problem = "--shard needs I/N, the slice I of N (1 <= I <= N)";
        return false;
      }
    } else if (isRun && a == "--update") {
      options.update = true;
    } else if (a == "--engine" || a.rfind("--engine=", 0) == 0) {
      if (a == "--engine" && i + 1 < args.size()) options.engine = args[++i];
      // 9 is the length of "--engine=", so "--engine=chromium" leaves "chromium".
      if (a != "--engine") options.engine = a.substr(9);
      // This local only receives the result of the name check. The options keep the engine as
      // text.
      ZelWebEngine engine = ZelWebEngine::Embedded;
      if (!ZelWebEngineFromName(options.engine, engine)) {
        problem = "--engine needs embedded or chromium";
        return false;
      }
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      // The part from "=" on is cut off before the comparison, so "--jnuit=out.xml" is matched as
      // "--jnuit". Only names the current verb takes are offered. A lone "-" never gets here; it
      // is treated as a plain argument.
      const std::string near = ZelHostClosestName(a.substr(0, a.find('=')), ZelHostOptionNames(isRun));
      problem = "unknown option " + a + (near.empty() ? "" : " (did you mean " + near + "?)");
      return false;
    } else if (isRun) {
      // Names are kept as typed and in order; patterns are not expanded at this point.
      options.scenarios.push_back(a);
    } else {
      problem = "unexpected argument " + a;
      return false;
    }
  }
  // This can only be judged after the loop, since scenarios and options may come in any order. A
  // request for help is let through without a scenario.
  if (isRun && options.scenarios.empty() && !options.help) {
    problem = "run needs a scenario file";
    return false;
  }
  return true;
}
