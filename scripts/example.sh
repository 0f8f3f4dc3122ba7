#!/usr/bin/env bash
# Builds the example module (examples/lifecycle-module) as another team would: against the
# installed package only. Installs the project built by the preset (PRESET, default "default";
# build it first, scripts/test.sh does) into a temporary prefix, configures and builds the
# example with that prefix on CMAKE_PREFIX_PATH, and runs its scenarios with the installed
# zelhost (ctest in the example's build). The prefix and the example's build are removed after.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${PRESET:-default}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "build/$preset" --prefix "$work/prefix" >/dev/null
cmake -S examples/lifecycle-module -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build" -j
ctest --test-dir "$work/build" --output-on-failure --no-tests=error
