// Plays a scenario against the host stand-in and the module: sets the host up (world, texts,
// environment, arguments, runtime switches, frame, command classes on headers), then runs the
// steps in order, letting the host's event loop run until idle after each one, and checks the
// expectations against the transcript as it grows.
#pragma once

#include <functional>
#include <string>

#include "ZelHostScenario.h"
#include "ZelHostTranscript.h"

// Exit statuses of the simulator.
enum ZelHostExit {
  ZelHostExitOk = 0,      // the scenario ran and every expectation held
  ZelHostExitFailed = 1,  // an expectation did not hold, or a step could not be done
  ZelHostExitBad = 2,     // the scenario (or the command line) is bad
};

struct ZelHostRunResult {
  int status = ZelHostExitOk;
  std::string message;  // what failed, with the place in the scenario; empty on success
  int expectations = 0; // how many held
  int failedStep = 0;             // the step that failed (0: none, or the set-up)
  std::size_t failedAt = 0;       // how many events the transcript had when it failed
};

// Told of each expectation that holds, with what it asked and the events that met it (the
// account shows it; the transcript does not carry expectations).
using ZelHostExpectationListener = std::function<void(const ZelHostStep& step, const std::string& text)>;

// Runs the scenario from a clean host (ZelResetPlatform). The transcript collects every
// journal event of the run; it must be created before the call.
ZelHostRunResult ZelHostRunScenario(const ZelHostScenario& scenario, ZelHostTranscript& transcript,
                                    ZelHostExpectationListener listener = {});
