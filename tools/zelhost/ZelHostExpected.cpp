// The comparison of a run's transcript with its expected one, and its update
// (ZelHostExpected.h).
#include "ZelHostExpected.h"

#include <fstream>
#include <sstream>

#include "ZelHostTranscript.h"

namespace {

// Settles a run against the transcript stored beside its scenario. ZelHostCheckExpected reads the
// stored text through ReadText, whose false (the file cannot be opened) counts as having no
// expected transcript. It then either replaces the file or compares both texts in their
// ZelHostEngineNeutral form, and records the result in the caller's outcome.
bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  text = out.str();
  return true;
}

}  // namespace

// "a.json" gives "a.expected.jsonl"; a name without that ending, or consisting only of ".json", is
// kept whole before the suffix.
std::string ZelHostExpectedPath(const std::string& scenario) {
  const std::string stem = scenario.size() > 5 && scenario.compare(scenario.size() - 5, 5, ".json") == 0
                               ? scenario.substr(0, scenario.size() - 5)
                               : scenario;
  return stem + ".expected.jsonl";
}

void ZelHostCheckExpected(const std::string& scenarioFile, const std::string& actual, bool update, ZelHostOutcome& outcome) {
  const std::string expectedPath = ZelHostExpectedPath(scenarioFile);
  std::string expected;
  const bool hasExpected = ReadText(expectedPath, expected);
  if (update) {
    if (outcome.status != ZelHostExitOk) {
      outcome.message += "\n  " + expectedPath + " is not updated: the scenario does not pass";
    } else if (!hasExpected || expected != actual) {
      // Reached only when the raw bytes differ or there is no file, so an unchanged transcript is
      // not rewritten. A difference that the neutral form hides is still written.
      std::ofstream file(expectedPath, std::ios::binary | std::ios::trunc);
      file << actual;
      file.close();
      if (!file) {
        outcome.status = ZelHostExitFailed;
        outcome.message = "cannot write " + expectedPath;
      } else {
        outcome.note += std::string(outcome.note.empty() ? "" : "; ") + (hasExpected ? "updated " : "written ") + expectedPath;
      }
    }
  } else if (hasExpected && outcome.status == ZelHostExitOk &&
             ZelHostEngineNeutral(expected) != ZelHostEngineNeutral(actual)) {
    // Only a passing run gets here, so an earlier failure keeps its own message; a scenario
    // without an expected transcript is not failed for that.
    outcome.status = ZelHostExitFailed;
    outcome.message = scenarioFile + ": the transcript differs from " + expectedPath +
                      " (zelhost run --update after an intended change):\n" +
                      ZelHostUnifiedDiff(ZelHostEngineNeutral(expected), ZelHostEngineNeutral(actual), expectedPath, "this run");
    if (!outcome.message.empty() && outcome.message.back() == '\n') outcome.message.pop_back();
  }
}
