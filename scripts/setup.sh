#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when some are missing.
# Safe to run again: it does nothing once everything is there.
set -euo pipefail
packages=(cmake g++ make libsimdjson-dev rapidjson-dev libutfcpp-dev duktape-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libdtl-dev
          clang libclang-rt-14-dev valgrind chromium chromium-headless-shell libpng-dev libvalijson-dev xvfb libboost1.81-dev libxml2-dev lcov gcovr)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
