// The scenario files of the command line: a pattern is expanded here (sorted), a plain name
// kept as given; a pattern that matches nothing is a bad input of its own.
#pragma once

#include <string>
#include <vector>

struct ZelHostInput {
  std::string path;
  std::string problem;  // non-empty: nothing to run
};

std::vector<ZelHostInput> ZelHostExpandInputs(const std::vector<std::string>& names);
