// The scenario suite: every tests/scenarios/*.json is played by the simulator; it must run with
// every expectation holding, and its transcript must be the checked-in NAME.expected.jsonl
// (regenerate with scripts/regen-transcripts.sh after an intended change, and review the diff).
// Bad scenarios (tests/scenarios/bad) must be refused with their message and status.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "ZelBaseUnknown.h"
#include "ZelHostControls.h"
#include "ZelHostJUnit.h"
#include "ZelHostMain.h"
#include "ZelTestFiles.h"
#include "ZelHostRunner.h"
#include "ZelHostScenario.h"
#include "ZelHostTranscript.h"
#include "ZelHostTranscriptFormat.h"
#include "ZelHostWorkers.h"
#include "ZelTrace.h"
#include "ZelWebEngine.h"

namespace {

// ZEL_TEST_DATA must be defined by the build as a string literal. The scenarios that must pass lie
// directly in this folder and those that must be refused in its "bad" subfolder, so a file's place
// decides which suite plays it.
const std::string kDir = std::string(ZEL_TEST_DATA) + "/scenarios";

// The iterator doesn't descend, which keeps the files of "bad" out. The extension must be exactly
// ".json": "demo.expected.jsonl" has the extension ".jsonl" and is passed over, so a transcript is
// never played as a scenario.
std::vector<std::string> ScenarioNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kDir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
  }
  // directory_iterator promises no order. Sorting keeps the order of the generated tests the same
  // on every machine.
  std::sort(names.begin(), names.end());
  return names;
}

// Binary mode keeps the bytes as they are, which the comparisons of whole files below rely on. A
// file that can't be opened gives an empty string and no error, so a caller that needs to tell a
// missing file from an empty one checks for it first.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A newline at the end adds no empty last item: "a\nb\n" and "a\nb" both give two lines, and an
// empty text gives none. An empty line in the middle is kept as an item.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Plays a scenario file as `zelhost run` does, without echoing the traces.
struct Played {
  // Filled, like the transcript, only when `read` is true. After a refusal neither comes from a
  // run, so look at `read` first.
  ZelHostRunResult result;
  std::string transcript;
  bool read = false;
  std::string readError;
};

// Reading and running are kept apart in the result: a refused file comes back with `read` false
// and the reader's text instead of failing a test here. That lets the good suite treat a refusal
// as fatal and the bad suite treat it as the expected outcome. The scenario and the transcript
// object are locals, gone by the time the caller counts live objects.
Played Play(const std::string& path) {
  Played played;
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  if (!ZelHostLoadScenario(path, scenario, error)) {
    played.readError = error.Text();
    return played;
  }
  played.read = true;
  ZelHostTranscript transcript;
  played.result = ZelHostRunScenario(scenario, transcript);
  played.transcript = transcript.Text();
  return played;
}

// The suite runs on the engine ZEL_ENGINE names (the embedded one when unset).
void UseTheEnvironmentsEngine() {
  // The engine is first put back to the embedded one, so a choice left by an earlier test in this
  // process doesn't carry over when the variable is unset. The ASSERT macros only leave this
  // function, which is why it returns void; the failure they record is what stops the test.
  std::string problem;
  ZelWebSetEngine(ZelWebEngine::Embedded);
  ASSERT_EQ(ZelWebSetEngineFromEnvironment(problem), S_OK) << problem;
  // Checked once the engine is known, so a Chromium that can't be used is reported with its own
  // message before any scenario is played.
  if (ZelWebGetEngine() == ZelWebEngine::Chromium) {
    ASSERT_EQ(ZelWebCheckChromium(problem), S_OK) << problem;
  }
}

// A transcript line as this engine's run is compared: the engine's own words (the message of
// a JavaScript error, the script and line of a page error or console line) are
// engine-specific (docs/transcript.md); of an error only its name ("TypeError") is compared
// on another engine than the one the transcripts were made with.
class ScenarioSuite : public ::testing::TestWithParam<std::string> {
 protected:
  // A fatal failure recorded in here, also one from the engine helper, makes googletest skip the
  // test body, so no scenario is compared on the wrong engine. TearDown still runs and turns the
  // echo on again.
  void SetUp() override {
    ZelSetHostInstallation(ZelHostDefaultInstallation());
    ZelSetTraceEcho(false);
    UseTheEnvironmentsEngine();
  }
  void TearDown() override { ZelSetTraceEcho(true); }
};

// A refusal to read ends the test, since there is no run to judge. A wrong status does not: the
// transcript is still compared, and the diff often shows at which event the run went another way.
TEST_P(ScenarioSuite, RunsAndMatchesItsExpectedTranscript) {
  const std::string base = kDir + "/" + GetParam();
  // Counted before the play, because objects made earlier in this process may still be alive. Only
  // the change matters, and it must be zero in both directions.
  const auto liveBefore = ZelBaseUnknown::LiveObjects();
  const Played played = Play(base + ".json");
  ASSERT_TRUE(played.read) << played.readError;
  EXPECT_EQ(played.result.status, ZelHostExitOk) << played.result.message;
  // A scenario ends with a clean host: everything it made is gone.
  EXPECT_EQ(ZelBaseUnknown::LiveObjects(), liveBefore);

  const std::string expectedPath = base + ".expected.jsonl";
  // Needed before the comparison: ReadFile gives an empty text for a missing file, and the test
  // would then show the whole transcript as a difference instead of saying that the file isn't
  // there.
  ASSERT_TRUE(std::filesystem::exists(expectedPath))
      << expectedPath << " is missing: run scripts/regen-transcripts.sh and review it";
  // Both sides go through the same neutral form, so wording that belongs to one engine can't make
  // a difference. The expected text comes first: lines with "-" are from the file, lines with "+"
  // from this run. An empty diff means the two agree.
  const std::string diff = ZelHostUnifiedDiff(ZelHostEngineNeutral(ReadFile(expectedPath)),
                                               ZelHostEngineNeutral(played.transcript), expectedPath, "this run");
  EXPECT_TRUE(diff.empty()) << GetParam() << ": the transcript differs from the expected one\n"
                            << diff << "(scripts/regen-transcripts.sh after an intended change)";
}

// Without a single .json file in the folder the list of parameters is empty, and googletest would
// add a failing test of its own for a parameterized suite that has no instances. This line allows
// that case.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ScenarioSuite);
INSTANTIATE_TEST_SUITE_P(Scenarios, ScenarioSuite, ::testing::ValuesIn(ScenarioNames()),
                         [](const ::testing::TestParamInfo<std::string>& row) {
                           // googletest takes only letters, digits and underscores in a
                           // parameter's name, so "a-b" becomes "a_b". The names must also stay
                           // distinct: files "a-b.json" and "a_b.json" side by side would both
                           // give "a_b", which googletest refuses. The cast is needed because
                           // isalnum is undefined for negative char values.
                           std::string name = row.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Bad scenarios: the status and the words of the message, including the place.
struct BadCase {
  // Relative to the "bad" folder. It also becomes the test's name, with punctuation turned into
  // underscores, so each file can have one row only.
  const char* file;
  // ZelHostExitBad for a scenario that is refused, ZelHostExitFailed for one that is accepted and
  // then goes wrong as it runs, as with an expectation that isn't met.
  int status;
  // A fragment that may stand anywhere in the message. Rows leave out the folder before the file
  // name, which differs between checkouts, and may stop before the end of the text.
  const char* message;
};

// A place such as 4:5 is line and column in the scenario file, so reformatting a file in "bad"
// means changing its row too. The out-of-range numbers are picked so that cutting them down would
// show: 4294967297 is 2^32 + 1 and would become 1 in 32 bits, 1099511627776 is 2^40 and would
// become 0. Both results would look like ordinary values.
const BadCase kBadCases[] = {
    {"malformed.json", ZelHostExitBad, "malformed.json:4:5: malformed JSON"},
    {"unknown-step.json", ZelHostExitBad, "unknown-step.json:5:13: step 2: unknown step \"jump\""},
    {"missing-world.json", ZelHostExitBad, "world: "},
    {"unknown-member.json", ZelHostExitBad, "step 1: \"objects\" is missing (members given: do, objets)"},
    {"bad-call.json", ZelHostExitBad, "must name a page function"},
    {"unknown-header.json", ZelHostExitBad, "there is no command header \"NoSuchHdr\""},
    {"unknown-object.json", ZelHostExitBad, "step 1: the world has no object \"Screw\""},
    {"failing-expectation.json", ZelHostExitFailed, "failing-expectation.json:7:5: step 3: expectation not met"},
    {"page-refuses.json", ZelHostExitFailed, "step 2: the page could not do it: Error: no context menu is open"},
    // The reader points at the byte where the defect is.
    {"invalid-utf8.json", ZelHostExitBad, "invalid-utf8.json:4:33: malformed JSON: invalid UTF-8 byte 0xE9"},
    {"control-character.json", ZelHostExitBad, "control-character.json:4:34: malformed JSON: a control character (0x07) in a string"},
    {"unclosed-string.json", ZelHostExitBad, "unclosed-string.json:4:29: malformed JSON: this string is not closed on its line"},
    {"unclosed-at-end.json", ZelHostExitBad, "unclosed-at-end.json:4:29: malformed JSON: this string is never closed"},
    {"duplicate-member.json", ZelHostExitBad, "duplicate-member.json:4:32: duplicate member \"ms\""},
    {"bad-escape.json", ZelHostExitBad, "bad-escape.json:3:38: malformed JSON: a bad escape in this string"},
    {"inline-world-member.json", ZelHostExitBad, "inline-world-member.json:5:93: world.objects[0].colour: unknown member"},
    // Top-level members: a misspelt one with the nearest name; the page server's routes and
    // HAR file refused at the member's place, before anything runs.
    {"misspelt-member.json", ZelHostExitBad,
     "misspelt-member.json:3:12: scenario: unknown member \"servr\" (did you mean \"server\"?)"},
    {"server-not-routes.json", ZelHostExitBad,
     "server-not-routes.json:3:13: server: must be a route file name or an inline object {\"routes\": [...]}"},
    {"missing-route-file.json", ZelHostExitBad,
     "/scenarios/bad/no-such-routes.json: cannot read the route file: no such file"},
    {"missing-har.json", ZelHostExitBad, "missing-har.json:3:10: har: "},
    {"route-unknown-member.json", ZelHostExitBad,
     "route-unknown-member.json:4:15: server.routes[0].methd: unknown member (did you mean \"method\"?)"},
    {"route-bad-pattern.json", ZelHostExitBad, "route-bad-pattern.json:4:31: server.routes[0].path: bad pattern"},
    // A problem of a file the scenario names: the scenario's place, then the file's.
    {"route-file-bad-effect.json", ZelHostExitBad,
     "bad-effect.routes:2:60: routes[0].effect.sett: unknown member (did you mean \"set\"?)"},
    {"route-file-device.json", ZelHostExitBad,
     "route-file-device.json:3:13: server: /dev/zero: cannot read the route file: it is not a regular file"},
    {"har-malformed.json", ZelHostExitBad, "no-url.har:2:27: log.entries[0].request: member \"url\" missing"},
    // Integers are refused beyond what they are stored in, never truncated into another value.
    {"out-of-range-operation.json", ZelHostExitBad,
     "out-of-range-operation.json:4:78: headers[0].operation: 4294967297 is out of range (-2147483648 to 2147483647)"},
    {"out-of-range-status.json", ZelHostExitBad,
     "out-of-range-status.json:4:57: step 1.status: 1099511627776 is out of range (-2147483648 to 4294967295)"},
    {"beyond-64-bits.json", ZelHostExitBad, "beyond-64-bits.json:4:28: step 1.ms: the number is out of range"},
    // Expectations are checked against the transcript's kinds and fields.
    {"unknown-kind.json", ZelHostExitBad,
     "unknown-kind.json:5:17: step 2.expect: no event kind \"panel.deleted\" in the transcript (did you mean \"panel.delete\"?)"},
    {"unknown-field.json", ZelHostExitBad,
     "unknown-field.json:5:32: step 2.txt: \"step\" events have no field \"txt\" (did you mean \"text\"?)"},
    // Modules: the loader's own text, a library that declares nothing, a class nobody declared,
    // constructor arguments that do not fit the declaration.
    {"missing-module.json", ZelHostExitBad,
     "missing-module.json:2:15: modules[0]: cannot load libZelNoSuchModule.so: libZelNoSuchModule.so: cannot open shared object file"},
    {"empty-module.json", ZelHostExitBad,
     "/lib/libZelTestEmptyModule.so: the library registers nothing (no command class, no module record)"},
    {"unregistered-class.json", ZelHostExitBad,
     "unregistered-class.json:3:16: header \"NoSuchHdr\": no loaded module registers the command class \"ZelNoSuchCmd\""},
    {"constructor-argument-type.json", ZelHostExitBad,
     "constructor argument \"times\" of command class \"ZelTestGreetingCmd\" must be an integer"},
    {"constructor-argument-missing.json", ZelHostExitBad,
     "command class \"ZelTestGreetingCmd\" needs the constructor argument \"greeting\" (text)"},
    {"constructor-argument-unknown.json", ZelHostExitBad,
     "command class \"ZelTestGreetingCmd\" has no constructor argument \"colour\" (it declares: greeting (text), "
     "times (integer, optional), loud (boolean, optional))"},
};

// Only the status and the message count for these scenarios: no transcript is compared, no live
// objects are counted, and no engine is chosen here.
class BadScenario : public ::testing::TestWithParam<BadCase> {
 protected:
  void SetUp() override {
    ZelSetHostInstallation(ZelHostDefaultInstallation());
    ZelSetTraceEcho(false);
  }
  void TearDown() override { ZelSetTraceEcho(true); }
};

// The file may be refused while it is read or when it is run, and a row doesn't say which. The
// test brings both outcomes to one status and one message before it compares them.
TEST_P(BadScenario, IsRefusedWithItsMessage) {
  const BadCase& c = GetParam();
  const std::string path = kDir + "/bad/" + c.file;
  const Played played = Play(path);
  // A file that wasn't read has no run result, so its status is filled in here as ZelHostExitBad.
  // A row that expects ZelHostExitFailed can therefore only pass when the file was read and run.
  const int status = played.read ? played.result.status : ZelHostExitBad;
  const std::string message = played.read ? played.result.message : played.readError;
  EXPECT_EQ(status, c.status) << message;
  EXPECT_NE(message.find(c.message), std::string::npos) << "message: " << message;
}

INSTANTIATE_TEST_SUITE_P(Bad, BadScenario, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& row) {
                           std::string name = row.param.file;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The command line: usage errors are status 2, --help on every verb is 0.
struct UsageCase {
  // Without the program name, which the test puts in front. An empty list stands for a bare
  // `zelhost`.
  std::vector<const char*> args;
  int status;
  const char* text;  // in the output (status 0) or the error output
};

class Usage : public ::testing::TestWithParam<UsageCase> {};


// The stream is chosen by the status that came back: 0 looks in the output, anything else in the
// error output. A right message on the wrong stream therefore fails the row.
TEST_P(Usage, AnswersItsStatus) {
  const UsageCase& c = GetParam();
  // ZelHostMain takes its arguments as main does, with the program name first and counted: the row
  // {"run"} is passed as two arguments, the row {} as one.
  std::vector<const char*> argv{"zelhost"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  ZelSetTraceEcho(false);
  const int status = ZelHostMain(static_cast<int>(argv.size()), argv.data(), out, err);
  ZelSetTraceEcho(true);
  // Read before the streams are closed, because closing a tmpfile deletes it.
  const std::string text = ZelTestContents(status == 0 ? out : err);
  std::fclose(out);
  std::fclose(err);
  EXPECT_EQ(status, c.status);
  EXPECT_NE(text.find(c.text), std::string::npos) << text;
}

// Rows with a.json expect words about an option, not about that file. Options are covered in both
// spellings, "--shard 3/2" and "--shard=0/2", and an empty value as in "--routes=" counts as
// missing. The shard rows mark the limits of I/N: 3/2 has an index above the count, 0/2 one below
// 1, and 1-2 has the wrong separator. With --help the status stays 0 even when other options stand
// beside it.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Usage,
    ::testing::Values(UsageCase{{}, 2, "usage: zelhost"}, UsageCase{{"--help"}, 0, "verbs:"},
                      UsageCase{{"demo", "--help"}, 0, "usage: zelhost demo"},
                      UsageCase{{"run", "--help"}, 0, "usage: zelhost run"},
                      UsageCase{{"help", "run"}, 0, "usage: zelhost run"},
                      UsageCase{{"run"}, 2, "run needs a scenario file"},
                      UsageCase{{"run", "a.json", "b.json", "--transcript", "t.jsonl"}, 2, "--transcript takes one scenario"},
                      UsageCase{{"run", "a.json", "--junit"}, 2, "--junit needs a file name"},
                      UsageCase{{"run", "a.json", "--report"}, 2, "--report needs a file name"},
                      UsageCase{{"run", "--help"}, 0, "--report FILE"},
                      UsageCase{{"demo", "a.json"}, 2, "unexpected argument a.json"},
                      UsageCase{{"--version"}, 0, "zelhost 1."},
                      UsageCase{{"run", "a.json", "--transcript"}, 2, "--transcript needs a file name"},
                      UsageCase{{"demo", "--colour"}, 2, "unknown option --colour"},
                      UsageCase{{"demo", "--engine", "firefox"}, 2, "--engine needs embedded or chromium"},
                      UsageCase{{"run", "a.json", "--engine"}, 2, "--engine needs embedded or chromium"},
                      UsageCase{{"run", "--help", "--engine", "chromium"}, 0, "--engine ENGINE"},
                      UsageCase{{"run", "a.json", "--screenshots"}, 2, "--screenshots needs a folder"},
                      UsageCase{{"run", "a.json", "--engine", "embedded", "--screenshots", "shots"}, 2,
                                "--screenshots is not available on the embedded engine"},
                      UsageCase{{"fly"}, 2, "unknown verb fly"},
                      UsageCase{{"run", "a.json", "--har"}, 2, "--har needs a HAR file"},
                      UsageCase{{"run", "a.json", "--routes="}, 2, "--routes needs a route file"},
                      UsageCase{{"run", "a.json", "--module"}, 2, "--module needs a library file name"},
                      UsageCase{{"run", "a.json", "--module", "libZelNoSuchModule.so"}, 2,
                                "zelhost run: --module: cannot load libZelNoSuchModule.so: libZelNoSuchModule.so: cannot open"},
                      UsageCase{{"run", "a.json", "--module=libZelTestEmptyModule.so"}, 2,
                                "libZelTestEmptyModule.so: the library registers nothing"},
                      UsageCase{{"run", "/nonexistent/scenario.json"}, 2, "cannot read the scenario file"},
                      UsageCase{{"run", "a.json", "-j", "0"}, 2, "-j needs a number of worker processes"},
                      UsageCase{{"run", "a.json", "-jx"}, 2, "unknown option -jx"},
                      UsageCase{{"run", "a.json", "--jobs"}, 2, "-j needs a number of worker processes"},
                      UsageCase{{"run", "a.json", "--shard", "3/2"}, 2, "--shard needs I/N"},
                      UsageCase{{"run", "a.json", "--shard=0/2"}, 2, "--shard needs I/N"},
                      UsageCase{{"run", "a.json", "--shard", "1-2"}, 2, "--shard needs I/N"},
                      UsageCase{{"run", "a.json", "b.json", "-j2", "--report", "r.html"}, 2,
                                "--report needs the runs in one process"},
                      UsageCase{{"run", "--help"}, 0, "--shard I/N"}));

}  // namespace

namespace {

// Without a browser the Chromium engine cannot run: status 2 before anything runs, and the
// message says what to install or set.
TEST(Engine, MissingBrowserIsABadRunBeforeAnythingRuns) {
  // Two things are kept: the pointer tells whether the variable was set at all, and the string
  // holds its value. The copy is needed because setenv may make the text behind the pointer
  // invalid.
  const char* before = std::getenv("ZEL_CHROMIUM");
  const std::string saved = before ? before : "";
  ::setenv("ZEL_CHROMIUM", "/nonexistent/chromium", 1);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  const char* argv[] = {"zelhost", "demo", "--engine", "chromium"};
  const int status = ZelHostMain(4, argv, out, err);
  // Put back before the results are judged, so later tests in this process find the environment as
  // it was. An unset variable is removed again and not set to "", since being set and empty isn't
  // the same as being unset.
  if (before) {
    ::setenv("ZEL_CHROMIUM", saved.c_str(), 1);
  } else {
    ::unsetenv("ZEL_CHROMIUM");
  }
  const std::string account = ZelTestContents(out);
  const std::string problems = ZelTestContents(err);
  std::fclose(out);
  std::fclose(err);
  // The command line above asked for Chromium, and the engine is a setting of the whole process.
  // Later tests that choose no engine of their own need the embedded one.
  ZelWebSetEngine(ZelWebEngine::Embedded);
  EXPECT_EQ(status, ZelHostExitBad);
  // An empty output is the proof that nothing was played: a demo that had begun would have written
  // part of its account by now.
  EXPECT_EQ(account, "");
  EXPECT_NE(problems.find("package chromium"), std::string::npos) << problems;
  EXPECT_NE(problems.find("ZEL_CHROMIUM"), std::string::npos) << problems;
}

// The demo's account shows what a first-time user is to see of the module's road.
TEST(Demo, AccountShowsTheRoadOfBothCommands) {
  // The demo runs in this process through the same entry as the command line. Its output and its
  // errors are caught apart, so a failed run can be explained by the error text alone.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  const char* argv[] = {"zelhost", "demo"};
  ZelSetTraceEcho(false);
  const int status = ZelHostMain(2, argv, out, err);
  ZelSetTraceEcho(true);
  const std::string account = ZelTestContents(out);
  const std::string problems = ZelTestContents(err);
  std::fclose(out);
  std::fclose(err);
  ASSERT_EQ(status, ZelHostExitOk) << problems;
  // Each piece must match to the letter, including the spaces that align the labels, so a change
  // to the width of the label column breaks these rows. The "command started" piece is one string
  // written over two source lines. The loop below looks for each piece on its own and doesn't
  // check their order.
  const char* const kShown[] = {
      "panel URL         https://plm.example.com:443/plm/webapps/OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html?widget=LCM_MATURITY",
      "host -> page      addItems([{ physicalId:'B0170000000000000000000000000001', name:'Bolt'},{ physicalId:'B0170000000000000000000000000002', name:'Nut'}]);",
      "page -> host      onMaturityModification=",
      "session update    RecordWithAttributes  plmid=B0170000000000000000000000000001",
      "session update    Apply",
      "results window    \"New evolutions\"",
      "command started   ZelPLMEvolutionDoneHdr  (SourceObjects=B0170000000000000000000000000001,B0170000000000000000000000000002,"
      "CreatedObjects=B0170000000000000000000000000011,B0170000000000000000000000000012)",
      "panel title       \"NewEvolution - 2 Objects\"",
  };
  for (const char* line : kShown) EXPECT_NE(account.find(line), std::string::npos) << "not in the account: " << line;
  // Each expectation is shown when it is met, numbered as its step; the panel URL once.
  EXPECT_NE(account.find("== 3. expected panel.url: met by event #"), std::string::npos) << account;
  // Steps with an expectation share one numbering with the other steps, so adding a step before
  // this one in the demo scenario changes the 16 here and the 3 above.
  EXPECT_NE(account.find("== 16. expected command.start header=\"ZelPLMEvolutionDoneHdr\": met by event #"), std::string::npos);
  const std::string url = "OMDBaseLifeCycleWintop.html?widget=LCM_MATURITY";
  // The second search starts one character after the first hit, so finding nothing there means
  // that the URL appears once. If the first search finds nothing, npos + 1 wraps to 0 and the
  // second covers the whole text; the check between them then reports the missing URL.
  const auto first = account.find(url);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(account.find(url, first + 1), std::string::npos) << "the panel URL is shown more than once";
  // Written to a file, not a terminal: no colour.
  EXPECT_EQ(account.find("\033["), std::string::npos);
}

}  // namespace

namespace {

// The expectation forms: each small scenario holds as written, and fails with its message once
// one effect of the run is changed (`from` replaced by `to` in the scenario, once).
struct FormCase {
  // Used unchanged as the test's name, so only letters, digits and underscores are possible here,
  // and no two rows may share one.
  const char* name;
  const char* steps;  // the "steps" array; headers A and B are recording commands
  // Must occur in the finished scenario text to the letter, spaces included. Only its first
  // occurrence is replaced, so it has to be long enough for that first occurrence to be the step
  // that is meant.
  const char* from;
  const char* to;
  // Every one of these must be in the message; their order isn't checked.
  std::vector<const char*> failure;  // in the failure's message
};

// Pure text joining: `steps` has to be a complete JSON array. The headers use "id" and not
// "header", so a `from` such as "header": "A" can't match in this prefix and hits the steps.
std::string FormScenario(const std::string& steps) {
  return R"({"headers": [{"id": "A", "class": "recording"}, {"id": "B", "class": "recording"}], "steps": )" + steps + "}";
}

// Reads the scenario from memory; "form.json" is only the name that messages show. A text that is
// refused gives ZelHostExitBad and not ZelHostExitFailed, so a replacement that spoils the JSON
// can't pass for an expectation that failed.
ZelHostRunResult PlayText(const std::string& text) {
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  if (!ZelHostReadScenario(text, "form.json", ".", scenario, error)) return {ZelHostExitBad, error.Text(), 0};
  ZelHostTranscript transcript;
  return ZelHostRunScenario(scenario, transcript);
}

// Each row is built so that one replacement tips the count. "None" starts A and expects no B; with
// A turned into B one B comes, event 2. "Times" expects exactly two A; turning the B into A makes
// three. "BeforeStep" allows the B of step 3, since its window ends before that step, but not a B
// in step 1. In "AfterNote" the message says "after step 2" because the note is the second step.
const FormCase kFormCases[] = {
    {"None",
     R"([{"do": "start", "header": "A"},
         {"expectNo": "command.start", "header": "B"}])",
     R"("header": "A")", R"("header": "B")",
     {"step 2: expectation not met: expected no command.start header=\"B\"", "but 1 came", "#2 {\"kind\":\"command.start\""}},
    {"Times",
     R"([{"do": "start", "header": "A"}, {"do": "start", "header": "A"}, {"do": "start", "header": "B"},
         {"expect": "command.start", "header": "A", "times": 2}])",
     R"({"do": "start", "header": "B"})", R"({"do": "start", "header": "A"})",
     {"step 4: expectation not met", "exactly 2 times after the previous expectation, it came 3 times"}},
    {"AfterStep",
     R"([{"do": "start", "header": "A"}, {"do": "start", "header": "B"}, {"do": "start", "header": "A"},
         {"expect": "command.start", "header": "A", "times": 1, "after": {"step": 2}}])",
     R"({"do": "start", "header": "B"}, {"do": "start", "header": "A"})",
     R"({"do": "start", "header": "B"}, {"do": "start", "header": "B"})",
     {"exactly once after step 2, it came 0 times", "the closest event, #4", "header: expected \"A\", the event has \"B\""}},
    {"AfterNote",
     R"([{"do": "start", "header": "A"}, {"do": "note", "text": "second round"}, {"do": "start", "header": "B"},
         {"expectNo": "command.start", "header": "A", "after": {"note": "second round"}}])",
     R"({"do": "start", "header": "B"})", R"({"do": "start", "header": "A"})",
     {"expected no command.start header=\"A\" after step 2, but 1 came"}},
    {"BeforeStep",
     R"([{"do": "start", "header": "A"}, {"do": "note", "text": "then"}, {"do": "start", "header": "B"},
         {"expectNo": "command.start", "header": "B", "after": "start", "before": {"step": 3}}])",
     R"("header": "A")", R"("header": "B")",
     {"expected no command.start header=\"B\" since the start and before step 3, but 1 came"}},
    {"AfterPrevious",
     R"([{"do": "start", "header": "A"}, {"expect": "command.start", "header": "A"}, {"do": "start", "header": "B"},
         {"expectNo": "command.start", "header": "A"}])",
     R"({"do": "start", "header": "B"})", R"({"do": "start", "header": "A"})",
     {"step 4: expectation not met: expected no command.start header=\"A\" after the previous expectation, but 1 came"}},
    {"SinceStart",
     R"([{"do": "start", "header": "A"}, {"do": "start", "header": "B"}, {"expect": "command.start", "header": "B"},
         {"expect": "command.start", "header": "A", "times": 1, "after": "start"}])",
     R"("header": "A"}, {"do")", R"("header": "B"}, {"do")",
     {"exactly once since the start, it came 0 times"}},
    {"FieldThatDiffers",
     R"([{"do": "start", "header": "A", "arguments": {"Mode": "fast"}},
         {"expect": "command.start", "header": "A", "arguments": ["Mode=fast"]}])",
     R"("Mode": "fast")", R"("Mode": "slow")",
     {"step 2: expectation not met: expected command.start header=\"A\", arguments=[\"Mode=fast\"]",
      "the closest event, #2: {\"kind\":\"command.start\",\"header\":\"A\",\"arguments\":[\"Mode=slow\"]",
      "arguments: expected [\"Mode=fast\"], the event has \"Mode=slow\""}},
};

class ExpectationForm : public ::testing::TestWithParam<FormCase> {
 protected:
  void SetUp() override { ZelSetTraceEcho(false); }
  void TearDown() override { ZelSetTraceEcho(true); }
};

// The unchanged scenario has to pass first. Without that, a scenario that failed for some other
// reason could look like a caught change.
TEST_P(ExpectationForm, HoldsAndFailsWhenTheEffectChanges) {
  const FormCase& c = GetParam();
  const std::string text = FormScenario(c.steps);
  const ZelHostRunResult held = PlayText(text);
  EXPECT_EQ(held.status, ZelHostExitOk) << held.message;

  std::string changed = text;
  // A `from` that no longer matches must stop the test here: std::string::replace throws for a
  // position of npos, and without any change the second run would prove nothing.
  const auto at = changed.find(c.from);
  ASSERT_NE(at, std::string::npos) << c.from;
  changed.replace(at, std::string(c.from).size(), c.to);
  const ZelHostRunResult failed = PlayText(changed);
  // Exactly ZelHostExitFailed: the changed scenario must still be read and run, and only its
  // expectation may break.
  EXPECT_EQ(failed.status, ZelHostExitFailed) << failed.message;
  for (const char* piece : c.failure) EXPECT_NE(failed.message.find(piece), std::string::npos) << failed.message;
}

INSTANTIATE_TEST_SUITE_P(Forms, ExpectationForm, ::testing::ValuesIn(kFormCases),
                         [](const ::testing::TestParamInfo<FormCase>& row) { return std::string(row.param.name); });

// Expectations that cannot mean anything are refused when the file is read, with the place.
struct RefusedCase {
  const char* name;
  // The "steps" array alone; the test wraps it in an object. With the wrapper's ten characters in
  // front, columns on the first line are counted from there, while later lines keep their own
  // columns.
  const char* steps;
  const char* message;
};

// Line breaks and leading spaces inside the raw strings are part of the scenario. In "LaterStep"
// the second line begins with one space, which puts the 3 at column 40, and the message names
// 2:40; indenting that line would move it. The other rows give only the step and member, so their
// layout is free.
const RefusedCase kRefusedCases[] = {
    {"LaterStep", R"([{"do": "note", "text": "a"},
 {"expectNo": "box", "after": {"step": 3}}, {"do": "note", "text": "b"}])",
     "form.json:2:40: step 2.after.step: an expectation looks at the steps before it: 3 is not a step from 1 to 2"},
    {"ItsOwnStep", R"([{"do": "note", "text": "a"}, {"expectNo": "box", "after": {"step": 2}}])",
     "step 2.after.step: an expectation looks at the steps before it"},
    {"UnknownNote", R"([{"do": "note", "text": "second round"}, {"expectNo": "box", "after": {"note": "second rnd"}}])",
     "step 2.after.note: no note step before this one says \"second rnd\" (did you mean \"second round\"?)"},
    {"BeforeNotAfterAfter", R"([{"do": "note", "text": "a"}, {"do": "note", "text": "b"},
 {"expectNo": "box", "after": {"step": 2}, "before": {"step": 1}}])",
     "step 3.before: must be a later step than \"after\" (step 2)"},
    {"TimesWithNone", R"([{"expectNo": "box", "times": 2}])", "step 1.times: \"expectNo\" means none"},
    {"NegativeTimes", R"([{"expect": "box", "times": -1}])", "step 1.times: -1 is out of range"},
    {"ListOnATextField", R"([{"expect": "box", "title": ["a"]}])", "step 1.title: \"title\" is not a list field"},
    {"MisspeltAnchor", R"([{"do": "note", "text": "a"}, {"expectNo": "box", "after": {"stp": 1}}])",
     "step 2.after: must be \"previous\", \"start\", {\"step\": N} or {\"note\": text} (did you mean \"step\"?)"},
    {"MisspeltWord", R"([{"expect": "box", "tims": 2}])", "step 1.tims: \"box\" events have no field \"tims\" (did you mean \"times\"?)"},
};

class RefusedExpectation : public ::testing::TestWithParam<RefusedCase> {};

// The scenario is only read, never run, so an expectation that is refused as late as the run would
// fail here. The refusal is asserted first, because without it there is no error text worth
// searching.
TEST_P(RefusedExpectation, IsRefusedWithItsPlace) {
  const RefusedCase& c = GetParam();
  ZelHostScenario scenario;
  ZelHostScenarioError error;
  ASSERT_FALSE(ZelHostReadScenario(std::string(R"({"steps": )") + c.steps + "}", "form.json", ".", scenario, error));
  EXPECT_NE(error.Text().find(c.message), std::string::npos) << error.Text();
}

INSTANTIATE_TEST_SUITE_P(Refused, RefusedExpectation, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& row) { return std::string(row.param.name); });

// The format table that expectations are checked against knows every kind and field the
// suite's transcripts carry, and none of its fields is a word of the expectations.
TEST(TranscriptFormat, KnowsEveryKindAndFieldOfTheSuite) {
  // A scenario without an expected transcript gives no lines and is passed over here; the suite's
  // own test reports the missing file. An unknown kind or a line that isn't JSON ends the test,
  // while unknown fields are all reported.
  for (const auto& name : ScenarioNames()) {
    for (const auto& line : Lines(ReadFile(kDir + "/" + name + ".expected.jsonl"))) {
      ZelHostJson event;
      ZelHostJsonError error;
      ASSERT_TRUE(ZelHostParseJson(line, event, error)) << line;
      const ZelHostKindFormat* format = ZelHostFindKind(event.Find("kind")->text);
      ASSERT_NE(format, nullptr) << name << ": " << line;
      for (const auto& [field, value] : event.members) {
        if (field != "kind") {
          EXPECT_NE(format->Field(field), nullptr) << name << ": field " << field << " of " << line;
        }
      }
    }
  }
  for (const auto& kind : ZelHostTranscriptKinds()) {
    // An expectation holds its own words and the event's fields side by side in one object, as in
    // {"expect": "command.start", "header": "A", "times": 2}. An event field called "times"
    // couldn't be told from the count, so these words must stay free in every kind.
    for (const char* word : {"expect", "expectNo", "times", "after", "before", "comment"}) {
      EXPECT_EQ(kind.Field(word), nullptr) << kind.kind << " has a field named " << word;
    }
  }
}

}  // namespace

namespace {

// Plays the text as a file through `zelhost run`, since the account is written by the command line
// and not by the reader or the runner. The result is the output followed by the error output, so a
// check that something is absent covers both streams.
std::string AccountOf(const std::string& scenarioText, int& status) {
  const std::string path = ::testing::TempDir() + "/account-scenario.json";
  {
    // The inner block closes the stream, and so writes out its buffer, before ZelHostMain opens
    // the file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << scenarioText;
  }
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const char* argv[] = {"zelhost", "run", path.c_str()};
  ZelSetTraceEcho(false);
  status = ZelHostMain(3, argv, out, err);
  ZelSetTraceEcho(true);
  const std::string account = ZelTestContents(out) + ZelTestContents(err);
  std::fclose(out);
  std::fclose(err);
  std::remove(path.c_str());
  return account;
}

// What the account shows of texts: control characters escaped (a page's terminal escape
// sequence never reaches the terminal), lists whole (no id cut in the middle).
TEST(Account, ShowsTextsWholeAndEscaped) {
  // Forty ids of equal length, ending in 01 to 40, joined by commas with none before the first.
  // The list is long enough that any shortening would lose the last id, which is looked for below.
  std::string ids;
  for (int i = 1; i <= 40; ++i) ids += std::string(i > 1 ? "," : "") + "\"B01700000000000000000000000000" + (i < 10 ? "0" : "") + std::to_string(i) + "\"";
  const std::string text = R"({"headers": [{"id": "A", "class": "recording"}], "steps": [
      {"do": "start", "header": "A", "arguments": {"Title": "\u001b[31mred\u001b[0m\u009b2J\nnext", "Ids": [)" + ids + R"(]}},
      {"expect": "command.start", "header": "A", "arguments": {"contains": "\u001b[31m"}}]})";
  int status = 0;
  const std::string account = AccountOf(text, status);
  ASSERT_EQ(status, ZelHostExitOk) << account;
  EXPECT_EQ(account.find('\033'), std::string::npos) << account;
  // U+009B is a one-character form of the terminal sequence ESC [. In UTF-8 it is the two bytes C2
  // 9B, so the search for the byte 0x1B above wouldn't notice it.
  EXPECT_EQ(account.find("\xC2\x9B"), std::string::npos) << account;
  EXPECT_NE(account.find("Title=\\x1B[31mred\\x1B[0m\\u009B2J\\nnext"), std::string::npos) << account;
  EXPECT_NE(account.find("B0170000000000000000000000000040"), std::string::npos) << account;
  EXPECT_NE(account.find("== 2. expected command.start header=\"A\", arguments contains \"\\u001B[31m\": met by event #2"),
            std::string::npos)
      << account;
}

}  // namespace

namespace {

// zelhost run as CI runs it: several files and patterns, one line each, a summary, JUnit XML,
// expected transcripts compared (with a diff) or updated.
class CiRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test and process: ctest runs the tests of this suite side by side.
    _Dir = ::testing::TempDir() + "/zelhost-ci-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + std::to_string(::getpid());
    // Clears what a run that ended before TearDown may have left under the same process number, so
    // old transcripts can't be taken for this test's.
    std::filesystem::remove_all(_Dir);
    // The name of a parameterized test contains a slash, as in "ShowsWhatTheSerialRunShows/0", so
    // the folder can lie one level deeper and its parent has to be made too.
    std::filesystem::create_directories(_Dir);
    const std::string headers = R"("headers": [{"id": "A", "class": "recording"}])";
    // Three scenarios for the three outcomes: this one meets its single expectation, the next
    // starts a command that it expects not to start, and the last has an unknown step and is
    // refused. The counts in the tests below rest on exactly these three.
    Write("passes.json", "{" + headers + R"(, "steps": [{"do": "start", "header": "A"}, {"expect": "command.start", "header": "A"}]})");
    Write("fails.json", "{" + headers + R"(, "steps": [{"do": "start", "header": "A"}, {"expectNo": "command.start"}]})");
    Write("bad.json", R"({"steps": [{"do": "jump"}]})");
  }
  void TearDown() override { std::filesystem::remove_all(_Dir); }

  // Replaces a file that is already there. The stream closes on return, so the text is on disk
  // before a following Run reads it.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream file(_Dir + "/" + name, std::ios::binary | std::ios::trunc);
    file << text;
  }

  // The vector of pointers refers to the strings in `args`, which is this call's own copy and must
  // not change until ZelHostMain returns. `output` is replaced, not added to, and holds all of the
  // output before all of the error output, whatever order they were written in.
  int Run(std::vector<std::string> args, std::string& output) {
    std::vector<const char*> argv{"zelhost", "run"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ZelSetTraceEcho(false);
    const int status = ZelHostMain(static_cast<int>(argv.size()), argv.data(), out, err);
    ZelSetTraceEcho(true);
    output = ZelTestContents(out) + ZelTestContents(err);
    std::fclose(out);
    std::fclose(err);
    return status;
  }

  std::string _Dir;
};

TEST_F(CiRunner, RunsSeveralFilesWithOneLineEachASummaryAndJUnit) {
  std::string output;
  const std::string junit = _Dir + "/out.xml";
  // The pattern "fail*.json" matches only fails.json, so two scenarios run. One failure is enough
  // for the status of the whole run.
  EXPECT_EQ(Run({_Dir + "/passes.json", _Dir + "/fail*.json", "--junit", junit}, output), ZelHostExitFailed) << output;
  EXPECT_NE(output.find("ok      " + _Dir + "/passes.json  (1 expectations"), std::string::npos) << output;
  EXPECT_NE(output.find("FAILED  " + _Dir + "/fails.json\n        " + _Dir + "/fails.json:1:"), std::string::npos) << output;
  EXPECT_NE(output.find("zelhost: 2 scenarios: 1 passed, 1 failed, 0 bad"), std::string::npos) << output;
  const std::string xml = ReadFile(junit);
  EXPECT_NE(xml.find("<testsuite name=\"zelhost\" tests=\"2\" failures=\"1\" errors=\"0\""), std::string::npos) << xml;
  // The class name is computed and not spelled out, because the folder differs for each test and
  // process.
  EXPECT_NE(xml.find("<testcase classname=\"" + ZelHostJUnitClassName(_Dir + "/passes.json") + "\" name=\"" + _Dir + "/passes.json\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<failure message=\"" + _Dir + "/fails.json:1:"), std::string::npos) << xml;
  EXPECT_NE(xml.find("expected no command.start after the previous expectation, but 1 came"), std::string::npos) << xml;

  // A bad file, or a pattern that matches nothing, makes it status 2; the others still run.
  EXPECT_EQ(Run({_Dir + "/*.json", _Dir + "/none-*.json", "--junit", junit}, output), ZelHostExitBad) << output;
  EXPECT_NE(output.find("BAD     " + _Dir + "/bad.json"), std::string::npos) << output;
  EXPECT_NE(output.find("BAD     " + _Dir + "/none-*.json\n        " + _Dir + "/none-*.json: no file matches the pattern"),
            std::string::npos)
      << output;
  // "*.json" brings bad, fails and passes, and the pattern without a match is counted as a
  // scenario of its own: four in all, two of them bad. The bad ones decide the status even though
  // another one failed.
  EXPECT_NE(output.find("zelhost: 4 scenarios: 1 passed, 1 failed, 2 bad"), std::string::npos) << output;
  EXPECT_NE(ReadFile(junit).find("errors=\"2\""), std::string::npos);
}

TEST_F(CiRunner, ComparesTheExpectedTranscriptWithADiffAndUpdatesIt) {
  std::string output;
  const std::string expected = _Dir + "/passes.expected.jsonl";
  // There is no expected transcript yet, so --update creates it. The same run without --update
  // must then agree with what was written.
  EXPECT_EQ(Run({_Dir + "/passes.json", "--update", "--quiet"}, output), ZelHostExitOk) << output;
  const std::string written = ReadFile(expected);
  ASSERT_NE(written.find("\"kind\":\"command.start\""), std::string::npos) << written;
  EXPECT_EQ(Run({_Dir + "/passes.json", "--quiet"}, output), ZelHostExitOk) << output;

  // A changed line and a missing one: a unified diff of both, with context.
  std::string changed = written;
  // The 14 is the length of "started":true with its quotes. Changing this value and adding a line
  // at the end gives the diff one line that differs and one that the run doesn't have.
  changed.replace(changed.find("\"started\":true"), 14, "\"started\":false");
  Write("passes.expected.jsonl", changed + "{\"kind\":\"note\"}\n");
  EXPECT_EQ(Run({_Dir + "/passes.json", "--quiet"}, output), ZelHostExitFailed) << output;
  // The file now has three lines and the run gives two, hence -1,3 and +1,2. The first line, the
  // step event, is the same in both and appears as context with a leading space.
  EXPECT_NE(output.find("--- " + expected + "\n+++ this run\n@@ -1,3 +1,2 @@\n {\"kind\":\"step\""), std::string::npos) << output;
  EXPECT_NE(output.find("\n-{\"kind\":\"command.start\",\"header\":\"A\",\"arguments\":[],\"class\":\"recording:A\",\"started\":false}"
                        "\n-{\"kind\":\"note\"}"
                        "\n+{\"kind\":\"command.start\",\"header\":\"A\",\"arguments\":[],\"class\":\"recording:A\",\"started\":true}"),
            std::string::npos)
      << output;

  // --update writes it back; it refuses for a scenario whose expectations fail.
  EXPECT_EQ(Run({_Dir + "/passes.json", "--update", "--quiet"}, output), ZelHostExitOk) << output;
  EXPECT_EQ(ReadFile(expected), written);
  // A text that no run would write: if it is still there after --update, the file was left alone.
  Write("fails.expected.jsonl", "kept\n");
  EXPECT_EQ(Run({_Dir + "/fails.json", "--update", "--quiet"}, output), ZelHostExitFailed) << output;
  EXPECT_NE(output.find("fails.expected.jsonl is not updated: the scenario does not pass"), std::string::npos) << output;
  EXPECT_EQ(ReadFile(_Dir + "/fails.expected.jsonl"), "kept\n");
}

// What a run in worker processes shows: its output, exit status and JUnit file (times aside)
// are those of the serial run of the same files.
struct ParallelCase {
  // Names or patterns, in the order in which they are passed on. A file may be named twice, and a
  // pattern may match nothing.
  std::vector<std::string> files;  // in the folder of the test
  int jobs;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in ::testing::Test a
// second time beside the one that CiRunner already derives from.
class ParallelRun : public CiRunner, public ::testing::WithParamInterface<ParallelCase> {};

// Durations differ from run to run and are cut out before two JUnit files are compared: name="a"
// time="0.01" becomes name="a". The 7 skips the space, the word, the equals sign and the opening
// quote, so the next quote found is the closing one. `at` isn't moved on after a cut, because the
// text that followed has slid into its place.
std::string WithoutTimes(std::string xml) {
  for (std::size_t at = 0; (at = xml.find(" time=\"", at)) != std::string::npos;) {
    const std::size_t end = xml.find('"', at + 7);
    xml.erase(at, end + 1 - at);
  }
  return xml;
}

// The same files run twice, first without -j and then with it, and each run writes its own JUnit
// file. Since the outputs must be equal, results have to be shown in the order of the files and
// not in the order in which the workers finish.
TEST_P(ParallelRun, ShowsWhatTheSerialRunShows) {
  Write("passes-too.json", ReadFile(_Dir + "/passes.json"));
  std::vector<std::string> files;
  for (const std::string& file : GetParam().files) files.push_back(_Dir + "/" + file);
  std::string serial, parallel;
  std::vector<std::string> args = files;
  args.insert(args.end(), {"--junit", _Dir + "/serial.xml"});
  const int serialStatus = Run(args, serial);
  args = files;
  args.insert(args.end(), {"--junit", _Dir + "/parallel.xml", "-j", std::to_string(GetParam().jobs)});
  EXPECT_EQ(Run(args, parallel), serialStatus);
  EXPECT_EQ(parallel, serial);
  EXPECT_EQ(WithoutTimes(ReadFile(_Dir + "/parallel.xml")), WithoutTimes(ReadFile(_Dir + "/serial.xml")));
}

// The sets cover all files passing, a file named twice, bad files and empty patterns in the middle
// of the list, and more workers than there are files: "*.json" matches four here and one more is
// named, against eight workers.
INSTANTIATE_TEST_SUITE_P(
    Sets, ParallelRun,
    ::testing::Values(ParallelCase{{"passes.json", "passes-too.json"}, 2},
                      ParallelCase{{"fails.json", "passes.json", "passes-too.json", "fails.json"}, 3},
                      ParallelCase{{"bad.json", "passes.json", "none-*.json", "fails.json", "passes-too.json"}, 2},
                      ParallelCase{{"*.json", "fails.json"}, 8}));

// The shards of a list of files are a partition of it, whatever order the files are given in.
TEST_F(CiRunner, ShardsPartitionTheFilesByTheirSortedNames) {
  // Given out of order on purpose, and once more in reverse, so a shard that depended on the order
  // of the arguments would show up as two different lists.
  std::vector<ZelHostInput> inputs;
  for (const char* name : {"d.json", "a.json", "e.json", "c.json", "b.json"}) inputs.push_back({name, {}});
  std::vector<ZelHostInput> reversed(inputs.rbegin(), inputs.rend());
  // Goes up to 6 for five files, so with the last count at least one shard has to be empty without
  // upsetting the rest.
  for (int count = 1; count <= 6; ++count) {
    std::vector<std::string> all;
    for (int index = 1; index <= count; ++index) {
      std::vector<std::string> names, again;
      for (const ZelHostInput& input : ZelHostShard(inputs, index, count)) names.push_back(input.path);
      for (const ZelHostInput& input : ZelHostShard(reversed, index, count)) again.push_back(input.path);
      EXPECT_EQ(names, again) << index << "/" << count;
      all.insert(all.end(), names.begin(), names.end());
    }
    // The shards are joined without dropping repeats, so after sorting, a file that is in two
    // shards or in none makes the list differ from the five names.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"a.json", "b.json", "c.json", "d.json", "e.json"})) << count;
  }
  // As the command line takes it: each shard runs its own files, together all of them once.
  std::string output;
  const std::string pattern = _Dir + "/*.json";
  // Sorted, the files are bad, fails, passes, and shard 1 of 2 takes the first and the third.
  // Shard 2 is left with fails alone, which is why its status below is ZelHostExitFailed and not
  // ZelHostExitBad.
  EXPECT_EQ(Run({pattern, "--shard", "1/2", "--quiet"}, output), ZelHostExitBad) << output;
  EXPECT_NE(output.find("BAD     " + _Dir + "/bad.json"), std::string::npos) << output;
  EXPECT_NE(output.find("ok      " + _Dir + "/passes.json"), std::string::npos) << output;
  EXPECT_NE(output.find("zelhost: 2 scenarios: 1 passed, 0 failed, 1 bad"), std::string::npos) << output;
  EXPECT_EQ(Run({pattern, "--shard=2/2", "--quiet"}, output), ZelHostExitFailed) << output;
  EXPECT_NE(output.find("fails.json"), std::string::npos) << output;
  EXPECT_EQ(output.find("bad.json"), std::string::npos) << output;
  EXPECT_EQ(output.find("passes.json"), std::string::npos) << output;
}

// The demo is the scenario file tests/scenarios/demo.json: what `zelhost demo` plays is it.
TEST(Demo, PlaysTheScenarioFile) {
  // Loading comes first, so a missing or refused file is reported with the reader's message. The
  // texts are then compared byte for byte: a change to the demo has to be made in the file and in
  // what ZelHostDemoScenario returns.
  ZelHostScenario fromFile;
  ZelHostScenarioError error;
  ASSERT_TRUE(ZelHostLoadScenario(kDir + "/demo.json", fromFile, error)) << error.Text();
  EXPECT_EQ(std::string(ZelHostDemoScenario()), ReadFile(kDir + "/demo.json"));
}

}  // namespace
