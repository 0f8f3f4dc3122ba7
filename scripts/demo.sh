#!/usr/bin/env bash
# Builds the project and runs the host simulator's demo.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/jobs.sh
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec build/default/tools/zelhost demo "$@"
