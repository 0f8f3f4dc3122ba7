// The JUnit XML file of `zelhost run --junit FILE`: one test case per scenario, a failure
// (expectations, steps, transcripts) or an error (a bad scenario) with its message.
#pragma once

#include <string>
#include <vector>

#include "ZelHostOutcome.h"

// Writes the file; false when it cannot be written.
bool ZelHostWriteJUnit(const std::string& path, const std::vector<ZelHostOutcome>& outcomes);
