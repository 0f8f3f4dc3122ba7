#!/usr/bin/env bash
# Builds the example module (examples/lifecycle-module) as another team would: against the
# installed package only. Installs the project built by the preset (PRESET, default "default";
# build it first, scripts/test.sh does) into a temporary prefix, configures and builds the
# example with that prefix on CMAKE_PREFIX_PATH, and runs its scenarios with the installed
# zelhost (ctest in the example's build); builds the snippets of docs/lifecycle-commands.md the
# same way (scripts/doc-snippets.sh) and checks that the package's version is the installed
# zelhost's. Then checks that a project adding this one with
# add_subdirectory configures with only the platform and the module (no tests, no simulator,
# no benchmarks). The prefix and the builds are removed after.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
preset="${PRESET:-default}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "build/$preset" --prefix "$work/prefix" >/dev/null
cmake -S examples/lifecycle-module -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/build"
ctest --test-dir "$work/build" --output-on-failure --no-tests=error
# The snippets of docs/lifecycle-commands.md, pasted together, build against the same prefix.
bash scripts/doc-snippets.sh "$work/prefix"
# One version: the package's (find_package) is the one the installed zelhost prints.
package_version="$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' \
                   "$work"/prefix/lib*/cmake/ZelLifeCycleWidget/ZelLifeCycleWidgetConfigVersion.cmake)"
zelhost_version="$("$work/prefix/bin/zelhost" --version)"
if [ "$zelhost_version" != "zelhost $package_version" ]; then
  echo "example: the package is version $package_version but $zelhost_version" >&2
  exit 1
fi

# add_subdirectory: configured only (the targets are the ones built above).
mkdir -p "$work/outer"
cat > "$work/outer/CMakeLists.txt" <<OUTER
cmake_minimum_required(VERSION 3.25)
project(Outer LANGUAGES C CXX)
add_subdirectory("$PWD" zel)
foreach(target Zel::contract Zel::standin Zel::controls Zel::module)
  if(NOT TARGET \${target})
    message(FATAL_ERROR "add_subdirectory gives no \${target}")
  endif()
endforeach()
foreach(target zelhost zelbench test_scenarios)
  if(TARGET \${target})
    message(FATAL_ERROR "add_subdirectory builds \${target}, which only the top level builds")
  endif()
endforeach()
OUTER
cmake -S "$work/outer" -B "$work/outer/build" >/dev/null
echo "example: add_subdirectory gives the platform and the module alone"
