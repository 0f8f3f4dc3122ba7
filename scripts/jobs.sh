# Sourced by the build scripts: every build runs as many jobs as the machine has cores, never
# an unbounded number (an unbounded make of this tree can run a small machine out of memory).
# CMAKE_BUILD_PARALLEL_LEVEL, when set, overrides it; `cmake --build` reads it.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
