// The console lines of a zelhost run: one line per scenario when several run (ok, FAILED with
// its message, BAD), the outcome of a single scenario or of the demo, and the summary.
#pragma once

#include <cstdio>
#include <vector>

#include "ZelHostOutcome.h"

// Several scenarios: the line of one.
void ZelHostPrintLine(const ZelHostOutcome& o, std::FILE* out);
// One scenario: its outcome, the passing one on `out`, the others on `err`. `demo`: the
// demo's, without notes.
void ZelHostPrintOutcome(const ZelHostOutcome& o, bool demo, std::FILE* out, std::FILE* err);
// Several scenarios: the summary after their lines.
void ZelHostPrintSummary(const std::vector<ZelHostOutcome>& outcomes, std::FILE* out);
