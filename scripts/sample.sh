#!/usr/bin/env bash
# Installs what building and running needs and is missing (not what only the
# tests need), builds the programs, makes a sample video (hard cuts and one
# fade between distinct test pictures) and runs shotscene on it, then writes
# its report page. One line per step; what the tools print goes to
# sample/sample.log. Afterwards `cmake --install build` installs the programs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
sample="$root/sample"
mkdir -p "$sample"
log="$sample/sample.log"
: >"$log"

# Runs one step with its output in the log; on failure shows the log's end and stops.
step() {
  local what="$1"
  shift
  printf '%s ... ' "$what"
  echo "==> $what" >>"$log"
  if "$@" >>"$log" 2>&1; then
    echo done
  else
    echo failed
    echo "The last lines of $log:"
    tail -n 25 "$log" | sed 's/^/  /'
    exit 1
  fi
}

build_programs() {
  # Every program and the Python module, so that the install that follows
  # finds all it installs; the tests are built by scripts/test.sh.
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" &&
    cmake --build "$build" --target programs -j "$(nproc)"
}

video="$sample/sample.mp4"
make_sample() { "$root/scripts/sample_video.sh" "$video"; }

echo "Tools' output: $log"
step "Installing what building and running needs" "$root/scripts/setup.sh"
step "Building the programs, the library and the Python module" build_programs
step "Making the sample video" make_sample
echo "Running shotscene on $video:"
"$build/shotscene" "$video" -kf_shot -kf_scene
# The same run again, with the page that shows its shots and scenes.
step "Writing the report page" "$build/shotscene-report" "$video"
echo
echo "Results for $video:"
ls -1d "$sample"/sample_* | sed 's/^/  /'
echo
echo "To install the programs, their manual pages, the library and the module: cmake --install $build"
