// The command line of the simulator: zelhost demo | run SCENARIO [--transcript FILE] | help.
// Answers the exit status (ZelHostExit). The account and the outcome go to `out`, problems
// to `err`; the module's traces go to standard output as they are written.
#pragma once

#include <cstdio>

#include "ZelHostControls.h"

int ZelHostMain(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// The installation zelhost runs with, wherever it is started from: the reference pages and the
// module's resources of the installed package when the program runs from an installed prefix
// (found from its own folder), else the folders of the source tree (ZelHostInstallation.cpp).
ZelHostInstallation ZelHostDefaultInstallation();
// The folder of the page protocol's JSON Schemas: below the prefix for the installed program,
// docs/protocol of the source tree for the program of the build tree.
std::string ZelHostSchemaFolder();

// The built-in demo scenario (JSON) and its world (a session file).
const char* ZelHostDemoScenario();
