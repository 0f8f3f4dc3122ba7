// Which lines of the pages' scripts ran: the browser's precise coverage of every script a page
// of the Chromium engine loads from the web roots (files and the inline scripts of HTML files),
// measured from the moment it is turned on, for the pages made afterwards (zelhost run
// --coverage). The embedded engine measures nothing.
//
// Each page hands what it measured over when its document goes (a navigation, the page
// closed): the counts of the same line of the same file are added up, whichever page and run
// they came from. A process setting, kept by ZelResetPlatform.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ZelPlatformApi.h"

ZEL_PLATFORM_API void ZelWebSetCoverage(bool on);
ZEL_PLATFORM_API bool ZelWebIsCoverageOn();

// One script file: the file of the web root it was served from (its URL when none is known),
// and per line (from 1, as in the file: an inline script's lines are those of its HTML file)
// how many times the line ran; lines without code are not listed.
struct ZelWebScriptCoverage {
  std::string file;
  std::map<int, std::int64_t> lines;
};

// What was measured so far, by file name; forgotten once taken.
ZEL_PLATFORM_API std::vector<ZelWebScriptCoverage> ZelWebTakeCoverage();
