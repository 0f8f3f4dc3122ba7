#!/usr/bin/env bash
# Builds the project and runs the whole test suite.
# PRESET=asan runs it in the AddressSanitizer + UndefinedBehaviorSanitizer build, PRESET=release
# in the Release build (both with warnings as errors, as the default one).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
preset="${PRESET:-default}"
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
