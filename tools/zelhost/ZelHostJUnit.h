// The JUnit XML file of `zelhost run --junit FILE`, as CI servers read it: one suite with its
// start (UTC) and time, one test case per scenario with its class name (the scenario's folder
// and file), its time, a failure (expectations, steps, transcripts) or an error (a bad
// scenario) with its message and the causes listed under it, and the account of its run as
// its output, the pictures it wrote named there as attachments ("[[ATTACHMENT|FILE]]").
#pragma once

#include <string>
#include <vector>

#include "ZelHostOutcome.h"

// The class name of a scenario file: its folders and its name without ".json", joined by dots
// ("tests/scenarios/demo.json" gives "tests.scenarios.demo"); a dot within a name becomes '_'.
std::string ZelHostJUnitClassName(const std::string& file);

// Now, UTC, as JUnit's timestamps are written ("2026-01-31T12:00:00").
std::string ZelHostJUnitTimestamp();

// Writes the file; false when it cannot be written.
bool ZelHostWriteJUnit(const std::string& path, const std::vector<ZelHostOutcome>& outcomes);
