// zelhost run --watch: the scenarios run again each time a file they use changes (a scenario
// file, its world's session file, a file of its web root or of --webroot), one outcome and
// summary per run, until Ctrl-C. The exit status is that of the last run.
#pragma once

#include <cstdio>

#include "ZelHostOptions.h"

int ZelHostWatchScenarios(const ZelHostOptions& options, std::FILE* out, std::FILE* err);
