#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer,
# LeakSanitizer) and runs each one over its corpus in fuzz/corpus/<name>/ for a bounded time.
#   bash scripts/fuzz.sh            each fuzzer for FUZZ_SECONDS (default 60), full-size inputs
#   bash scripts/fuzz.sh ci         what CI runs: six fuzzers, 60 s each, with the short run's
#                                   settings (fuzz/NAME.ci.options, a smaller world) so that
#                                   each sees many inputs
#   bash scripts/fuzz.sh long       each fuzzer for FUZZ_SECONDS (default 1800), full-size inputs
#   bash scripts/fuzz.sh NAME       only fuzz_NAME, full-size inputs
# fuzz/NAME.options holds further libFuzzer options of one fuzzer (-max_len=... and the like);
# fuzz/NAME.ci.options replaces them in the ci run.
# Every fuzzer runs under the same memory limit (-rss_limit_mb=2048). A finding (a crash, a
# leak, undefined behaviour, a time-out or running out of memory) stops the run with a failure
# that names the fuzzer, the input file (written to fuzz/artifacts/) and the command that
# replays it; keep the input in the fuzzer's corpus once the fault is mended. A fuzzer that
# stops without writing an input is a fault of its harness or its build, reported as such.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
seconds="${FUZZ_SECONDS:-60}"
only=""
mode=full
case "${1:-}" in
  "") ;;
  ci) mode=ci ;;
  long) seconds="${FUZZ_SECONDS:-1800}" ;;
  *) only="$1" ;;
esac
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEL_FUZZ=ON -DZEL_SANITIZE=ON -DZEL_TESTS=OFF -DZEL_BENCH=OFF >/dev/null
cmake --build build/fuzz --target fuzzers
mkdir -p fuzz/artifacts
sanitizers=(ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
settings=()
# The short run's world: 200 generated objects instead of 2,000 (fuzz/fuzz_intake.cpp).
[ "$mode" = ci ] && settings=(ZEL_FUZZ_WORLD_PARTS=200)
status=0
for fuzzer in build/fuzz/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"; name="${name#fuzz_}"
  [ -n "$only" ] && [ "$only" != "$name" ] && continue
  corpus="fuzz/corpus/$name"
  mkdir -p "$corpus"
  work="$(mktemp -d)"
  log="build/fuzz/$name.log"
  echo "fuzz: $name for ${seconds}s"
  options=(-timeout=10 -rss_limit_mb=2048)
  [ -f "fuzz/$name.dict" ] && options+=(-dict="fuzz/$name.dict")
  optionsFile="fuzz/$name.options"
  [ "$mode" = ci ] && [ -f "fuzz/$name.ci.options" ] && optionsFile="fuzz/$name.ci.options"
  if [ -f "$optionsFile" ]; then
    read -r -a extra < "$optionsFile"
    options+=("${extra[@]}")
  fi
  before="$(mktemp)"
  ls fuzz/artifacts > "$before"
  if env "${sanitizers[@]}" "${settings[@]}" "$fuzzer" "${options[@]}" -max_total_time="$seconds" \
       -print_final_stats=1 -artifact_prefix="fuzz/artifacts/$name-" "$work" "$corpus" > "$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
    peak="$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)"
    echo "fuzz: $name clean: $runs inputs, $rate inputs/s, peak $peak MB"
  else
    status=1
    found="$(ls fuzz/artifacts | grep -vxF -f "$before" | grep "^$name-" | head -n 1 || true)"
    summary="$(grep -m1 -E '^SUMMARY: ' "$log" || grep -m1 -E 'ERROR: ' "$log" || true)"
    if [ -n "$found" ]; then
      echo "fuzz: $name FOUND A FAULT: ${summary:-see $log}"
      echo "fuzz:   input:  fuzz/artifacts/$found"
      echo "fuzz:   replay: ${sanitizers[*]}${settings[*]:+ ${settings[*]}} $fuzzer ${options[*]} fuzz/artifacts/$found"
      echo "fuzz:   log:    $log"
    else
      echo "fuzz: $name STOPPED WITHOUT AN INPUT (its harness or build failed, not a finding): ${summary:-see $log}"
    fi
    tail -n 60 "$log"
  fi
  rm -rf "$work" "$before"
done
exit $status
