// The run's worker processes (zelhost run -j N) and its shards (--shard I/N).
//
// Workers are forked from the run's process once its modules are loaded, so each has what the
// serial run would have; each plays one scenario at a time as the serial run plays it, with
// its own page engine (a worker's browser is its own), and hands back the outcome with what
// the scenario wrote to the outputs. The next scenario goes to the first worker free. The run
// prints the outcomes in the order of the files, each once every one before it is printed,
// so the output, the JUnit file and the exit status are those of a serial run. A worker that
// ends in the middle of a scenario gives that scenario a failure saying how it ended.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ZelHostInputs.h"
#include "ZelHostOutcome.h"

// Plays one input, writing what it shows to `out` and `err`.
using ZelHostPlayInput = std::function<ZelHostOutcome(const ZelHostInput& input, std::FILE* out, std::FILE* err)>;
// Told of each outcome in the order of the inputs, after what its scenario wrote.
using ZelHostOutcomeDone = std::function<void(const ZelHostOutcome& outcome)>;

// Plays the inputs in `jobs` worker processes; the outcomes in the order of the inputs.
std::vector<ZelHostOutcome> ZelHostPlayInWorkers(const std::vector<ZelHostInput>& inputs, int jobs,
                                                 const ZelHostPlayInput& play, const ZelHostOutcomeDone& done,
                                                 std::FILE* out, std::FILE* err);

// The inputs of shard `index` (1 .. count): the inputs sorted by file name, every count-th
// from the index-th on, so that the shards of one list are a partition of it whatever order
// its files were found in.
std::vector<ZelHostInput> ZelHostShard(std::vector<ZelHostInput> inputs, int index, int count);
