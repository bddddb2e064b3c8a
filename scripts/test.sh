#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suite, then the
# same suite built with the address, leak and undefined-behaviour sanitizers.
#   scripts/test.sh              both
#   scripts/test.sh --quick      the plain suite only
#   scripts/test.sh --sanitize   the sanitized suite only
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-all}"
"$root/scripts/setup.sh" --tests

# A failing suite does not keep the other from running; the command fails at the end.
failed=()
run_suite() {
  if ! (cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)"); then
    failed+=("$1")
  fi
}

if [ "$mode" != "--sanitize" ]; then
  export BUILD_DIR="$root/build"
  "$root/scripts/build.sh"
  run_suite "the plain suite"
fi

if [ "$mode" != "--quick" ]; then
  export BUILD_DIR="$root/build-sanitize"
  # Light optimisation and line tables only: reports keep their lines, the build stays quick.
  BUILD_TYPE=RelWithDebInfo "$root/scripts/build.sh" -DSHOTSCENE_SANITIZE=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1"
  # Any report stops the program, which fails its test.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  run_suite "the sanitized suite"
fi

if [ "${#failed[@]}" -gt 0 ]; then
  echo "Failed: ${failed[*]}" >&2
  exit 1
fi
