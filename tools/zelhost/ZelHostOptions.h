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
  std::string coverage;  // --coverage DIR
  std::string record;
  bool headed = false;
  bool watch = false;    // --watch
  int jobs = 1;        // -j: worker processes playing the scenarios (ZelHostWorkers.h)
  int shardIndex = 0;  // --shard I/N: this run plays slice I (1 .. N) of the files
  int shardCount = 0;  //   ... of N; 0: every file
  ZelHostRunOptions run;
  bool quiet = false;
  bool update = false;
  bool help = false;
};

// A number of up to six decimal digits, nothing else.
bool ZelHostWholeNumber(const std::string& text, int& number);

// Reads the options after the verb (`isRun`: the run verb's options too); answers false with
// the problem.
bool ZelHostReadOptions(const std::vector<std::string>& args, bool isRun, ZelHostOptions& options, std::string& problem);
