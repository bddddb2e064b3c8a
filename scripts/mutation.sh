#!/usr/bin/env bash
# Two kinds of damage the suite must notice.
#   scripts/mutation.sh [count]            damaged copies of a video (default 200): the
#                                          binary ends by itself with 0 or -1, never a signal
#   scripts/mutation.sh --faults [name...] one-line faults put into a scratch copy of the
#                                          sources, one at a time: some test must fail under
#                                          each (all faults below, or only those named)
# The scratch copy lives in $FAULT_DIR (default /tmp/shotscene-faults) and is
# kept between runs, so that each fault rebuilds only what it touches.
set -euo pipefail
shopt -u patsub_replacement 2>/dev/null || true
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != "--faults" ]; then
  "$root/scripts/setup.sh"
  "$root/scripts/build.sh"
  SHOTSCENE_MUTATIONS="${1:-200}" "$root/build/tests/mutation_test"
  exit 0
fi
shift

# One fault per line: name | file | text as it stands (once in the file) | text with the fault.
faults() {
  cat <<'EOF'
transition-boundary-0.2|src/shots/transition_check.cpp|kBoundarySimilarity = 0.05;|kBoundarySimilarity = 0.2;
transition-boundary-strict|src/shots/transition_check.cpp|*endsAlike >= kBoundarySimilarity|*endsAlike > kBoundarySimilarity
transition-monotonic-0.3|src/shots/transition_check.cpp|kMonotonicShare = 0.15;|kMonotonicShare = 0.3;
transition-monotonic-at-least|src/shots/transition_check.cpp|frames.monotonicFraction(start, start + kMonotonicLength) > kMonotonicShare|frames.monotonicFraction(start, start + kMonotonicLength) >= kMonotonicShare
transition-short-at-least|src/shots/transition_check.cpp|if (length <= kShortWindow) return frames.monotonicFraction(first, last) > kMonotonicShare;|if (length <= kShortWindow) return frames.monotonicFraction(first, last) >= kMonotonicShare;
transition-extra-piece|src/shots/transition_check.cpp|const int pieces = (length - kMonotonicLength) / kMonotonicStep;|const int pieces = (length - kMonotonicLength) / kMonotonicStep + 1;
transition-short-11|src/shots/transition_check.cpp|kShortWindow = 12;|kShortWindow = 11;
transition-short-strict|src/shots/transition_check.cpp|if (length <= kShortWindow)|if (length < kShortWindow)
transition-monotonic-step-1|src/shots/transition_check.cpp|kMonotonicStep = 2;|kMonotonicStep = 1;
transition-monotonic-length-12|src/shots/transition_check.cpp|kMonotonicLength = 10;|kMonotonicLength = 12;
transition-line-step-5|src/shots/transition_check.cpp|kLineStep = 10;|kLineStep = 5;
transition-line-length-10|src/shots/transition_check.cpp|kLineLength = 20;|kLineLength = 10;
transition-line-windows-to-end|src/shots/transition_check.cpp|for (int window = first; window < last && !wipe; window += kLineStep)|for (int window = first; window <= last && !wipe; window += kLineStep)
transition-last-line-window-wins|src/shots/transition_check.cpp|window < last && !wipe; window += kLineStep|window < last; window += kLineStep
transition-strong-at-least|src/shots/transition_check.cpp|if (!(point.transitionScore > kStrongCandidateScore)) {|if (!(point.transitionScore >= kStrongCandidateScore)) {
transition-strong-0.4|src/shots/transition_check.cpp|kStrongCandidateScore = 0.5;|kStrongCandidateScore = 0.4;
transition-candidate-above|src/shots/transition_check.cpp|if (!(point.transitionScore >= kCandidateScore))|if (!(point.transitionScore > kCandidateScore))
transition-cut-distance-at-most|src/shots/transition_check.cpp|std::abs(shot.lastFrame - curveIndex) < kCutDistance|std::abs(shot.lastFrame - curveIndex) <= kCutDistance
transition-cut-distance-after-only|src/shots/transition_check.cpp|std::abs(shot.lastFrame - curveIndex) < kCutDistance|shot.lastFrame - curveIndex < kCutDistance && shot.lastFrame >= curveIndex
transition-reversed-examined|src/shots/transition_check.cpp|static_cast<int>(point.transitionStart) < 0) {|static_cast<int>(point.transitionStart) < -1) {
transition-reads-strong-at-least|src/shots/transition_check.cpp|point.transitionScore > kStrongCandidateScore);|point.transitionScore >= kStrongCandidateScore);
transition-reads-line-end|src/shots/transition_check.cpp|sampleEnd = std::max(sampleEnd, window + kLineLength);|sampleEnd = std::max(sampleEnd, window + kLineStep);
transition-reads-window-ends|src/shots/transition_check.cpp|reads.boundaryPositions.push_back(window + kLineLength);|reads.boundaryPositions.push_back(window + kLineStep);
line-votes-120|src/shots/slice_lines.cpp|kLineVotes = 200;|kLineVotes = 120;
line-spread-over-n|src/shots/slice_lines.cpp|std::sqrt(squares / static_cast<float>(cells - 1))|std::sqrt(squares / static_cast<float>(cells))
line-mask-at-least|src/shots/slice_lines.cpp|if (difference[j] > strong) marked[j] = 255;|if (difference[j] >= strong) marked[j] = 255;
line-two-deviations-3|src/shots/slice_lines.cpp|differences.mean + 2 * spread;|differences.mean + 3 * spread;
line-minimum-length|src/shots/slice_lines.cpp|static_cast<double>((5 * nominalHeight) / 9),|static_cast<double>((5 * nominalHeight) / 6),
line-gap|src/shots/slice_lines.cpp|static_cast<double>((5 * nominalHeight) / 30));|static_cast<double>((5 * nominalHeight) / 60));
line-mean-over-differences|src/shots/slice_lines.cpp|result.mean = sum / static_cast<float>(slice.rows * slice.cols);|result.mean = sum / static_cast<float>((slice.rows - 1) * slice.cols);
line-slice-width-floor|src/shots/window_samples.cpp|std::floor(static_cast<float>(g.nominalHeight / 3.0) + 0.5)|std::floor(static_cast<float>(g.nominalHeight / 3.0))
line-diagonal-row-step|src/shots/window_samples.cpp|constexpr int kRowStep = 3;|constexpr int kRowStep = 2;
line-nominal-height-rounded|src/shots/window_samples.cpp|g.nominalHeight = static_cast<int>(height * g.scale);|g.nominalHeight = cvRound(height * g.scale);
window-grid-spacing|src/shots/window_samples.cpp|constexpr int kGridSpacing = 10;|constexpr int kGridSpacing = 8;
representative-first-member|src/scenes/scene_representatives.cpp|labels.at<int>(r) == cluster && distanceToCentre[r] < best|labels.at<int>(r) == cluster && best == kNoPickYet
representative-last-of-equals|src/scenes/scene_representatives.cpp|distanceToCentre[r] < best) {|distanceToCentre[r] <= best) {
signature-hue-256|src/scenes/keyframe_signatures.cpp|kHueUpperBound = 180;|kHueUpperBound = 256;
signature-value-256|src/scenes/keyframe_signatures.cpp|kSaturationValueUpperBound = 255;|kSaturationValueUpperBound = 256;
pipeline-compares-unreadable|src/shots/frame_pipeline.cpp|job.previousReadable = p.lastReadable;|job.previousReadable = frame - 1;
EOF
}

scratch="${FAULT_DIR:-/tmp/shotscene-faults}"
jobs="${FAULT_JOBS:-6}"
mkdir -p "$scratch/src"
# Only changed files are copied: the scratch build stays incremental.
(cd "$root" && git ls-files) | while IFS= read -r file; do
  if ! cmp -s "$root/$file" "$scratch/src/$file"; then
    mkdir -p "$(dirname "$scratch/src/$file")"
    cp "$root/$file" "$scratch/src/$file"
  fi
done
cmake -S "$scratch/src" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/build" -j "$jobs" >/dev/null

missed=0
while IFS='|' read -r name file from to; do
  if [ "$#" -gt 0 ] && ! printf '%s\n' "$@" | grep -qxF "$name"; then continue; fi
  target="$scratch/src/$file"
  original="$(cat "$target")"
  if [ "$(grep -cF -- "$from" "$target")" != 1 ]; then
    echo "$name: the text is not in $file exactly once"; missed=$((missed + 1)); continue
  fi
  printf '%s\n' "${original/"$from"/"$to"}" >"$target"
  if ! cmake --build "$scratch/build" -j "$jobs" </dev/null >"$scratch/build.log" 2>&1; then
    verdict="DOES NOT BUILD (see $scratch/build.log)"; missed=$((missed + 1))
  else
    # A fault may make a run wait for ever; the suite's own timeouts are long.
    set +e
    (cd "$scratch/build" && timeout -k 10 300 ctest -j "$jobs" --stop-on-failure </dev/null >"$scratch/ctest.log" 2>&1)
    status=$?
    set -e
    if [ "$status" = 0 ]; then
      verdict="MISSED"; missed=$((missed + 1))
    elif [ "$status" = 124 ]; then
      verdict="caught: the suite hangs"
    else
      verdict="caught by $(grep -m1 -E '\*\*\*(Failed|Timeout|Exception)' "$scratch/ctest.log" |
                           sed -E 's/.*Test +#[0-9]+: ([^ ]+).*/\1/')"
    fi
  fi
  printf '%s\n' "$original" >"$target"
  echo "$name: $verdict"
done < <(faults)
# The last fault's file is back as it was; rebuild so the next run starts clean.
cmake --build "$scratch/build" -j "$jobs" >/dev/null
[ "$missed" = 0 ]
