// The options of zelhost's verbs (demo, run) and their usage texts: what the command line
// asks for, read into ZelHostOptions before anything runs.
#pragma once

#include <string>
#include <vector>

#include "ZelHostRunner.h"

extern const char* const kZelHostUsage;
extern const char* const kZelHostDemoUsage;
extern const char* const kZelHostRunUsage;

// The few lines printed after a usage mistake: how the verb (or zelhost, for an empty or
// unknown verb) is called and where its options are listed.
std::string ZelHostShortUsage(const std::string& verb);
// The options a verb takes, as its usage text lists them (for a did-you-mean).
std::vector<std::string> ZelHostOptionNames(bool isRun);

struct ZelHostOptions {
  std::vector<std::string> scenarios;
  std::vector<std::string> modules;  // --module, loaded before the first scenario
  std::string transcript;
  std::string junit;
  std::string report;
  std::string engine;
  std::string screenshots;
  std::string record;
  bool headed = false;
  ZelHostRunOptions run;
  bool quiet = false;
  bool update = false;
  bool help = false;
};

// Reads the options after the verb (`isRun`: the run verb's options too); answers false with
// the problem.
bool ZelHostReadOptions(const std::vector<std::string>& args, bool isRun, ZelHostOptions& options, std::string& problem);
