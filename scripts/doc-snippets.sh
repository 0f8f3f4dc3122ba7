#!/usr/bin/env bash
# Builds the snippets of docs/lifecycle-commands.md as a reader would paste them: the ```cmake
# blocks, in order, as CMakeLists.txt, the ```cpp blocks, in order, as src/MyModule.cpp, then
# configures and builds that module against the installed package in PREFIX (warnings are
# errors). Usage: scripts/doc-snippets.sh PREFIX (scripts/example.sh runs it).
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="$1"
doc=docs/lifecycle-commands.md
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
# The lines between a "```LANG" line and the next "```" line.
snippets() { awk -v fence="\`\`\`$1" '$0 == fence { keep = 1; next } /^```/ { keep = 0 } keep' "$doc"; }
snippets cmake > "$work/CMakeLists.txt"
snippets cpp > "$work/src/MyModule.cpp"
for file in CMakeLists.txt src/MyModule.cpp; do
  if [ ! -s "$work/$file" ]; then
    echo "doc-snippets: $doc gives no $file" >&2
    exit 1
  fi
done
cmake -S "$work" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/build"
test -f "$work/build/libMyModule.so"
echo "doc-snippets: the snippets of $doc build into libMyModule.so"
