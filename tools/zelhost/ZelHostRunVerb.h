// The run verb's loop (zelhost run SCENARIO...): the modules of the command line loaded first,
// each scenario read and played in turn with its console line, its recording when asked, then
// the summary, the JUnit file and the report.
#pragma once

#include <cstdio>

#include "ZelHostOptions.h"

// Answers the exit status (ZelHostExit): the worst of the scenarios'.
int ZelHostRunScenarios(const ZelHostOptions& options, std::FILE* out, std::FILE* err);
