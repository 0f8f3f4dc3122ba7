// The run verb's loop (ZelHostRunVerb.h).
#include "ZelHostRunVerb.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ZelHostConsole.h"
#include "ZelHostControls.h"
#include "ZelHostInputs.h"
#include "ZelHostJUnit.h"
#include "ZelHostModules.h"
#include "ZelHostPlay.h"
#include "ZelHostRecording.h"
#include "ZelHostReport.h"
#include "ZelHostWorkers.h"
#include "ZelTrace.h"
#include "ZelWebEngine.h"

// Turns the command line's scenarios into a list of outcomes and that list into console lines,
// files and one exit status. Options that don't fit the number of inputs, and modules that won't
// load, end the call before any scenario is played. Each input then goes through the `play`
// lambda, either here in order or through the workers, and a scenario that fails leaves its mark
// in its outcome without stopping the others. The summary, JUnit file and report are made from the
// collected outcomes at the end.
int ZelHostRunScenarios(const ZelHostOptions& options, std::FILE* out, std::FILE* err) {
  std::vector<ZelHostInput> inputs = ZelHostExpandInputs(options.scenarios);
  if (options.shardCount > 0) inputs = ZelHostShard(std::move(inputs), options.shardIndex, options.shardCount);
  // Counted after sharding, so three scenarios of which this shard keeps one count as single. An
  // empty list is not single: --hold and --record are then refused with "0 given".
  const bool single = inputs.size() == 1;
  if (!single && (!options.record.empty() || options.run.hold)) {
    std::fprintf(err, "zelhost run: %s takes one scenario (%zu given)\n%s", options.record.empty() ? "--hold" : "--record",
                 inputs.size(), ZelHostShortUsage("run").c_str());
    return ZelHostExitBad;
  }
  if (!single && options.transcript.size()) {
    std::fprintf(err, "zelhost run: --transcript takes one scenario (%zu given)\n%s", inputs.size(),
                 ZelHostShortUsage("run").c_str());
    return ZelHostExitBad;
  }
  if (!single && options.jobs > 1 && !options.report.empty()) {
    std::fprintf(err, "zelhost run: --report needs the runs in one process (without -j)\n\n%s", kZelHostRunUsage);
    return ZelHostExitBad;
  }
  for (const auto& module : options.modules) {
    std::string problem;
    if (!ZelHostLoadModule(ZelHostModuleFile(module, "."), problem)) {
      std::fprintf(err, "zelhost run: --module: %s\n", ZelHostTerminalText(problem).c_str());
      return ZelHostExitBad;
    }
  }
  // The echo is switched off for several scenarios and put back after the last one; the early
  // returns all stand above this point, so none of them leaves it changed.
  const bool echo = ZelGetTraceEcho();
  if (!single) ZelSetTraceEcho(false);
  const auto play = [&options, single](const ZelHostInput& input, std::FILE* to, std::FILE* toErr) {
    ZelHostOutcome outcome;
    ZelHostScenario scenario;
    ZelHostScenarioError error;
    // A bad input becomes an outcome with its own message, so it still gets its line and counts in
    // the exit status.
    if (!input.problem.empty()) {
      outcome.file = input.path;
      outcome.status = ZelHostExitBad;
      outcome.message = input.path + ": " + input.problem;
    } else if (!ZelHostLoadScenario(input.path, scenario, error)) {
      outcome.file = input.path;
      outcome.status = ZelHostExitBad;
      outcome.message = error.Text();
    } else {
      // A recorded run's pages tell what the person does (page.user).
      const bool capturing = ZelWebIsCapturingUserActions();
      if (!options.record.empty()) ZelWebSetUserActionCapture(true);
      outcome = ZelHostPlay(scenario, options, single && !options.quiet, true, to, toErr);
      ZelWebSetUserActionCapture(capturing);
      std::string problem;
      // A run that failed is still recorded; only a bad one is not.
      if (!options.record.empty() && outcome.status != ZelHostExitBad) {
        if (ZelHostWriteRecording(scenario, outcome, options, problem)) {
          outcome.note += (outcome.note.empty() ? "" : "; ") + std::string("recorded ") + options.record + " (" +
                          ZelHostRecordedCounts(outcome) + ")";
        } else {
          outcome.status = std::max<int>(outcome.status, ZelHostExitFailed);
          outcome.message += (outcome.message.empty() ? "" : "\n") + problem;
        }
      }
    }
    // An empty file name means the run part was never filled in; it gets the outcome's values
    // because the report is built from that part alone.
    if (outcome.run.file.empty()) {
      outcome.run.file = outcome.file;
      outcome.run.status = outcome.status;
      outcome.run.message = outcome.message;
    } else if (outcome.status != outcome.run.status) {
      // The run passed but its transcript differs from the expected one.
      outcome.run.status = outcome.status;
      outcome.run.message = outcome.message;
      outcome.run.failedAt = outcome.run.total;
    }
    return outcome;
  };
  std::vector<ZelHostOutcome> outcomes;
  if (!single && options.jobs > 1) {
    outcomes = ZelHostPlayInWorkers(inputs, options.jobs, play, [out](const ZelHostOutcome& o) { ZelHostPrintLine(o, out); },
                                    out, err);
  } else {
    for (const auto& input : inputs) {
      outcomes.push_back(play(input, out, err));
      if (!single) {
        ZelHostPrintLine(outcomes.back(), out);
      } else {
        // With the transcript on "-", the outcome goes to the error stream.
        ZelHostPrintOutcome(outcomes.back(), false, options.transcript == "-" ? err : out, err);
      }
    }
  }
  ZelSetTraceEcho(echo);
  int status = ZelHostExitOk;
  // Taking the maximum relies on worse statuses having larger values.
  for (const auto& o : outcomes) status = std::max(status, o.status);
  if (!single) ZelHostPrintSummary(outcomes, out);
  // A file that cannot be written raises the status to at least failed, never lowers it, and the
  // report below is still attempted.
  if (!options.junit.empty() && !ZelHostWriteJUnit(options.junit, outcomes)) {
    std::fprintf(err, "zelhost: cannot write the JUnit file %s\n", ZelHostTerminalText(options.junit).c_str());
    status = std::max<int>(status, ZelHostExitFailed);
  }
  if (!options.report.empty()) {
    std::vector<ZelHostReportRun> runs;
    for (const auto& o : outcomes) runs.push_back(o.run);
    if (!ZelHostWriteReport(options.report, runs)) {
      std::fprintf(err, "zelhost: cannot write the report %s\n", ZelHostTerminalText(options.report).c_str());
      status = std::max<int>(status, ZelHostExitFailed);
    }
  }
  return status;
}
