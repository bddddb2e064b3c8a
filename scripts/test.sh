#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   scripts/test.sh              the whole suite
#   scripts/test.sh --sanitize   the same suite built with address and undefined-behaviour sanitizers
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

if [ "${1:-}" = "--sanitize" ]; then
  export BUILD_DIR="$root/build-sanitize"
  BUILD_TYPE=RelWithDebInfo "$root/scripts/build.sh" -DSHOTSCENE_SANITIZE=ON
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
  export BUILD_DIR="$root/build"
  "$root/scripts/build.sh"
fi
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)"
