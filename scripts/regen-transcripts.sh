#!/usr/bin/env bash
# Regenerates the expected transcripts of the scenario suite (tests/scenarios/*.expected.jsonl)
# after an intended change of behaviour. Builds first; a scenario that does not run with every
# expectation holding keeps its old transcript and makes the script fail. Review the result
# with `git diff tests/scenarios` before committing it.
# PRESET=asan uses the sanitizer build; BUILD_DIR=dir uses an already configured build folder;
# SCENARIOS="a b" regenerates only those scenarios.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
if [ -n "${BUILD_DIR:-}" ]; then
  cmake --build "$BUILD_DIR" --target zelhost
  zelhost="$BUILD_DIR/tools/zelhost"
else
  preset="${PRESET:-default}"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target zelhost
  zelhost="build/$preset/tools/zelhost"
fi
names=()
if [ -n "${SCENARIOS:-}" ]; then
  read -r -a names <<<"$SCENARIOS"
else
  for f in tests/scenarios/*.json; do names+=("$(basename "$f" .json)"); done
fi
failed=0
for name in "${names[@]}"; do
  scenario="tests/scenarios/$name.json"
  expected="tests/scenarios/$name.expected.jsonl"
  fresh="$(mktemp)"
  if "$zelhost" run "$scenario" --quiet --transcript "$fresh" >/dev/null; then
    if [ -f "$expected" ] && cmp -s "$fresh" "$expected"; then
      echo "unchanged  $name"
    else
      mv "$fresh" "$expected"
      echo "written    $expected"
      fresh=""
    fi
  else
    echo "FAILED     $name (its transcript is left as it was)" >&2
    failed=1
  fi
  [ -n "$fresh" ] && rm -f "$fresh"
done
exit "$failed"
