// A scenario's expected transcript, NAME.expected.jsonl beside NAME.json: the run's transcript
// compared with it (a difference fails the run, shown as a unified diff), or written in its
// place by --update from a run that passed.
#pragma once

#include <string>

#include "ZelHostOutcome.h"

// NAME.expected.jsonl beside NAME.json.
std::string ZelHostExpectedPath(const std::string& scenario);

// Compares `actual` (the run's transcript) with the scenario's expected transcript, or, with
// `update`, writes it there; the outcome takes the failure or the note.
void ZelHostCheckExpected(const std::string& scenarioFile, const std::string& actual, bool update, ZelHostOutcome& outcome);
