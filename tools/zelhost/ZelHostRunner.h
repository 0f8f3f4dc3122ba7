// Plays a scenario against the host stand-in and the module: sets the host up (world, texts,
// environment, arguments, runtime switches, frame, command classes on headers), then runs the
// steps in order, letting the host's event loop run until idle after each one, and checks the
// expectations against the transcript as it grows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ZelHostScenario.h"
#include "ZelHostJournal.h"
#include "ZelHostTranscript.h"

// Exit statuses of the simulator.
enum ZelHostExit {
  ZelHostExitOk = 0,      // the scenario ran and every expectation held
  ZelHostExitFailed = 1,  // an expectation did not hold, or a step could not be done
  ZelHostExitBad = 2,     // the scenario (or the command line) is bad
};

// What came while the host held the panel open (ZelHostRunOptions::hold): a text the page
// posted (page.message) or an action of the person at the page (page.user), with the time of
// the virtual clock when it came.
struct ZelHostHeldEvent {
  ZelJournalEvent event;
  std::int64_t at = 0;
};

struct ZelHostRunResult {
  int status = ZelHostExitOk;
  std::string message;  // what failed, with the place in the scenario; empty on success
  int expectations = 0; // how many held
  std::size_t findings = 0;  // page.protocol events, when the protocol was checked
  std::vector<ZelHostHeldEvent> held = {};  // ZelHostRunOptions::hold
  std::int64_t heldFrom = 0;                // the virtual clock when the hold began
  bool heldUntilWindowClosed = false;       // the hold ended as the person closed the page's window
  int failedStep = 0;             // the step that failed (0: none, or the set-up)
  std::size_t failedAt = 0;       // how many events the transcript had when it failed
};

// Where a panel's page is looked for under a web root: the path the module's panel URL names
// below "/webapps/".
inline constexpr const char* kZelHostPanelPagePath = "OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html";

// Called once the steps are over (or one failed), before the host is cleared: what the run
// left open is still there (zelhost run --screenshots pictures it).
using ZelHostRunEndListener = std::function<void()>;

// How the command line asks a scenario to be run.
struct ZelHostRunOptions {
  // Served in place of the project's web root (the scenario's "webroot" otherwise); it must
  // hold a page at kZelHostPanelPagePath.
  std::string webRoot;
  // The page server's route file ({"routes": [...]}) for every scenario without a "server" of
  // its own, and the HAR file for every scenario without a "har" of its own.
  std::string routes;
  std::string har;
  // Checks the page protocol in every scenario (page.protocol events), not only in those whose
  // "protocolCheck" is true.
  bool checkProtocol = false;
  // As checkProtocol, and a finding fails the run (status 1).
  bool strictProtocol = false;
  // After the last step, the host keeps serving (the virtual clock following the wall clock)
  // until no panel is open any more: the page closed it, the user closed its browser tab, or
  // pressed Ctrl-C. What the page posts and what the person does meanwhile (page.user, while
  // the host captures it: ZelWebSetUserActionCapture) is in the result's `held`.
  bool hold = false;
  // Told what a person at the terminal is to know (the hold began, how it ends).
  std::function<void(const std::string&)> say;
  // Called at the end of the steps (ZelHostRunEndListener).
  ZelHostRunEndListener atEnd;
  // A page error (page.error) fails the run (status 1) at the step that caused it, as the
  // scenario's "failOnPageError" asks.
  bool failOnPageError = false;
  // Called after each action step, and where a step failed (`failed`), with the host as it is
  // then (zelhost run --report pictures the open panels there).
  std::function<void(int step, bool failed)> afterStep;
};


// Told of each expectation that holds, with what it asked and the events that met it (the
// account shows it; the transcript does not carry expectations).
using ZelHostExpectationListener = std::function<void(const ZelHostStep& step, const std::string& text)>;


// Runs the scenario from a clean host (ZelResetPlatform). The transcript collects every
// journal event of the run; it must be created before the call.
ZelHostRunResult ZelHostRunScenario(const ZelHostScenario& scenario, ZelHostTranscript& transcript,
                                    ZelHostExpectationListener listener = {}, const ZelHostRunOptions& options = {});
