#!/usr/bin/env bash
# Runs the damaged-video test with a larger number of copies (default 200).
#   scripts/mutation.sh [count]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
SHOTSCENE_MUTATIONS="${1:-200}" "$root/build/tests/mutation_test"
