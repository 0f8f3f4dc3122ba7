// zelhost run --coverage DIR: the page scripts' line coverage of the run (ZelWebCoverage.h,
// Chromium only) as an lcov tracefile, DIR/page.lcov, and as HTML pages in DIR/html when
// Debian's lcov (its genhtml) is installed.
#pragma once

#include <string>

// Writes what was measured. True with what was written (`note`); false with the problem.
bool ZelHostWriteCoverage(const std::string& folder, std::string& note, std::string& problem);
