#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer,
# LeakSanitizer) and runs each one over its corpus in fuzz/corpus/<name>/ for a bounded time.
#   bash scripts/fuzz.sh            each fuzzer for FUZZ_SECONDS (default 60)
#   bash scripts/fuzz.sh ci         the same; what CI runs (six fuzzers: about 6 minutes)
#   bash scripts/fuzz.sh long       each fuzzer for FUZZ_SECONDS (default 1800): the longer run
#   bash scripts/fuzz.sh NAME       only fuzz_NAME
# fuzz/NAME.options holds further libFuzzer options of one fuzzer (-max_len=... and the like).
# A crash, a leak or undefined behaviour stops the run with a failure; the input that caused
# it is written to fuzz/artifacts/ (keep it in the fuzzer's corpus once the fault is mended).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
seconds="${FUZZ_SECONDS:-60}"
only=""
case "${1:-}" in
  ""|ci) ;;
  long) seconds="${FUZZ_SECONDS:-1800}" ;;
  *) only="$1" ;;
esac
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEL_FUZZ=ON -DZEL_SANITIZE=ON -DZEL_TESTS=OFF -DZEL_BENCH=OFF >/dev/null
cmake --build build/fuzz --target fuzzers
mkdir -p fuzz/artifacts
status=0
for fuzzer in build/fuzz/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"; name="${name#fuzz_}"
  [ -n "$only" ] && [ "$only" != "$name" ] && continue
  corpus="fuzz/corpus/$name"
  mkdir -p "$corpus"
  work="$(mktemp -d)"
  echo "fuzz: $name for ${seconds}s"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1
           -artifact_prefix="fuzz/artifacts/$name-")
  [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
  if [ -f "fuzz/$name.options" ]; then
    read -r -a extra < "fuzz/$name.options"
    options+=("${extra[@]}")
  fi
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
       "$fuzzer" "${options[@]}" "$work" "$corpus" > "build/fuzz/$name.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -n 60 "build/fuzz/$name.log"; status=1
  else
    grep -E 'stat::number_of_executed_units|Done' "build/fuzz/$name.log" | tail -n 2
  fi
  rm -rf "$work"
done
exit $status
