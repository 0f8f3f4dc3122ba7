// The recording of `zelhost run --record FILE`: the scenario written again with what the page
// posted while held as "page" "post" steps after its own, a manual session as a regression
// test.
#pragma once

#include <string>

#include "ZelHostOptions.h"
#include "ZelHostOutcome.h"
#include "ZelHostScenario.h"

// Writes it to options.record; false with the problem when it cannot be.
bool ZelHostWriteRecording(const ZelHostScenario& scenario, const ZelHostOutcome& outcome, const ZelHostOptions& options,
                           std::string& problem);
