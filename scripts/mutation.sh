#!/usr/bin/env bash
# Two kinds of damage the suite must notice.
#   scripts/mutation.sh [count]            damaged copies of a video (default 200): the
#                                          binary ends by itself with 0 or -1, never a signal
#   scripts/mutation.sh --faults [name...] one-line faults put into a scratch copy of the
#                                          sources, one at a time: some test must fail under
#                                          each (all faults below, or only those named)
# The scratch copies live in $FAULT_DIR (default /tmp/shotscene-faults), one
# per parallel worker ($FAULT_COPIES, default 2, each building and testing
# with $FAULT_JOBS jobs, default 6); they are kept between runs, so that each
# fault rebuilds only what it touches. The summary counts the faults of each
# part (the first word of a fault's name).
set -euo pipefail
shopt -u patsub_replacement 2>/dev/null || true
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != "--faults" ]; then
  "$root/scripts/setup.sh" --tests
  "$root/scripts/build.sh"
  SHOTSCENE_MUTATIONS="${1:-200}" "$root/build/tests/mutation_test"
  exit 0
fi
shift

# One fault per line: name | file | text as it stands (once in the file) | text with the fault
# (no '|' inside the texts).
# Left out because no input can tell them apart: < against <= where a 32-bit
# score meets a double threshold that no float equals (0.3, 0.15, 0.05): the
# candidate score, the monotonic share, the ends' likeness, the shot list's 0.3.
# Also left out: the number of clustering attempts for representatives, which
# shows only where OpenCV's random start gives another clustering.
faults() {
  cat <<'EOF'
transition-boundary-0.2|src/shots/transition_decision.h|kBoundarySimilarity = 0.05;|kBoundarySimilarity = 0.2;
transition-monotonic-0.3|src/shots/transition_decision.h|kMonotonicShare = 0.15;|kMonotonicShare = 0.3;
transition-extra-piece|src/shots/transition_decision.cpp|const int pieces = (length - kMonotonicLength) / kMonotonicStep;|const int pieces = (length - kMonotonicLength) / kMonotonicStep + 1;
transition-short-11|src/shots/transition_decision.cpp|kShortWindow = 12;|kShortWindow = 11;
transition-short-strict|src/shots/transition_decision.cpp|if (length <= kShortWindow)|if (length < kShortWindow)
transition-monotonic-step-1|src/shots/transition_decision.cpp|kMonotonicStep = 2;|kMonotonicStep = 1;
transition-monotonic-length-12|src/shots/transition_decision.cpp|kMonotonicLength = 10;|kMonotonicLength = 12;
transition-line-step-5|src/shots/transition_decision.cpp|kLineStep = 10;|kLineStep = 5;
transition-line-length-10|src/shots/transition_decision.cpp|kLineLength = 20;|kLineLength = 10;
transition-line-windows-to-end|src/shots/transition_decision.cpp|for (int window = first; window < last; window += kLineStep)|for (int window = first; window <= last; window += kLineStep)
transition-last-line-window-wins|src/shots/transition_decision.cpp|w < windows.size() && !wipe; ++w|w < windows.size(); ++w
transition-strong-at-least|src/shots/transition_decision.cpp|return point.transitionScore > kStrongCandidateScore;|return point.transitionScore >= kStrongCandidateScore;
transition-strong-0.4|src/shots/transition_decision.h|kStrongCandidateScore = 0.5;|kStrongCandidateScore = 0.4;
transition-cut-distance-at-most|src/shots/transition_admission.cpp|std::abs(shot.lastFrame - curveIndex) < kCutDistance|std::abs(shot.lastFrame - curveIndex) <= kCutDistance
transition-cut-distance-after-only|src/shots/transition_admission.cpp|std::abs(shot.lastFrame - curveIndex) < kCutDistance|shot.lastFrame - curveIndex < kCutDistance && shot.lastFrame >= curveIndex
transition-reversed-examined|src/shots/transition_admission.cpp|static_cast<int>(point.transitionStart) < 0) {|static_cast<int>(point.transitionStart) < -1000) {
transition-empty-window-left-alone|src/shots/transition_admission.cpp|static_cast<int>(point.transitionStart) < 0) {|static_cast<int>(point.transitionStart) <= 0) {
transition-reads-not-strong|src/shots/transition_reads.cpp|static_cast<int>(point.transitionEnd), isStrongCandidate(point));|static_cast<int>(point.transitionEnd), false);
transition-reads-line-end|src/shots/transition_reads.cpp|sampleEnd = std::max(sampleEnd, window.end);|sampleEnd = std::max(sampleEnd, window.first + 10);
transition-reads-window-ends|src/shots/transition_reads.cpp|reads.boundaryPositions.push_back(window.end);|reads.boundaryPositions.push_back(window.first + 10);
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
window-grid-count-floor|src/shots/window_samples.cpp|return (pixels + kGridSpacing - 1) / kGridSpacing;|return pixels / kGridSpacing;
representative-first-member|src/scenes/scene_representatives.cpp|labels.at<int>(r) == cluster && distanceToCentre[r] < best|labels.at<int>(r) == cluster && best == kNoPickYet
representative-last-of-equals|src/scenes/scene_representatives.cpp|distanceToCentre[r] < best) {|distanceToCentre[r] <= best) {
signature-hue-256|src/scenes/keyframe_signatures.cpp|kHueUpperBound = 180;|kHueUpperBound = 256;
signature-keyframe-columns|src/scenes/keyframe_signatures.cpp|for (const float number : {row.keyframe1, row.keyframe2, row.keyframe3}) {|for (const float number : {row.lastFrame, row.keyframe1, row.keyframe2}) {
signature-value-256|src/scenes/keyframe_signatures.cpp|kSaturationValueUpperBound = 255;|kSaturationValueUpperBound = 256;
pair-drop-0.05|src/shots/pair_scores.cpp|kLookBackDrop = 0.03;|kLookBackDrop = 0.05;
pair-flash-return-0.2|src/shots/pair_scores.cpp|kFlashReturn = 0.05;|kFlashReturn = 0.2;
pair-match-ratio|src/shots/frame_similarity.h|kMatchRatio = 0.8f;|kMatchRatio = 0.7f;
pair-analysis-width|src/shots/frame_similarity.cpp|kAnalysisWidthLimit = 600;|kAnalysisWidthLimit = 640;
cut-drop-0.05|src/shots/abrupt_cuts.h|kDropSimilarity = 0.03;|kDropSimilarity = 0.05;
cut-stretch-0.1|src/shots/abrupt_cuts.cpp|kDissimilarStretch = 0.05;|kDissimilarStretch = 0.1;
cut-stretch-3-pairs|src/shots/abrupt_cuts.cpp|kStretchPairs = 4;|kStretchPairs = 3;
cut-first-stretch-pair|src/shots/abrupt_cuts.cpp|kFirstStretchCheckedPair = 7;|kFirstStretchCheckedPair = 4;
cut-flash-reach|src/shots/abrupt_cuts.cpp|frame >= p && frame <= p + 2;|frame >= p && frame <= p + 1;
cut-half-second|src/shots/abrupt_cuts.cpp|static_cast<int>(frameRate) / 2;|static_cast<int>(frameRate) / 3;
cut-scan-end|src/shots/abrupt_cuts.cpp|while (i < frameCount - 4) {|while (i < frameCount - 5) {
curve-half-window-6|src/shots/similarity_curve.cpp|kHalfWindow = 5;|kHalfWindow = 6;
curve-divide-10|src/shots/similarity_curve.cpp|curve[i].smoothedSimilarity = sum / 11;|curve[i].smoothedSimilarity = sum / 10;
curve-strong-0.2|src/shots/similarity_curve.cpp|kStrongMinimum = 0.15;|kStrongMinimum = 0.2;
curve-grouped-0.1|src/shots/similarity_curve.cpp|kGroupedMinimum = 0.05;|kGroupedMinimum = 0.1;
curve-reach-12|src/shots/similarity_curve.h|constexpr int kGroupReach = 13;|constexpr int kGroupReach = 12;
curve-centre-floor|src/shots/similarity_curve.cpp|std::ceil((group.lowest + group.highest) * 0.5)|std::floor((group.lowest + group.highest) * 0.5)
curve-minimum-slope|src/shots/similarity_curve.cpp|curve[i].slope < 0 && curve[i + 1].slope > 0|curve[i].slope < 0 && curve[i + 1].slope >= 0
curve-left-bound|src/shots/similarity_curve.cpp|if (curve[j].slope >= 0) {|if (curve[j].slope > 0) {
curve-scan-end|src/shots/similarity_curve.cpp|while (i < frameCount - 14) {|while (i < frameCount - 13) {
list-cut-distance-11|src/shots/shot_list.cpp|kMinimumCutDistance = 12;|kMinimumCutDistance = 11;
list-near-cut-inclusive|src/shots/shot_list.cpp|cut < end + (kMinimumCutDistance + 1);|cut <= end + (kMinimumCutDistance + 1);
list-cut-at-later-frame|src/shots/shot_list.cpp|return curveIndex + 1;|return curveIndex + 2;
list-quarter-rounded|src/shots/shot_list.cpp|(shot.lastFrame - shot.firstFrame) / 4;|(shot.lastFrame - shot.firstFrame + 2) / 4;
window-steady-0.75|src/shots/transition_window.cpp|kSteadyShare = 0.7;|kSteadyShare = 0.75;
window-steady-over-steps|src/shots/transition_window.cpp|static_cast<float>(std::max(rises, falls)) / static_cast<float>(windowFrames);|static_cast<float>(std::max(rises, falls)) / static_cast<float>(windowFrames - 1);
window-steady-at-least|src/shots/transition_window.cpp|return steadiness > kSteadyShare;|return steadiness >= kSteadyShare;
link-far-apart|src/scenes/link_trials.h|kFarApartFrames = 4300;|kFarApartFrames = 4000;
link-far-apart-strict|src/scenes/shot_linking.cpp|framesBetween(rows[i], rows[k]) >= kFarApartFrames|framesBetween(rows[i], rows[k]) > kFarApartFrames
link-gap-inclusive|src/scenes/shot_linking.cpp|framesBetween(rows[earlier], rows[later]) > maxFrameGap) {|framesBetween(rows[earlier], rows[later]) >= maxFrameGap) {
link-threshold-inclusive|src/scenes/shot_linking.cpp|if (static_cast<double>(distance) < linkThreshold) {|if (static_cast<double>(distance) <= linkThreshold) {
link-shortest-gap|src/scenes/link_trials.cpp|kShortestMaxFrameGap = 700;|kShortestMaxFrameGap = 600;
link-highest-threshold|src/scenes/link_trials.cpp|kHighestLinkThreshold = 0.75;|kHighestLinkThreshold = 0.8;
link-distance-largest|src/scenes/link_trials.cpp|if (distance > root) distance = root;|if (distance < root) distance = root;
votes-threshold-inclusive|src/scenes/shot_link_votes.cpp|return static_cast<double>(distance) < linkThreshold;|return static_cast<double>(distance) <= linkThreshold;
votes-gap-inclusive|src/scenes/shot_link_votes.cpp|if (framesBetween(rows[c], rows[c + 1 + middle]) > maxFrameGap) {|if (framesBetween(rows[c], rows[c + 1 + middle]) >= maxFrameGap) {
border-votes-2000|src/scenes/scene_borders.cpp|kBorderVotes = 1900;|kBorderVotes = 2000;
border-strong-3000|src/scenes/scene_borders.cpp|kStrongBorderVotes = 2900;|kStrongBorderVotes = 3000;
border-votes-inclusive|src/scenes/scene_borders.cpp|const bool startsOften = v[k] > kBorderVotes;|const bool startsOften = v[k] >= kBorderVotes;
border-doubtful-inclusive|src/scenes/scene_borders.cpp|clearOfDoubtfulStart = v[k - 1] < kBorderVotes|clearOfDoubtfulStart = v[k - 1] <= kBorderVotes
border-first-shot|src/scenes/scene_borders.cpp|for (int k = 2; k <= shotCount - 2; ++k) {|for (int k = 1; k <= shotCount - 2; ++k) {
border-last-shot|src/scenes/scene_borders.cpp|for (int k = 2; k <= shotCount - 2; ++k) {|for (int k = 2; k <= shotCount - 3; ++k) {
votes-time-order-dispatch|src/scenes/shot_link_votes.cpp|if (!firstFramesInTimeOrder(rows, n)) {|if (!firstFramesInTimeOrder(rows, n) && n < 0) {
scene-image-next-frame|src/output/scene_keyframes.cpp|fileNamesAt[image.framePosition].push_back|fileNamesAt[image.framePosition + 1].push_back
shot-image-keyframe-itself|src/output/shot_keyframes.cpp|fileNamesAt[keyframes[d - 1] - 1].push_back|fileNamesAt[keyframes[d - 1]].push_back
pipeline-zero-pair-after-gap|src/shots/frame_loop.cpp|FrameJob job{frame, lastReadable, DecodedPicture{}};|FrameJob job{frame, lastReadable == frame - 1 ? lastReadable : -1, DecodedPicture{}};
pipeline-compares-unreadable|src/shots/frame_loop.cpp|FrameJob job{frame, lastReadable, DecodedPicture{}};|FrameJob job{frame, frame - 1, DecodedPicture{}};
pipeline-samples-kept-as-ends|src/shots/frame_pipeline.cpp|{&samples, &checkReads.samples}|{&samples, &checkReads.boundaries}
plan-keyframe-colours-before|src/shots/keyframe_plan.cpp|colours.ask(sceneKeyframePosition(keyframe));|colours.ask(keyframe - 1);
results-naming-placed-first|src/output/result_set.cpp|if (naming != kNoFolder) order.push_back(naming);|if (naming != kNoFolder) order.insert(order.begin(), naming);
results-link-followed|src/output/result_set.cpp|if (S_ISLNK(status.st_mode)) return setProblem(set, path, "a symbolic link, not followed");|if (S_ISLNK(status.st_mode)) return true;
results-earlier-naming-kept|src/output/result_set.cpp|if (unlinkat(set.folders[result.folder].fd, nameOf(result.path).c_str(), 0) != 0 && errno != ENOENT) {|if (false) {
scene-rows-before-merge|src/app/run_control.cpp|shotRowsAsRead(tableRows)|shotRowsAsRead(shots.shots)
images-unread-frames-ignored|src/app/run_control.cpp|readable[position] != 0) return true;|readable[position] != 0) return false;
EOF
}

base="${FAULT_DIR:-/tmp/shotscene-faults}"
copies="${FAULT_COPIES:-2}"
jobs="${FAULT_JOBS:-6}"
mkdir -p "$base"

chosen="$base/chosen"
faults | while IFS='|' read -r name rest; do
  if [ "$#" -gt 0 ] && ! printf '%s\n' "$@" | grep -qxF "$name"; then continue; fi
  printf '%s|%s\n' "$name" "$rest"
done >"$chosen"

# The test programs of a part (the first word of a fault's name), tried first:
# each runs all its cases in one process, and only what they link is built.
# Only a fault they miss is built whole and meets the whole suite.
first_tests() {
  case "$1" in
    transition) echo transition_check_test transition_window_test gradual_transitions_test ;;
    line | window) echo slice_lines_test transition_window_test ;;
    representative | scene) echo scene_records_test scene_end_to_end_test keyframe_images_test ;;
    signature) echo scene_signatures_test ;;
    pair) echo frame_similarity_test chunk_analysis_test ;;
    cut) echo abrupt_cuts_test ;;
    curve) echo similarity_curve_test ;;
    list) echo shot_list_test ;;
    link | votes) echo scene_linking_test scene_random_test ;;
    border) echo scene_borders_test ;;
    shot | images) echo keyframe_images_test ;;
    pipeline | plan) echo frame_pipeline_test chunk_analysis_test ;;
    results) echo result_set_test fault_matrix_test ;;
    source | open) echo frame_source_test frame_count_test ;;
    store) echo check_frames_test frame_pipeline_test ;;
    table) echo shot_table_test scene_table_test ;;
    timeline) echo subtitle_timeline_test ;;
    report) echo report_test ;;
    export) echo export_test ;;
    batch) echo batch_test ;;
    kernel) echo colour_counts_test two_nearest_matches_test ;;
  esac
}

# One scratch copy: brought up to the sources, built, then each of its faults
# put in, built, tested and taken out again. Prints one verdict line a fault.
run_copy() {
  local copy="$1" scratch="$base/copy-$1" index=0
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
  while IFS='|' read -r name file from to; do
    index=$((index + 1))
    if [ $(((index - 1) % copies)) != "$copy" ]; then continue; fi
    local target="$scratch/src/$file" original verdict="" status program
    if [ ! -f "$target" ] || [ "$(grep -cF -- "$from" "$target")" != 1 ]; then
      echo "$name: NOT APPLIED: the text is not in $file exactly once"; continue
    fi
    original="$(cat "$target")"
    printf '%s\n' "${original/"$from"/"$to"}" >"$target"
    local programs
    read -r -a programs <<<"$(first_tests "${name%%-*}")"
    if [ "${#programs[@]}" -gt 0 ] &&
       cmake --build "$scratch/build" -j "$jobs" --target "${programs[@]}" shotscene shotscene-report \
         shotscene-export hooked_run </dev/null >"$scratch/build.log" 2>&1; then
      for program in "${programs[@]}"; do
        set +e
        (cd "$scratch/build/tests" && timeout -k 10 300 "./$program" </dev/null >"$scratch/first.log" 2>&1)
        status=$?
        set -e
        if [ "$status" != 0 ]; then
          verdict="caught by $program: $(grep -m1 -E '^\[  FAILED  \] ' "$scratch/first.log" |
                                          sed -E 's/^\[  FAILED  \] ([^ ,]+).*/\1/')"
          [ "$status" = 124 ] && verdict="caught by $program: it hangs"
          break
        fi
      done
    fi
    if [ -n "$verdict" ]; then
      :
    elif ! cmake --build "$scratch/build" -j "$jobs" </dev/null >"$scratch/build.log" 2>&1; then
      verdict="DOES NOT BUILD (see $scratch/build.log)"
    else
      # Every test has a timeout of seconds: a fault that makes a stage wait
      # for ever fails its test; the outer limit only guards the script.
      set +e
      (cd "$scratch/build" && timeout -k 10 900 ctest -j "$jobs" --stop-on-failure </dev/null >"$scratch/ctest.log" 2>&1)
      status=$?
      set -e
      if [ "$status" = 0 ]; then
        verdict="MISSED"
      elif [ "$status" = 124 ]; then
        verdict="caught: the suite hangs"
      else
        verdict="caught by $(grep -m1 -E '\*\*\*(Failed|Timeout|Exception)' "$scratch/ctest.log" |
                             sed -E 's/.*Test +#[0-9]+: ([^ ]+) .*(\*\*\*[A-Za-z]+).*/\1 (\2)/')"
      fi
    fi
    printf '%s\n' "$original" >"$target"
    echo "$name: $verdict"
  done <"$chosen"
  # The last fault's file is back as it was; rebuild so the next run starts clean.
  cmake --build "$scratch/build" -j "$jobs" >/dev/null
}

verdicts="$base/verdicts"
: >"$verdicts"
started=$(date +%s)
for ((copy = 0; copy < copies; copy++)); do
  run_copy "$copy" | tee -a "$verdicts" &
done
wait

# Counts per part; a fault not caught is a test missing (or a fault to name
# above as one no input can show).
awk -F': ' '{
  split($1, words, "-"); part = words[1]; total[part]++
  if ($2 ~ /^caught/) caught[part]++; else { missed[part]++; bad = bad "  " $0 "\n" }
} END {
  for (part in total) printf "%-12s %3d faults, %3d caught\n", part, total[part], caught[part]
  if (bad != "") printf "not caught:\n%s", bad
}' "$verdicts" | sort
echo "$(wc -l <"$verdicts") faults in $(($(date +%s) - started)) s"
[ "$(wc -l <"$verdicts")" = "$(wc -l <"$chosen")" ] && ! grep -qv ': caught' "$verdicts"
