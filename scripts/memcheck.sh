#!/usr/bin/env bash
# Runs every test program under valgrind memcheck (a Debug build without sanitizers in
# build/memcheck). Fails on any memory error and on any definitely lost byte.
#   bash scripts/memcheck.sh                 every test program
#   bash scripts/memcheck.sh test_platform   only the named programs
# MEMCHECK_JOBS sets how many programs run at once (default 4). Logs: build/memcheck/*.valgrind.log
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
cmake -S . -B build/memcheck -DCMAKE_BUILD_TYPE=Debug -DZEL_WERROR=ON -DZEL_SANITIZE=OFF -DZEL_BENCH=OFF >/dev/null
cmake --build build/memcheck -j "${MEMCHECK_JOBS:-$CMAKE_BUILD_PARALLEL_LEVEL}"
programs=()
if [ $# -gt 0 ]; then
  for name in "$@"; do programs+=("build/memcheck/tests/$name"); done
else
  for program in build/memcheck/tests/test_*; do [ -x "$program" ] && programs+=("$program"); done
fi
run_one() {
  local program="$1" log="build/memcheck/$(basename "$1").valgrind.log"
  # The tests find their data relative to tests/, as ctest runs them.
  if (cd tests && valgrind --quiet --error-exitcode=1 --suppressions=../scripts/valgrind.supp --leak-check=full --errors-for-leak-kinds=definite \
        --show-leak-kinds=definite --track-origins=yes --num-callers=30 --log-file="../$log" \
        "../$program" --gtest_brief=1 >/dev/null 2>&1); then
    echo "memcheck: $(basename "$program") clean"
  else
    echo "memcheck: $(basename "$program") FAILED (see $log)"; tail -n 40 "$log"; return 1
  fi
}
export -f run_one
printf '%s\n' "${programs[@]}" | xargs -P "${MEMCHECK_JOBS:-4}" -I{} bash -c 'run_one "$@"' _ {}
