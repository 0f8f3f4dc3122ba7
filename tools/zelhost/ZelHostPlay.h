// One scenario played by zelhost (demo or run): the account as it happens, the run itself, its
// pictures, its transcript written where asked, and its expected transcript compared or
// updated; the outcome says how it went.
#pragma once

#include <cstdio>

#include "ZelHostOptions.h"
#include "ZelHostOutcome.h"
#include "ZelHostScenario.h"

// Plays the scenario. `account`: the account is printed as the run goes; `golden`: the
// expected transcript is compared (or updated). The account goes to `out`, or to `err` when
// the transcript goes to standard output.
ZelHostOutcome ZelHostPlay(const ZelHostScenario& scenario, const ZelHostOptions& options, bool account, bool golden,
                           std::FILE* out, std::FILE* err);
