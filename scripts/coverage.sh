#!/usr/bin/env bash
# The module's line and branch coverage by the scenario suite: builds the scenario suite with
# GCC's coverage instrumentation in its own build folder (build/coverage), runs it, and writes
# with Debian's gcovr an HTML report of the module's sources (build/coverage/html/index.html)
# and a one-line summary. The page scripts' coverage is zelhost run --coverage DIR instead.
# BUILD_DIR=dir builds elsewhere; SUITE='regex' runs other tests of the build (ctest -R).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
build="${BUILD_DIR:-build/coverage}"
suite="${SUITE:-Scenarios/ScenarioSuite}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZEL_WERROR=OFF \
  -DCMAKE_CXX_FLAGS="--coverage" -DCMAKE_C_FLAGS="--coverage" \
  -DCMAKE_EXE_LINKER_FLAGS="--coverage" -DCMAKE_SHARED_LINKER_FLAGS="--coverage" -DCMAKE_MODULE_LINKER_FLAGS="--coverage" \
  >/dev/null
cmake --build "$build" --target test_scenarios zelhost
# Only this run's counts.
find "$build" -name '*.gcda' -delete
ctest --test-dir "$build" -R "$suite" --output-on-failure -j "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" >/dev/null
mkdir -p "$build/html"
# Only the module's objects are read (the others' counts are not reported).
summary=$(gcovr --root . --filter 'ZelImmQDMBaseUI/' --exclude-throw-branches --exclude-unreachable-branches \
  --html-details "$build/html/index.html" --print-summary "$build/ZelImmQDMBaseUI" |
  grep -E '^(lines|branches):' | paste -sd ',' - | sed 's/,/, /')
echo "coverage of the module by $suite: $summary; $build/html/index.html"
