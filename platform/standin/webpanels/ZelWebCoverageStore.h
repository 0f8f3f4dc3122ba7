// How a page engine hands over what it measured (ZelWebCoverage.h): the counts of one file's
// lines, added to those measured before.
#pragma once

#include <cstdint>
#include <map>
#include <string>

void ZelWebAddCoverage(const std::string& file, const std::map<int, std::int64_t>& lines);
