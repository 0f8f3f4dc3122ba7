// The recording of `zelhost run --record FILE`: the scenario written again, followed by what
// happened while the host held the panel open, as steps that a replay does through the page's
// own code: each action of the person at the page (page.user) as the document step that does
// it again (click, type, check, select, press, by the locator the page found for its element),
// each text the page posted as an expectation of it ({"expect": "page.message", "text": ...})
// after the action that caused it, and the time that passed between them as clock steps, so
// that the page's own timers post again what they posted. A manual session becomes a
// regression test of the page.
#pragma once

#include <string>

#include "ZelHostOptions.h"
#include "ZelHostOutcome.h"
#include "ZelHostScenario.h"

// Writes it to options.record; false with the problem when it cannot be.
bool ZelHostWriteRecording(const ZelHostScenario& scenario, const ZelHostOutcome& outcome, const ZelHostOptions& options,
                           std::string& problem);
// How many actions of the person and texts of the page the recording holds, for the run's line
// ("3 actions, 4 posted texts").
std::string ZelHostRecordedCounts(const ZelHostOutcome& outcome);
