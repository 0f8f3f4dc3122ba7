// Playing one scenario (ZelHostPlay.h): the account and the expectations' listener, the
// screenshots, the traces' echo, the transcript's writing, the expected transcript.
#include "ZelHostPlay.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "ZelHostAccount.h"
#include "ZelHostConsole.h"
#include "ZelHostControls.h"
#include "ZelHostExpected.h"
#include "ZelHostJUnit.h"
#include "ZelHostMemoryFile.h"
#include "ZelHostScreenshots.h"
#include "ZelHostTranscript.h"
#include "ZelTrace.h"
#include "ZelWebEngine.h"

ZelHostOutcome ZelHostPlay(const ZelHostScenario& scenario, const ZelHostOptions& options, bool account, bool golden, std::FILE* out,
             std::FILE* err) {
  ZelHostOutcome outcome;
  outcome.file = scenario.file;
  const auto started = std::chrono::steady_clock::now();
  outcome.started = ZelHostJUnitTimestamp();
  ZelHostTranscript transcript;
  // With the transcript on standard output, standard output carries it alone: the account
  // goes to the error output, the traces only into the transcript.
  const bool transcriptOut = options.transcript == "-";
  std::FILE* accountOut = transcriptOut ? err : out;
  ZelHostAccount printer(accountOut, ZelHostWantsColour(accountOut));
  const bool report = !options.report.empty();
  ZelHostExpectationListener expectations;
  std::unique_ptr<ZelHostScreenshots> screenshots;
  ZelHostRunOptions run = options.run;
  // The report's trace: what the panels showed after each step and where one failed.
  if (report && ZelWebGetEngine() == ZelWebEngine::Chromium) {
    run.afterStep = [&outcome, &transcript](int step, bool failed) {
      auto& pictures = outcome.run.pictures;
      // A step that fails after its pictures were taken (a page error it caused): those are
      // the failure's.
      if (failed && !pictures.empty() && pictures.back().step == step && pictures.back().at == transcript.Events().size()) {
        for (auto it = pictures.rbegin(); it != pictures.rend() && it->step == step && it->at == pictures.back().at; ++it)
          it->failed = true;
        return;
      }
      for (auto& [panel, png] : ZelHostPictureOpenPanels()) {
        if (outcome.run.pictures.size() >= kZelHostReportPictures) return;
        outcome.run.pictures.push_back({step, failed, panel, transcript.Events().size(), std::move(png)});
      }
    };
  }
  if (!options.screenshots.empty()) {
    screenshots = std::make_unique<ZelHostScreenshots>(options.screenshots, scenario.file);
    run.atEnd = [&screenshots] { screenshots->TakeOpenPanels(); };
  }
  // The JUnit file carries each scenario's account: a second one, kept in memory.
  ZelHostMemoryFile kept(!options.junit.empty());
  ZelHostAccount keptPrinter(kept.File(), false);
  if (account) {
    if (!scenario.description.empty()) std::fprintf(accountOut, "%s\n\n", ZelHostTerminalText(scenario.description, true).c_str());
  }
  if (account || kept.File()) {
    transcript.SetListener([&](const ZelJournalEvent& event) {
      if (account) printer.Print(event);
      if (kept.File()) keptPrinter.Print(event);
    });
  }
  if (account || report || kept.File()) {
    expectations = [&](const ZelHostStep& step, const std::string& text) {
      if (account) printer.PrintExpectation(step.index, text);
      if (kept.File()) keptPrinter.PrintExpectation(step.index, text);
      if (report) outcome.run.met.push_back({step.index, "== " + std::to_string(step.index) + ". " + text, transcript.Events().size()});
    };
  }
  // The account shows the traces itself; without it they go to standard output as written.
  const bool echo = ZelGetTraceEcho();
  if (account || transcriptOut || options.quiet) ZelSetTraceEcho(false);
  if (run.hold) run.say = [err](const std::string& text) { std::fprintf(err, "%s\n", text.c_str()); };
  const ZelHostRunResult result = ZelHostRunScenario(scenario, transcript, expectations, run);
  ZelSetTraceEcho(echo);
  std::fflush(stdout);
  outcome.held = result.held;
  outcome.heldFrom = result.heldFrom;
  outcome.heldUntilWindowClosed = result.heldUntilWindowClosed;
  outcome.account = kept.Text();
  if (report) {
    outcome.run.file = scenario.file;
    outcome.run.description = scenario.description;
    outcome.run.status = result.status;
    outcome.run.message = result.message;
    outcome.run.failedStep = result.failedStep;
    outcome.run.failedAt = result.failedAt;
    ZelHostReportKeep(outcome.run, transcript.Events());
    if (options.transcript != "-") outcome.run.transcript = options.transcript;
  }
  outcome.status = result.status;
  outcome.message = result.message;
  if (screenshots) {
    for (const auto& problem : screenshots->Problems())
      std::fprintf(err, "zelhost: %s: no picture of %s\n", ZelHostTerminalText(scenario.file).c_str(),
                   ZelHostTerminalText(problem).c_str());
    outcome.attachments = screenshots->Written();
    const std::size_t n = screenshots->Written().size();
    outcome.note = std::to_string(n) + (n == 1 ? " picture in " : " pictures in ") + options.screenshots;
    if (screenshots->WriteFailed() && outcome.status == ZelHostExitOk) {
      outcome.status = ZelHostExitFailed;
      outcome.message = scenario.file + ": a picture could not be written in " + options.screenshots;
    }
    screenshots.reset();
  }
  outcome.expectations = result.expectations;
  outcome.events = transcript.Events().size();
  if (!options.transcript.empty()) {
    if (options.transcript == "-") {
      const std::string text = transcript.Text();
      std::fwrite(text.data(), 1, text.size(), out);
      std::fflush(out);
    } else {
      std::ofstream file(options.transcript, std::ios::binary | std::ios::trunc);
      transcript.Write(file);
      file.close();
      if (!file) {
        std::fprintf(err, "zelhost: cannot write the transcript %s\n", ZelHostTerminalText(options.transcript).c_str());
        if (outcome.status == ZelHostExitOk) outcome.status = ZelHostExitFailed;
      }
    }
  }
  // The expected transcript: compared, or written by --update (only from a run that passed).
  if (!golden) {
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
  }
  ZelHostCheckExpected(scenario.file, transcript.Text(), options.update, outcome);
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return outcome;
}
