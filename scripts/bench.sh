#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench) and runs them; the last lines printed are the
# goals with the figures measured in this run, their limits and the ratios (docs/performance.md).
#   bash scripts/bench.sh                               every benchmark
#   bash scripts/bench.sh --benchmark_filter=Intake     any Google Benchmark option
# The whole output is also written to build/bench/results.txt. BENCH_JOBS limits the build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
# GCC 12 at -O3 reports a -Wrestrict on std::string's operator+ that cannot happen (the
# simulator's library, which the benchmarks link, trips it); every other warning stays an error.
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DZEL_WERROR=ON -DZEL_TESTS=OFF -DZEL_BENCH=ON \
  -DCMAKE_CXX_FLAGS="-Wno-restrict" >/dev/null
cmake --build build/bench --target zelbench -j "${BENCH_JOBS:-$CMAKE_BUILD_PARALLEL_LEVEL}"
echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
build/bench/bench/zelbench --benchmark_color=false "$@" | tee build/bench/results.txt
