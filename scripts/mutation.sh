#!/usr/bin/env bash
# Two kinds of damage the suite must notice.
#   scripts/mutation.sh [count]            damaged copies of a video (default 200): the
#                                          binary ends by itself with 0 or -1, never a signal
#   scripts/mutation.sh --faults [name...] one-line faults put into a scratch copy of the
#                                          sources, one at a time: some test must fail under
#                                          each (all faults below, or only those named)
#   scripts/mutation.sh --check            only that every fault's text stands once in its
#                                          file, as the faults are written today
# The scratch copies live in $FAULT_DIR (default /tmp/shotscene-faults), one
# per parallel worker ($FAULT_COPIES, default 2, each building and testing
# with $FAULT_JOBS jobs, default 6); they are kept between runs, so that each
# fault rebuilds only what it touches. The summary counts the faults of each
# part (the first word of a fault's name): caught, or named as one no input
# can show (the list named() below, each with its reason). The first test
# programs each fault meets are its part's; only a fault they miss meets the
# whole suite, where a test that ran out of time must fail again alone.
set -euo pipefail
shopt -u patsub_replacement 2>/dev/null || true
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != "--faults" ] && [ "${1:-}" != "--check" ]; then
  "$root/scripts/setup.sh" --tests
  "$root/scripts/build.sh"
  SHOTSCENE_MUTATIONS="${1:-200}" "$root/build/tests/mutation_test"
  exit 0
fi
mode="$1"
shift

# One fault per line: name | file | text as it stands (once in the file) | text with the fault
# (a '|' inside a text is written '\|').
# Left out because no input can tell them apart: < against <= where a 32-bit
# score meets a double threshold that no float equals (0.3, 0.15, 0.05): the
# candidate score, the monotonic share, the ends' likeness, the shot list's 0.3,
# the window's steady share (0.7).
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
line-nominal-height-rounded|src/shots/window_samples.cpp|g.nominalHeight = static_cast<int>(height * scale);|g.nominalHeight = cvRound(height * scale);
window-grid-spacing|src/shots/window_samples.cpp|constexpr int kGridSpacing = 10;|constexpr int kGridSpacing = 8;
window-grid-count-floor|src/shots/window_samples.cpp|return (pixels + kGridSpacing - 1) / kGridSpacing;|return pixels / kGridSpacing;
representative-first-member|src/scenes/scene_representatives.cpp|labels.at<int>(r) == cluster && distanceToCentre[r] < best|labels.at<int>(r) == cluster && best == kNoPickYet
representative-last-of-equals|src/scenes/scene_representatives.cpp|distanceToCentre[r] < best) {|distanceToCentre[r] <= best) {
signature-hue-256|src/scenes/keyframe_signatures.cpp|kHueUpperBound = 180;|kHueUpperBound = 256;
signature-keyframe-columns|src/scenes/keyframe_signatures.cpp|for (const float number : {row.keyframe1, row.keyframe2, row.keyframe3}) {|for (const float number : {row.lastFrame, row.keyframe1, row.keyframe2}) {
signature-value-256|src/scenes/keyframe_signatures.cpp|kSaturationValueUpperBound = 255;|kSaturationValueUpperBound = 256;
pair-drop-0.05|src/shots/flash_look_back.cpp|kLookBackDrop = 0.03;|kLookBackDrop = 0.05;
pair-flash-return-0.2|src/shots/flash_look_back.cpp|kFlashReturn = 0.05;|kFlashReturn = 0.2;
pair-match-ratio|src/shots/frame_similarity.h|kMatchRatio = 0.8f;|kMatchRatio = 0.7f;
pair-analysis-width|src/shots/frame_similarity.cpp|kAnalysisWidthLimit = 600;|kAnalysisWidthLimit = 640;
cut-drop-0.05|src/shots/abrupt_cuts.h|kDropSimilarity = 0.03;|kDropSimilarity = 0.05;
cut-stretch-0.1|src/shots/abrupt_cuts.h|kDissimilarStretch = 0.05;|kDissimilarStretch = 0.1;
cut-stretch-3-pairs|src/shots/abrupt_cuts.h|kStretchPairs = 4;|kStretchPairs = 3;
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
list-cut-distance-11|src/shots/shot_list.h|kMinimumCutDistance = 12;|kMinimumCutDistance = 11;
list-near-cut-inclusive|src/shots/shot_list.cpp|cut < end + (kMinimumCutDistance + 1);|cut <= end + (kMinimumCutDistance + 1);
list-cut-at-later-frame|src/shots/shot_list.cpp|return curveIndex + 1;|return curveIndex + 2;
list-quarter-rounded|src/shots/shot_list.cpp|(shot.lastFrame - shot.firstFrame) / 4;|(shot.lastFrame - shot.firstFrame + 2) / 4;
window-steady-0.75|src/shots/transition_window.cpp|kSteadyShare = 0.7;|kSteadyShare = 0.75;
window-steady-over-steps|src/shots/transition_window.cpp|static_cast<float>(std::max(rises, falls)) / static_cast<float>(windowFrames);|static_cast<float>(std::max(rises, falls)) / static_cast<float>(windowFrames - 1);
link-far-apart|src/scenes/link_trials.h|kFarApartFrames = 4300;|kFarApartFrames = 4000;
link-far-apart-strict|src/scenes/shot_linking.cpp|framesBetween(rows[i], rows[k]) >= kFarApartFrames|framesBetween(rows[i], rows[k]) > kFarApartFrames
link-gap-inclusive|src/scenes/shot_linking.cpp|framesBetween(rows[earlier], rows[later]) > maxFrameGap) {|framesBetween(rows[earlier], rows[later]) >= maxFrameGap) {
link-threshold-inclusive|src/scenes/shot_linking.cpp|if (static_cast<double>(distance) < linkThreshold) {|if (static_cast<double>(distance) <= linkThreshold) {
link-shortest-gap|src/scenes/link_trials.cpp|kShortestMaxFrameGap = 700;|kShortestMaxFrameGap = 600;
link-highest-threshold|src/scenes/link_trials.cpp|kHighestLinkThreshold = 0.75;|kHighestLinkThreshold = 0.8;
link-distance-largest|src/scenes/link_trials.cpp|if (distance > root) distance = root;|if (distance < root) distance = root;
votes-threshold-inclusive|src/scenes/shot_link_votes.cpp|return static_cast<double>(distance) < linkThreshold;|return static_cast<double>(distance) <= linkThreshold;
votes-gap-inclusive|src/scenes/shot_link_votes.cpp|if (framesBetween(rows[c], rows[c + 1 + middle]) > maxFrameGap) {|if (framesBetween(rows[c], rows[c + 1 + middle]) >= maxFrameGap) {
border-votes-2000|src/scenes/scene_borders.h|kBorderVotes = 1900;|kBorderVotes = 2000;
border-strong-3000|src/scenes/scene_borders.h|kStrongBorderVotes = 2900;|kStrongBorderVotes = 3000;
border-votes-inclusive|src/scenes/scene_borders.cpp|if (!(v[k] > kBorderVotes)) return BorderDecision::linkedTooOften;|if (!(v[k] >= kBorderVotes)) return BorderDecision::linkedTooOften;
border-doubtful-inclusive|src/scenes/scene_borders.cpp|if (!(v[k - 1] < kBorderVotes \|\| v[k] > kStrongBorderVotes))|if (!(v[k - 1] <= kBorderVotes \|\| v[k] > kStrongBorderVotes))
border-first-shot|src/scenes/scene_borders.cpp|for (int k = 2; k <= shotCount - 2; ++k) {|for (int k = 1; k <= shotCount - 2; ++k) {
border-last-shot|src/scenes/scene_borders.cpp|for (int k = 2; k <= shotCount - 2; ++k) {|for (int k = 2; k <= shotCount - 3; ++k) {
votes-time-order-dispatch|src/scenes/shot_link_votes.cpp|if (!firstFramesInTimeOrder(rows, n)) {|if (!firstFramesInTimeOrder(rows, n) && n < 0) {
scene-image-next-frame|src/output/scene_keyframes.cpp|fileNamesAt[image.framePosition].push_back|fileNamesAt[image.framePosition + 1].push_back
shot-image-keyframe-itself|src/output/shot_keyframes.h|inline int shotKeyframePosition(int keyframeNumber) { return keyframeNumber - 1; }|inline int shotKeyframePosition(int keyframeNumber) { return keyframeNumber; }
pipeline-zero-pair-after-gap|src/shots/frame_loop.cpp|FrameJob job{frame, lastReadable, DecodedPicture{}};|FrameJob job{frame, lastReadable == frame - 1 ? lastReadable : -1, DecodedPicture{}};
pipeline-compares-unreadable|src/shots/frame_loop.cpp|FrameJob job{frame, lastReadable, DecodedPicture{}};|FrameJob job{frame, frame - 1, DecodedPicture{}};
pipeline-samples-kept-as-ends|src/shots/frame_pipeline.cpp|{&samples, &checkReads.samples}|{&samples, &checkReads.boundaries}
plan-keyframe-colours-before|src/shots/keyframe_plan.cpp|colours.ask(sceneKeyframePosition(keyframe));|colours.ask(keyframe - 1);
results-naming-placed-first|src/output/result_set.cpp|if (naming != kNoFolder) order.push_back(naming);|if (naming != kNoFolder) order.insert(order.begin(), naming);
results-link-followed|src/output/result_set.cpp|if (S_ISLNK(status.st_mode)) return "a symbolic link, not followed";|if (S_ISLNK(status.st_mode)) return "";
results-earlier-naming-kept|src/output/result_set.cpp|if (unlinkat(folders_[result.folder].fd, nameOf(result.path).c_str(), 0) != 0 && errno != ENOENT) {|if (false) {
scene-rows-before-merge|src/app/run_control.cpp|shotRowsAsRead(found.tableRows)|shotRowsAsRead(found.shots)
images-unread-frames-ignored|src/video/analysed_video.cpp|video.readableFrames[static_cast<std::size_t>(position)] != 0;|video.readableFrames[static_cast<std::size_t>(position)] != 0 && false;
source-switch-skips-one-more|src/video/reader_switch.cpp|for (int64_t r = 0; r < readsDone; ++r) readerRead(reads.reader, skipped);|for (int64_t r = 0; r <= readsDone; ++r) readerRead(reads.reader, skipped);
source-switch-skips-none|src/video/reader_switch.cpp|for (int64_t r = 0; r < readsDone; ++r) readerRead(reads.reader, skipped);|for (int64_t r = 0; r < 0; ++r) readerRead(reads.reader, skipped);
source-claimed-size-read|src/video/reader_switch.cpp|if (shape.width > shape.codedWidth \|\| shape.height > shape.codedHeight) return ReadOutcome::failed;|if (false) return ReadOutcome::failed;
source-failed-read-limit-3|src/video/unreadable_slots.cpp|kFailedReadsBeforeEnd = 100;|kFailedReadsBeforeEnd = 3;
source-failed-read-limit-none|src/video/unreadable_slots.cpp|outcome == ReadOutcome::failed && failed < kFailedReadsBeforeEnd; ++failed|outcome == ReadOutcome::failed; ++failed
source-unreadable-one-more|src/video/unreadable_slots.cpp|slots.unreadableAhead = failed - 1;|slots.unreadableAhead = failed;
source-shape-change-kept-direct|src/video/reader_switch.cpp|if (!sameShape(shape, d.shape) \|\| !shapeProven(d.shape, *d.frame, d.codec->codec_id)) {|if (!shapeProven(d.shape, *d.frame, d.codec->codec_id)) {
source-allow-list-mjpeg-422|src/video/proven_formats.cpp|{AV_CODEC_ID_FFV1, AV_PIX_FMT_BGR0},        {AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P},|{AV_CODEC_ID_FFV1, AV_PIX_FMT_BGR0}, {AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P}, {AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ422P}, {AV_CODEC_ID_FFV1, AV_PIX_FMT_YUV444P},
source-allow-list-any-range|src/video/proven_formats.cpp|((jpeg \|\| rgb) && p.color_range == AVCOL_RANGE_JPEG);|p.color_range == AVCOL_RANGE_JPEG;
source-allow-list-any-space|src/video/proven_formats.cpp|const bool spaceKnown = p.color_space == AVCOL_SPC_UNSPECIFIED \|\| p.color_space == AVCOL_SPC_BT709 \|\||const bool spaceKnown = true \|\|
source-attached-picture-direct|src/video/proven_formats.cpp|(stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;|(stream.disposition & AV_DISPOSITION_ATTACHED_PIC) >= 0;
source-turn-unproven-direct|src/video/proven_formats.cpp|if (!quarterTurn \|\| m[2] != 0 \|\| m[5] != 0 \|\| m[6] != 0 \|\| m[7] != 0 \|\| m[8] != 1 << 30) {|if (false) {
source-direct-one-frame-short|src/video/direct_decode.cpp|if (d.streamFrames > 0 && d.framesRead > d.streamFrames) return ReadOutcome::ended;|if (d.streamFrames > 0 && d.framesRead >= d.streamFrames) return ReadOutcome::ended;
source-direct-drain-lost|src/video/direct_decode.cpp|    if (status == AVERROR_EOF) {|    if (status == AVERROR_EOF) { return ReadOutcome::ended;
open-concat-accepted|src/video/media_open.cpp|kRefusedDemuxers[] = {"concat", "hls",|kRefusedDemuxers[] = {"hls",
open-hls-accepted|src/video/media_open.cpp|kRefusedDemuxers[] = {"concat", "hls",|kRefusedDemuxers[] = {"concat",
open-image-series|src/video/media_open.cpp|std::string imagePattern = "none";|std::string imagePattern = "sequence";
open-buffer-unbounded|src/video/media_open.h|kLargestMediaBuffer = std::size_t{256} << 20;|kLargestMediaBuffer = std::size_t{1} << 40;
open-address-names-accepted|src/video/media_open.cpp|std::string localFileName(const std::string& path) { return "file:" + path; }|std::string localFileName(const std::string& path) { return path; }
open-special-files-accepted|src/video/media_open.cpp|if (!fs::is_regular_file(status)) return "not a regular file";|if (fs::is_directory(status)) return "not a regular file";
store-float-factor-always-alike|src/shots/frame_store.cpp|if (width <= 0 \|\| height <= 0 \|\| static_cast<float>(scale) == scale) return true;|return true;
store-float-factor-guard-removed|src/shots/check_frames.cpp|if (store.pairFeaturesServeBoundaries && kept != store.features.end()) {|if (kept != store.features.end()) {
store-asked-let-go|src/shots/frame_measure.h|k = asked(k->first) ? std::next(k) : kept_.erase(k);|k = kept_.erase(k);
store-nothing-let-go|src/shots/frame_measure.h|k = asked(k->first) ? std::next(k) : kept_.erase(k);|k = std::next(k);
store-asked-not-measured|src/shots/frame_measure.h|return position >= settledBefore_ \|\| asked(position);|return position >= settledBefore_;
store-unreadable-read|src/shots/frame_store.cpp|store.colours.readableFrames[position] != 0;|store.colours.readableFrames[position] >= 0;
table-merge-needs-three|src/shots/shot_table_rows.cpp|if (keyframeReadFailed && rows.size() >= 2) {|if (keyframeReadFailed && rows.size() > 2) {
table-merge-keeps-own-end|src/shots/shot_table_rows.cpp|rows[rows.size() - 2].lastFrame = rows.back().lastFrame;|rows[rows.size() - 2].lastFrame = rows[rows.size() - 2].lastFrame;
table-shot-rows-incomplete-read|src/output/shot_table.cpp|rows.size() * kNumbersPerRow == numbers.size();|rows.size() * kNumbersPerRow <= numbers.size();
table-scene-rows-incomplete-read|src/output/scene_table.cpp|numbersRead == rows.size() * kNumbersPerRecord;|numbersRead >= rows.size() * kNumbersPerRecord;
table-scene-line-end-after-last|src/output/scene_table.cpp|"%s%d %d %d %d %d %d %d", s == 0 ? "" : "\n", scene.firstFrame,|"%s%d %d %d %d %d %d %d\n", "", scene.firstFrame,
table-shot-rows-as-read|src/shots/shot_table_rows.cpp|static_cast<float>(row.keyframe1), static_cast<float>(row.keyframe2),|static_cast<float>(row.keyframe2), static_cast<float>(row.keyframe2),
timeline-groups-of-six|src/output/subtitle_timeline.cpp|if (i % 5 == 0) labelText.clear();|if (i % 6 == 0) labelText.clear();
timeline-seconds-leading-zero|src/output/time_text.cpp|if (seconds < 10.0) {|if (seconds < 1.0) {
timeline-hours-field|src/output/time_text.cpp|if (value < 10) {|if (value < 1) {
timeline-minutes-whole|src/output/time_text.cpp|const int minutes = static_cast<int>(std::floor(static_cast<float>(t / 60 - 60 * hours)));|const int minutes = static_cast<int>(std::ceil(static_cast<float>(t / 60 - 60 * hours)));
report-escape-less-than|src/output/report_text.cpp|case '<': safe += "&lt;"; break;|case '<': safe += "<"; break;
report-escape-ampersand|src/output/report_text.cpp|case '&': safe += "&amp;"; break;|case '&': safe += "&"; break;
report-escape-quote|src/output/report_text.cpp|case '"': safe += "&quot;"; break;|case '"': safe += '"'; break;
report-escape-apostrophe|src/output/report_text.cpp|case '\'': safe += "&#39;"; break;|case '\'': safe += '\''; break;
report-curve-highest-point|src/output/report_strip.cpp|if (curve[i].smoothedSimilarity < curve[lowest].smoothedSimilarity) lowest = i;|if (curve[i].smoothedSimilarity > curve[lowest].smoothedSimilarity) lowest = i;
report-curve-first-point|src/output/report_strip.cpp|if (curve[i].smoothedSimilarity < curve[lowest].smoothedSimilarity) lowest = i;|if (false) lowest = i;
report-curve-point-frame|src/output/report_strip.cpp|line += wholeText(static_cast<long long>(point.first) + 1) + "," + decimalText(1.0 - point.second, 3) + " ";|line += wholeText(static_cast<long long>(point.first)) + "," + decimalText(1.0 - point.second, 3) + " ";
report-strip-min-shot-pixels|src/output/report_strip.cpp|kMinShotPixels = 8;|kMinShotPixels = 4;
report-strip-span-start|src/output/report_strip.cpp|          scale.at(firstFrame - 1) + "\" y=\"" + wholeText(look.top) + "\" width=\"" +|          scale.at(firstFrame) + "\" y=\"" + wholeText(look.top) + "\" width=\"" +
report-strip-span-width|src/output/report_strip.cpp|scale.width(lastFrame - firstFrame + 1) + "\" height=\"" + wholeText(look.height)|scale.width(lastFrame - firstFrame) + "\" height=\"" + wholeText(look.height)
report-strip-cut-mark|src/output/report_strip.cpp|const std::string x = scale.at(lastFrame);|const std::string x = scale.at(lastFrame - 1);
report-strip-flash-centre|src/output/report_strip.cpp|scale.at(position + 0.5)|scale.at(position)
report-strip-rejected-full-height|src/output/report_strip.cpp|(kept ? height : wholeText(kRejectedHeight))|height
report-strip-axis-ticks|src/output/report_strip.cpp|if (length / candidate <= maxTicks) {|if (length / candidate < maxTicks) {
report-strip-label-fits|src/output/report_strip.cpp|double labelPixels(const std::string& label) { return 8 + 7.0 * label.size(); }|double labelPixels(const std::string& label) { return 7.0 * label.size(); }
report-card-start-late|src/output/report_page.cpp|hundredthsClockText(scale.seconds(shot.firstFrame - 1))|hundredthsClockText(scale.seconds(shot.firstFrame))
report-card-data-start-late|src/output/report_page.cpp|decimalText(scale.seconds(shot.firstFrame - 1), 3) + "\" href=\"#shot-"|decimalText(scale.seconds(shot.firstFrame), 3) + "\" href=\"#shot-"
report-card-length|src/output/report_strip.cpp|return seconds(lastFrame) - seconds(firstFrame - 1);|return seconds(lastFrame - 1) - seconds(firstFrame - 1);
report-scene-end-clock|src/output/report_page.cpp|wholeClockText(scale.seconds(scene.lastFrame))|wholeClockText(scale.seconds(scene.lastFrame - 1))
report-thumbnail-frame|src/output/report_page.cpp|auto found = thumbnails.find(keyframe - 1);|auto found = thumbnails.find(keyframe);
report-rate-text|src/output/report_page.cpp|while (text.back() == '0') text.pop_back();|if (text.back() == '0') text.pop_back();
report-figures-threshold-digits|src/output/report_text.cpp|while (decimals < 9 && text == decimalText(threshold, decimals))|while (decimals < 0 && text == decimalText(threshold, decimals))
report-figures-share-percent|src/output/report_boundaries.cpp|measuredText(100.0 * measured.steadyShare, 100.0 * thresholds.steadyShare, 1)|measuredText(measured.steadyShare, 100.0 * thresholds.steadyShare, 1)
export-clock-millis-cut|src/output/time_text.cpp|const long long millis = std::llround(seconds * 1000);|const long long millis = static_cast<long long>(seconds * 1000);
report-frame-times-unread|src/app/page_and_statistics.cpp|content.frameEdgeSeconds = frameEdgeSeconds(found);|content.frameEdgeSeconds = {};
report-span-at-rate|src/output/report_strip.cpp|return seconds(lastFrame) - seconds(firstFrame - 1);|return static_cast<double>(lastFrame - firstFrame + 1) / frameRate;
report-crowded-ticks|src/output/report_strip.cpp|if (k > 0 && pixels - drawnPixels < kAxisLabelPixels / 2) continue;|if (false) continue;
report-hundredths-rounded|src/output/time_text.cpp|std::floor(rest * 100) / 100);|std::round(rest * 100) / 100);
export-ntsc-48-plain|src/output/export_timecode.cpp|kNtscBases[] = {24, 30, 48, 60, 120};|kNtscBases[] = {24, 30, 60, 120};
export-ntsc-120-plain|src/output/export_timecode.cpp|kNtscBases[] = {24, 30, 48, 60, 120};|kNtscBases[] = {24, 30, 48, 60};
export-23976-drops|src/output/export_timecode.cpp|rate.dropFrame = base == 30 \|\| base == 60;|rate.dropFrame = base == 30 \|\| base == 60 \|\| base == 24;
export-drop-two-at-60|src/output/export_timecode.cpp|const long long dropped = perSecond / 15;|const long long dropped = 2;
export-drop-tenth-minute|src/output/export_timecode.cpp|label += 9 * dropped * tens;|label += 10 * dropped * tens;
export-rate-tolerance|src/output/export_timecode.cpp|kRateTolerance = 0.001;|kRateTolerance = 0.05;
export-seconds-cut|src/output/export_timecode.cpp|const long long millis = std::llround(seconds * 1000);|const long long millis = static_cast<long long>(seconds * 1000);
export-csv-comma-unquoted|src/output/export_csv.cpp|if (text.find_first_of(",\"\r\n") == std::string::npos) return text;|if (text.find_first_of("\"\r\n") == std::string::npos) return text;
export-csv-quote-single|src/output/export_csv.cpp|if (c == '"') quoted += '"';|if (c == '\0') quoted += '"';
export-csv-minus-formula|src/output/export_csv.cpp|std::string("=+-@\t\r").find(text.front())|std::string("=+@\t\r").find(text.front())
export-csv-tab-formula|src/output/export_csv.cpp|std::string("=+-@\t\r").find(text.front())|std::string("=+-@\r").find(text.front())
export-csv-line-end|src/output/export_csv.cpp|return row + "\r\n";|return row + "\n";
export-csv-end-time|src/output/export_timing.cpp|if (timing.frameSeconds.empty()) return edgeSeconds(frame, timing.analysisRate);|if (timing.frameSeconds.empty()) return edgeSeconds(frame - 1, timing.analysisRate);
export-edl-reel-9|src/output/export_edl.cpp|kReelLength = 8;|kReelLength = 9;
export-edl-reel-column|src/output/export_edl.cpp|"\n%03d  %-8s V     C        %s %s %s %s\n"|"\n%03d  %-7s V     C        %s %s %s %s\n"
export-edl-out-frame|src/output/export_edl.cpp|const std::string sourceOut = gridTimecode(video.timing, placed.sourceIn + placed.duration);|const std::string sourceOut = gridTimecode(video.timing, placed.sourceIn + placed.duration - 1);
export-edl-line-break-kept|src/output/outside_text.cpp|line += c < 0x20 \|\| c == 0x7f ? ' ' : static_cast<char>(c);|line += c < 0x0a \|\| c == 0x7f ? ' ' : static_cast<char>(c);
export-edl-reel-non-ascii|src/output/export_edl.cpp|reel += std::isalnum(c) && c < 0x80 ? static_cast<char>(std::toupper(c)) : '_';|reel += std::isalnum(c) \|\| c >= 0x80 ? static_cast<char>(std::toupper(c)) : '_';
export-otio-item-start|src/output/export_otio.cpp|timeRange(json, c.start + placed.sourceIn, placed.duration, rate);|timeRange(json, c.start + placed.sourceIn + 1, placed.duration, rate);
export-otio-item-duration|src/output/export_otio.cpp|timeRange(json, c.start + placed.sourceIn, placed.duration, rate);|timeRange(json, c.start + placed.sourceIn, placed.duration - 1, rate);
export-otio-scene-duration|src/output/export_otio.cpp|marker(json, table.sceneItems[s], context.scenes[s].recordIn, context.scenes[s].duration, rate);|marker(json, table.sceneItems[s], context.scenes[s].recordIn, context.scenes[s].duration - 1, rate);
export-otio-available-range|src/output/export_otio.cpp|timeRange(json, c.start, c.videoFrames, rate);|timeRange(json, c.start, c.videoFrames - 1, rate);
export-otio-control-unescaped|src/output/json_text.cpp|} else if (c < 0x20) {|} else if (c < 0x09) {
export-otio-quote-unescaped|src/output/json_text.cpp|if (c == '"' \|\| c == '\\') {|if (c == '\\') {
export-otio-number-without-point|src/output/json_text.cpp|if (text.find_first_of(".e") == std::string::npos) text += ".0";|if (false) text += ".0";
export-split-first-frame-late|src/output/shot_split.cpp|while (delivered < item.firstFrame - 1) {|while (delivered < item.firstFrame) {
export-split-last-frame-lost|src/output/shot_split.cpp|for (long long frame = item.firstFrame; frame <= item.lastFrame; ++frame) {|for (long long frame = item.firstFrame; frame < item.lastFrame; ++frame) {
export-split-name-digits|src/output/shot_split.cpp|const int width = static_cast<int>(std::to_string(table.items.size()).size());|const int width = static_cast<int>(std::to_string(table.items.size() / 10).size());
export-split-odd-width-unpadded|src/output/shot_split.cpp|filters = "pad=" + std::to_string(size.width + size.width % 2) + ":" +|filters = "pad=" + std::to_string(size.width) + ":" +
times-constant-rate-exact|src/output/export_timing.cpp|kConstantRateSeconds = 0.001;|kConstantRateSeconds = 0.0;
times-first-slot-not-zero|src/output/export_timing.cpp|for (double& s : seconds) s -= start;|for (double& s : seconds) s -= 0 * start;
times-late-frame-kept|src/output/export_timing.cpp|} else if (i > firstTimed && (!timed \|\| !(own > seconds[i - 1]))) {|} else if (i > firstTimed && !timed) {
times-nominal-rate-average|src/output/export_timing.cpp|if (streamRate > 0 && streamRate <= kMostFramesPerSecond) {|if (false) {
times-grid-item-empty|src/output/export_timing.cpp|const long long out = std::max(span.in + span.duration, in + 1);|const long long out = std::max(span.in + span.duration, in);
times-scan-unsorted|src/video/frame_times.cpp|std::sort(times.begin(), times.end());|(void)0;
times-scan-count-unchecked|src/video/frame_times.cpp|if (expectedFrames > 0 && static_cast<long long>(times.size()) != expectedFrames) trusted = false;|if (false) trusted = false;
times-source-first-twice|src/video/frame_source.cpp|source.firstResult = nextSlotOf(source, source.first);|source.firstResult = nextPicture(source, source.first);
times-timecode-drop-ignored|src/output/export_timecode.cpp|label -= droppedPerMinute * (minutes - minutes / 10);|label -= 0;
times-timecode-skipped-label|src/output/export_timecode.cpp|if (fields[1] % 10 != 0 && fields[2] == 0 && fields[3] < droppedPerMinute) return false;|(void)0;
times-timecode-tag-of-file-only|src/video/frame_times.cpp|clock.timecode = timecodeTag(video.metadata);|clock.timecode = "";
export-edl-file-reel|src/output/export_edl.cpp|const std::string& reel = video.reel;|const std::string reel = edlReelName(video.fileName);
export-edl-record-from-zero|src/output/export_edl.cpp|const std::string recordIn = gridTimecode(video.timing, placed.recordIn);|const std::string recordIn = timecodeText(placed.recordIn, video.timing.timecodeRate);
export-markers-length|src/output/export_edl.cpp|" \|D:" + std::to_string(placements[i].duration) + "\n";|" \|D:" + std::to_string(placements[i].duration - 1) + "\n";
export-otio-clip-markers-none|src/output/export_otio.cpp|for (std::size_t s = 0; c.withMarkers && s < c.scenes.size(); ++s) {|for (std::size_t s = 0; false && s < c.scenes.size(); ++s) {
export-otio-sound-track-none|src/output/export_otio.cpp|list(json, "children", video.hasSound ? 2 : 1, [&](std::size_t t) { writeTrack(t == 1); });|list(json, "children", 1, [&](std::size_t t) { writeTrack(t == 1); });
transitions-table-unsorted|src/output/transition_table.cpp|return a.firstFrame != b.firstFrame ? a.firstFrame < b.firstFrame : a.lastFrame < b.lastFrame;|return false;
transitions-table-figure-unmeasured|src/output/transition_table.cpp|std::string measuredCell(float value) { return value < 0 ? "" : floatCell(value); }|std::string measuredCell(float value) { return floatCell(value); }
transitions-other-video-read|src/output/export_transitions.cpp|if (row[0] != videoCell) return "of another video";|if (false) return "of another video";
transitions-cut-off-border-read|src/output/export_transitions.cpp|if (borderSet.count(cut) == 0 && !inLastRow(cut)) {|if (false) {
transitions-unknown-kind-refused|src/output/export_transitions.cpp|if (kind != "cut" && kind != "gradual") continue;|if (kind != "cut" && kind != "gradual") return "an unknown kind";
transitions-uncentred|src/output/export_transitions.cpp|const long long in = std::min(length / 2, placements[before].duration / 2);|const long long in = std::min(length, placements[before].duration / 2);
export-split-copy-from-start|src/output/shot_split.cpp|if (first > 0) arguments.insert(arguments.end(), {"-ss", secondsArgument(start)});|if (first > 1000000) arguments.insert(arguments.end(), {"-ss", secondsArgument(start)});
export-split-frame-times-ignored|src/output/shot_split.cpp|bool variableTiming(const ExportVideo& video) { return !video.timing.frameSeconds.empty(); }|bool variableTiming(const ExportVideo& video) { return false && video.timing.frameSeconds.empty(); }
export-split-sound-at-rate|src/output/shot_split.cpp|secondsArgument(spanSeconds(video.timing, item.firstFrame, item.lastFrame))|secondsArgument(spanFrames(item) / static_cast<double>(video.fps))
export-split-guessed-time-base|src/output/shot_split.cpp|{"-enc_time_base:v", "-1", "-bf", "0"}|{"-bf", "0"}
export-split-reordered-frames|src/output/shot_split.cpp|{"-enc_time_base:v", "-1", "-bf", "0"}|{"-enc_time_base:v", "-1"}
export-split-sound-start|src/output/shot_split.cpp|const double start = clock.at(item.firstFrame - 1);|const double start = clock.at(item.firstFrame);
project-mlt-out-exclusive|src/output/export_mlt.cpp|{"out", std::to_string(span.sourceIn + span.duration - 1)}|{"out", std::to_string(span.sourceIn + span.duration)}
project-mlt-unnamed-colours-sd|src/output/export_mlt.cpp|kLargestStandardDefinition ? 709 : 601;|kLargestStandardDefinition ? 601 : 601;
project-mlt-named-colours-ignored|src/output/export_mlt.cpp|if (layout.yuvMatrix != 0) return layout.yuvMatrix;|if (layout.yuvMatrix != 0) {}
project-stream-colours-unread|src/video/stream_layout.cpp|case AVCOL_SPC_BT709: return 709;|case AVCOL_SPC_BT709: return 0;
project-xmeml-out-inclusive|src/output/export_xmeml.cpp|xml.leaf("out", std::to_string(span.sourceIn + span.duration));|xml.leaf("out", std::to_string(span.sourceIn + span.duration - 1));
project-xmeml-never-ntsc|src/output/export_xmeml.cpp|xml.leaf("ntsc", grid.rate.denominator == 1001 ? "TRUE" : "FALSE");|xml.leaf("ntsc", "FALSE");
project-xml-angle-unescaped|src/output/xml_text.cpp|case '<': escaped += "&lt;"; break;|case '<': escaped += "<"; break;
project-xml-control-kept|src/output/xml_text.cpp|if (c < 0x20) {|if (c < 0x01) {
project-url-slash-encoded|src/output/file_url.cpp|(keepSlashes && c == '/')|(false && c == '/')
project-frame-times-ignored|src/app/export_main.cpp|inputs.grid = projectGrid(inputs.table, video.timing);|inputs.grid = projectGrid(inputs.table, constantRateTiming(video.fps));
project-transition-off-centre|src/output/project_grid.cpp|grid.placements[incoming].recordIn - transition.inOffset,|grid.placements[incoming].recordIn - transition.outOffset,
project-transition-across-gap|src/output/project_grid.cpp|if (table.items[transition.before].lastFrame + 1 != table.items[incoming].firstFrame) continue;|if (false) continue;
batch-refused-run-again|src/app/batch/batch_rules.py|FINISHED_EXIT_CODES = {JOB_COMPLETED, JOB_REFUSED}|FINISHED_EXIT_CODES = {JOB_COMPLETED}
batch-signalled-finished|src/app/batch/batch_joblog.py|return row["signal"] == 0 and row["exit"] in FINISHED_EXIT_CODES|return row["exit"] in FINISHED_EXIT_CODES
batch-lock-shared|src/app/batch/batch_joblog.py|fcntl.flock(handle, fcntl.LOCK_EX \| fcntl.LOCK_NB)|fcntl.flock(handle, fcntl.LOCK_SH \| fcntl.LOCK_NB)
batch-held-back-run|src/app/batch/batch_joblog.py|for seq in sorted(held_back_seqs) if seq not in done]|for seq in sorted(held_back_seqs) if False]
batch-base-at-last-dot|src/app/batch/batch_rules.py|dot = video.find(".", video.rfind("/") + 1)|dot = video.rfind(".", video.rfind("/") + 1)
batch-folder-by-path|src/app/batch/batch_rules.py|where = ("folder", info.st_dev, info.st_ino)|where = ("path", os.path.abspath(folder))
batch-case-blind-ignored|src/app/batch/batch_rules.py|    return where, name.casefold() if case_blind(folder) else name|    return where, name
batch-exit-zero-always|src/app/shotscene-batch|return 1 if failed else 0|return 0
batch-refused-code-kept|src/app/batch/batch_job.py|return batch_rules.JOB_REFUSED if code == batch_rules.SHOTSCENE_REFUSED else code|return code
batch-interrupted-exit|src/app/shotscene-batch|        return 128 + interrupted|        return 1
batch-signal-as-exit|src/app/batch/batch_job.py|    if code < 0:|    if code < -1000:
kernel-tie-later-second|src/measures/two_nearest_matches.cpp|if (distance >= best.distance[1]) return;|if (distance > best.distance[1]) return;
kernel-tie-later-first|src/measures/two_nearest_matches.cpp|  if (distance < best.distance[0]) {|  if (distance <= best.distance[0]) {
kernel-lane-second-kept|src/measures/two_nearest_matches.cpp|} else if (keys[i] < second) {|} else if (keys[i] < first) {
votes-far-apart-inclusive|src/scenes/shot_link_votes.cpp|framesBetween(rows[c], rows[c + 1 + count]) < kFarApartFrames) {|framesBetween(rows[c], rows[c + 1 + count]) <= kFarApartFrames) {
votes-range-minimum-one-side|src/scenes/shot_link_votes.cpp|longer[t] = std::min(shorter[t], shorter[t + half]);|longer[t] = shorter[t];
votes-reach-strict|src/scenes/shot_link_votes.cpp|if (reach <= c) ++votes[c + 1];|if (reach < c) ++votes[c + 1];
results-temporary-followed|src/output/result_set.cpp|O_WRONLY \| O_CREAT \| O_EXCL \| O_NOFOLLOW \| O_CLOEXEC, 0666);|O_WRONLY \| O_CREAT \| O_TRUNC \| O_CLOEXEC, 0666);
results-any-temporary-name|src/output/result_set.cpp|return dash != std::string::npos && all(middle.substr(0, dash), "0123456789") &&|return dash != std::string::npos \|\| all(middle.substr(0, dash), "0123456789") \|\|
results-taken-temporary-not-retried|src/output/result_set.cpp|    *name = temporaryResultName();|    if (attempt > 0) break; *name = temporaryResultName();
results-placing-unlocked|src/output/result_set.cpp|      const int taken = placing->take(wait);|      const int taken = 0;
identity-change-time-ignored|src/video/video_file_identity.cpp|sameTime(a.modified, b.modified) && sameTime(a.changed, b.changed));|sameTime(a.modified, b.modified));
export-split-temporary-followed|src/output/shot_split.cpp|flags \| O_CREAT \| O_EXCL \| O_NOFOLLOW \| O_CLOEXEC, mode);|flags \| O_CREAT \| O_CLOEXEC, mode);
export-split-folder-shared|src/output/result_set.cpp|if (mkdir(path.c_str(), 0700) != 0) {|if (mkdir(path.c_str(), 0777) != 0) {
export-split-user-files-removed|src/output/result_set.cpp|if (placed.count(name) == 0 && aside.earlierOfKind && aside.earlierOfKind(name) &&|if (placed.count(name) == 0 &&
export-split-replaced-video-cut|src/output/shot_split.cpp|  if (sameVideoFile(state.identity, videoFileIdentity(state.request.videoPath))) return true;|  return true;
console-lost-output-ignored|src/app/console_run.cpp|    if (std::cout) return true;|    return true;
console-write-signals-default|src/app/console_signals.cpp|  for (int i = 0; i < 2; ++i) sigaction(kWriteErrorSignals[i], &ignore, &earlierWriteError[i]);|  (void)ignore;
console-ignored-signal-caught|src/app/console_signals.cpp|!= 0 \|\| earlier.sa_handler == SIG_IGN) continue;|!= 0) continue;
console-interrupt-ends-at-once|src/app/console_signals.cpp|    handled[i] = sigaction(kStopSignals[i], &stopping, nullptr) == 0;|    handled[i] = false;
console-name-raw|src/app/failure_line.cpp|std::cerr << shownOnTerminal(subject) << ": " << shownOnTerminal(reason) << std::endl;|std::cerr << subject << ": " << reason << std::endl;
results-stale-images-kept|src/output/result_set.cpp|if (!folders_[f].imagePrefix.empty()) removeEarlierImages(f);|if (false) removeEarlierImages(f);
results-staged-again-first-kept|src/output/result_set.cpp|      unlinkat(folders_[folder].fd, result.temporary.c_str(), 0);|      unlinkat(folders_[folder].fd, temporary.c_str(), 0); return true;
results-program-folder-kept|src/output/result_set.cpp|if (!result.workFolder.empty()) removeOwnFolder(folders_[result.folder].fd, result.workFolder);|if (false) removeOwnFolder(folders_[result.folder].fd, result.workFolder);
results-program-folder-open|src/output/result_set.cpp|error = mkdirat(fd, work.c_str(), 0700) == 0 ? 0 : errno;|error = mkdirat(fd, work.c_str(), 0777) == 0 ? 0 : errno;
results-program-folder-abandoned-kept|src/output/result_set.cpp|if (S_ISDIR(status.st_mode) && (madeName(name, kWorkFolderEnd) \|\| asideName(name, kAsideStart) \|\||if (false && (madeName(name, kWorkFolderEnd) \|\| asideName(name, kAsideStart) \|\|
chapters-ffmeta-line-break-unescaped|src/output/export_ffmeta.cpp|c == '\\' \|\| c == '\n' \|\| c == '\r'|c == '\\' \|\| c == '\r'
chapters-ffmeta-zero-kept|src/output/export_ffmeta.cpp|    if (c == '\0') {|    if (c == '\1') {
chapters-xml-markup-kept|src/output/xml_text.cpp|case '<': escaped += "&lt;"; break;|case '<': escaped += "<"; break;
chapters-xml-control-kept|src/output/xml_text.cpp|        if (c < 0x20) {|        if (c < 0x01) {
chapters-utf8-noncharacter-kept|src/output/outside_text.cpp|if (length == 0 \|\| nonCharacter(text, at, length)) {|if (length == 0) {
chapters-cue-line-break-kept|src/output/export_webvtt_chapters.cpp|for (char c : oneLine(validUtf8(title))) {|for (char c : validUtf8(title)) {
chapters-cue-arrow-kept|src/output/export_webvtt_chapters.cpp|case '>': text += "&gt;"; break;|case '>': text += ">"; break;
chapters-end-at-last-start|src/output/chapter_list.cpp|frameEndSeconds(video.timing, item.lastFrame)|frameStartSeconds(video.timing, item.lastFrame)
chapters-site-first-not-zero|src/output/export_site_chapters.cpp|seconds.push_back(seconds.empty() ? 0 : static_cast<long long>(std::floor(chapter.startSeconds)));|seconds.push_back(static_cast<long long>(std::floor(chapter.startSeconds)));
chapters-site-two-enough|src/output/export_site_chapters.cpp|kLeastChapters = 3;|kLeastChapters = 2;
chapters-site-last-unmeasured|src/output/export_site_chapters.cpp|double shortest = chapters.back().endSeconds - static_cast<double>(seconds.back());|double shortest = 1e9;
chapters-copy-first-streams-only|src/output/chapter_copy.cpp|"-map", "0", "-map", "-0:d",|"-map", "-0:d",
chapters-copy-times-missing|src/output/chapter_copy.cpp|"-fflags", "+genpts",|"-fflags", "+igndts",
chapters-copy-data-kept|src/output/chapter_copy.cpp|"-map", "-0:d", "-ignore_unknown",|"-ignore_unknown",
chapters-copy-quicktime-as-mp4|src/output/chapter_copy.cpp|bool mp4Brand(const std::string& brand) { return brand != "qt  " && |bool mp4Brand(const std::string& brand) { return 
chapters-copy-stop-ignored|src/output/chapter_copy.cpp|if (request.stop != nullptr && request.stop->load()) return set.fail(name, "stopped by a signal");|if (false) return set.fail(name, "stopped by a signal");
cuts-counted-from-one|src/output/export_cut_lists.cpp|int firstFrameFromZero(const ExportItem& item) { return item.firstFrame - 1; }|int firstFrameFromZero(const ExportItem& item) { return item.firstFrame; }
cuts-json-end-inclusive|src/output/export_cut_lists.cpp|", \"end_frame\": " + std::to_string(shot.lastFrame) +|", \"end_frame\": " + std::to_string(shot.lastFrame - 1) +
cuts-json-first-shot-a-cut|src/output/export_cut_lists.cpp|for (std::size_t s = 1; s < shots.items.size(); ++s) {|for (std::size_t s = 0; s < shots.items.size(); ++s) {
frames-numbered-from-zero|src/app/library_frames.cpp|positions.push_back(number - 1);|positions.push_back(number);
frames-duplicates-kept|src/app/library_frames.cpp|positions.erase(std::unique(positions.begin(), positions.end()), positions.end());|(void)positions;
frames-bgr-given|src/app/library_frames.cpp|cv::cvtColor(*picture, rgb, cv::COLOR_BGR2RGB);|picture->copyTo(rgb);
frames-resized-linear|src/app/library_frames.cpp|cv::Size(size.width, size.height), 0, 0, cv::INTER_AREA);|cv::Size(size.width, size.height), 0, 0, cv::INTER_LINEAR);
frames-changed-video-read|src/video/analysed_video.cpp|return sameVideoFile(video.identity, videoFileIdentity(video.opening.path)) ? VideoStanding::same|return true ? VideoStanding::same
frames-past-count-read|src/app/library_frames.cpp|if (!state_->positions.empty() && state_->positions.back() >= frameCount) {|if (false) {
frames-stop-ignored|src/app/library_frames.cpp|if (monitor.cancel && monitor.cancel->load()) throw Cancelled(s.videoPath, "cancelled");|(void)monitor.cancel;
python-nul-taken|python/shotscene/_paths.py|    if b"\0" in encoded:|    if False:
python-folder-no-directory-error|python/shotscene/_errors.py|        number = _errno.EISDIR|        number = None
python-errno-lost-on-pickle|python/shotscene/_errors.py|        return (type(self), self.args)|        return (type(self), (self.subject, self.reason))
python-merged-table-missed|python/shotscene/_results.py|        fields["table_merges_last_shots"] = spans == len(shots) + 1|        fields["table_merges_last_shots"] = False
python-scene-zeros-kept|python/shotscene/_results.py|        if keyframes[3:] == [0, 0]:|        if False:
python-seconds-from-one|python/shotscene/_times.py|analysis.frame_times[numbers[known].astype(numpy.int64) - 1]|analysis.frame_times[numbers[known].astype(numpy.int64) % len(analysis.frame_times)]
python-times-not-read|python/shotscene/_results.py|    if times:|    if False:
python-wipe-not-kept|python/shotscene/_records.py|KEPT_VERDICTS = frozenset({Verdict.GRADUAL_CHANGE, Verdict.WIPE, Verdict.ENDS_UNREADABLE})|KEPT_VERDICTS = frozenset({Verdict.GRADUAL_CHANGE, Verdict.ENDS_UNREADABLE})
python-frames-without-interrupt|python/frame_reader.cpp|[&](const shotscene::Monitor& monitor) { return frames.reader->next(frame, monitor); });|[&](const shotscene::Monitor&) { return frames.reader->next(frame); });
EOF
}

# Faults no input can show, each with the reason (name | file | text | fault |
# why). They are not run with the others; named on the command line, they are.
named() {
  cat <<'EOF'
source-shape-cropped-direct|src/video/proven_formats.cpp|frame.width == shape.width && frame.height == shape.height &&|frame.width >= shape.width && frame.height >= shape.height &&|no decoder of the allow-list gives a picture larger than the stream while its coded size stays: H.264 keeps its first picture's cropping until the macroblock size changes (the test of a picture grown inside its macroblocks), MJPEG and the others change the coded size with the picture, which the shape check meets first
source-rotation-direct|src/video/frame_source.cpp|if (reads.direct != nullptr && !opening.upright && reads.direct->shape.rotateCode >= 0) reads.direct.reset();|if (false) reads.direct.reset();|this OpenCV's reader turns every picture upright by itself (CAP_PROP_ORIENTATION_AUTO is on after every open, and nothing the programs or a host set turns it off), so there is never a reader that leaves a turned picture as stored
source-direct-decode-attempts-1|src/video/direct_decode.cpp|kReaderDecodeAttempts = 64;|kReaderDecodeAttempts = 1;|the decoders of the allow-list report a damaged picture when its packet is sent, which ends the read at once on both paths; no input makes a picture fail after a good send, so the reader's count of 64 such failures is never reached
open-network-protocols|src/video/media_open.cpp|std::string protocols = "file";|std::string protocols = "file,http,https,tcp,tls,crypto,data";|every demuxer that opens further sources on a file's say-so is refused (the list of refused demuxers; MOV's external references are off in FFmpeg), and a name that reads as an address is refused before the open, so no local file makes FFmpeg ask for another protocol
open-devices-accepted|src/video/media_open.cpp|bool demuxerRefused(const AVInputFormat& format) { return isDevice(format) \|\| nameRefused(format.name); }|bool demuxerRefused(const AVInputFormat& format) { return nameRefused(format.name); }|no capture device is registered in these programs (neither they nor OpenCV's backend load libavdevice), and FFmpeg never takes a device for a file by its name or its bytes; the check stands for a host that registers devices
export-drop-minute-start|src/output/export_timecode.cpp|if (rest > dropped) label += dropped * ((rest - dropped) / perMinute);|if (rest >= dropped) label += dropped * ((rest - dropped) / perMinute);|when the rest of a ten-minute block is at most the labels dropped, (rest - dropped) / perMinute is 0 whichever way the test goes: > and >= give the same label for every edge
votes-search-skips-first|src/scenes/shot_link_votes.cpp|if (start >= first && !passes(partners.least(c, l, start), linkThreshold)) t = start - 1;|if (start > first && !passes(partners.least(c, l, start), linkThreshold)) t = start - 1;|a block that starts at first holds the farthest passing partner (one partner in [first, last] passes, checked just before), so it is never stepped over: >= and > give the same partner
kernel-colour-rules-unchecked|src/measures/colour_counts.cpp|return rulesHold && __builtin_cpu_supports("avx2");|return __builtin_cpu_supports("avx2");|the tables of this OpenCV meet the vector kernels' rules, so the check passes either way; it turns the kernels off only under a library whose tables differ (a catch by python.test_stopping was its timed SIGINT answer on a loaded machine)
kernel-match-slowest-first|src/measures/two_nearest_matches.cpp|for (MatchKernel kernel : {MatchKernel::kAvx512, MatchKernel::kAvx2, MatchKernel::kPopcount}) {|for (MatchKernel kernel : {MatchKernel::kPopcount, MatchKernel::kAvx2, MatchKernel::kAvx512}) {|every kernel gives the plain loop's bytes (the kernel tests run each one the CPU offers), so which one the dispatch takes shows only in speed, which bench/ measures and no test may time
kernel-colour-slowest-first|src/measures/colour_counts.cpp|for (ColourKernel kernel : {ColourKernel::kAvx512, ColourKernel::kAvx2}) {|for (ColourKernel kernel : {ColourKernel::kAvx2, ColourKernel::kAvx512}) {|every kernel gives the plain loop's bytes (the kernel tests run each one the CPU offers), so which one the dispatch takes shows only in speed, which bench/ measures and no test may time
kernel-popcount-without-cpu|src/measures/two_nearest_matches.cpp|return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");|return true;|on a CPU with AVX-512 VPOPCNTDQ, as the test machines have, the check answers yes either way; on one without, the kernel's first instruction stops the program (the kernel tests run every kernel the CPU offers)
times-scan-untimed-trusted|src/video/frame_times.cpp|if (packet->pts == AV_NOPTS_VALUE) trusted = false;|if (false) trusted = false;|a stream whose packets lack presentation times lacks them on more than one (program streams on every B-frame's, AVI on every packed pair's), and two untimed packets are two the same time, which the check for repeated times refuses as well; only a stream with exactly one untimed packet tells the two checks apart, and no muxer here writes one
chapters-ffmeta-comment-unescaped|src/output/export_ffmeta.cpp|if (c == '=' \|\| c == ';' \|\| c == '#'|if (c == '='|FFmpeg's reader takes ';' and '#' for a comment only where a line starts, and a title always follows "title=" on its line (its line breaks escaped), so a title reads the same with the signs escaped or not; the escapes are those of FFmpeg's own writer, for every other reader of the format
votes-range-level|src/scenes/shot_link_votes.cpp|while ((2 << level) <= length) ++level;|while ((2 << level) < length) ++level;|the range minimum's two blocks cover [first, last] at either level: the levels differ only when the length is a power of two, where its two halves cover it as the one whole block does
EOF
}

# name, file, text, fault of one line of the list, '\|' taken as a '|' inside a text.
split_fault() {
  local line="${1//\\|/$'\x1f'}"
  IFS='|' read -r name file from to <<<"$line"
  from="${from//$'\x1f'/|}"
  to="${to//$'\x1f'/|}"
}

# A fault whose text no longer stands once in its file damages nothing, or
# the wrong place, and would pass for caught or fail for no reason: moved
# code must take its faults along.
if [ "$mode" = "--check" ]; then
  export LC_ALL=C
  stale=0
  while IFS= read -r line; do
    split_fault "$line"
    count=0
    if [ -f "$root/$file" ] && [ -n "$from" ]; then
      content="$(<"$root/$file")"
      without="${content//"$from"/}"
      count=$(((${#content} - ${#without}) / ${#from}))
    fi
    if [ "$count" != 1 ] || [ "$from" = "$to" ]; then
      printf '%s: %s: its text stands %s times there\n' "$name" "$file" "$count" >&2
      stale=$((stale + 1))
    fi
  done < <(faults; named | sed -E 's/\|[^|]*$//')
  [ "$stale" = 0 ] || { echo "$stale faults no longer fit the sources" >&2; exit 1; }
  exit 0
fi

base="${FAULT_DIR:-/tmp/shotscene-faults}"
copies="${FAULT_COPIES:-2}"
jobs="${FAULT_JOBS:-6}"
mkdir -p "$base"

chosen="$base/chosen"
{
  faults
  if [ "$#" -gt 0 ]; then named | sed -E 's/\|[^|]*$//'; fi
} | while IFS='|' read -r name rest; do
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
    table) echo shot_table_test scene_table_test export_test ;;
    timeline) echo subtitle_timeline_test report_test ;;
    report) echo report_test ;;
    export) echo export_test ;;
    chapters) echo chapters_test ;;
    cuts) echo cut_lists_test ;;
    project) echo editor_projects_test ;;
    batch) echo test_batch_joblog.py batch_test ;;
    frames) echo frame_reader_test test_frames.py ;;
    python) echo test_errors.py test_paths.py test_load.py test_tables.py test_frames.py test_analysis.py ;;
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
  local line name file from to
  while IFS= read -r line; do
    split_fault "$line"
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
    local targets=()
    for program in "${programs[@]}"; do
      if [[ "$program" != *.py ]]; then targets+=("$program"); else targets+=(shotscene_python); fi
    done
    if [ "${#programs[@]}" -gt 0 ] &&
       cmake --build "$scratch/build" -j "$jobs" --target "${targets[@]}" shotscene shotscene-report \
         shotscene-export hooked_run </dev/null >"$scratch/build.log" 2>&1; then
      for program in "${programs[@]}"; do
        set +e
        if [[ "$program" == *.py ]]; then
          # A pytest file of tests/python, on the scratch copy's sources, package and programs.
          (cd "$scratch/src/tests/python" && SHOTSCENE_SOURCE_DIR="$scratch/src" PYTHONDONTWRITEBYTECODE=1 \
             PYTHONPATH="$scratch/build/python" SHOTSCENE_BINARY="$scratch/build/shotscene" \
             SHOTSCENE_REPORT_BINARY="$scratch/build/shotscene-report" \
             timeout -k 10 180 /usr/bin/python3 -m pytest -q -p no:cacheprovider "$program" </dev/null \
             >"$scratch/first.log" 2>&1)
        else
          (cd "$scratch/build/tests" && timeout -k 10 180 "./$program" </dev/null >"$scratch/first.log" 2>&1)
        fi
        status=$?
        set -e
        if [ "$status" != 0 ]; then
          # A program that crashes names no failed test.
          verdict="caught by $program: $( (grep -m1 -E '^(\[  FAILED  \] |FAILED )' "$scratch/first.log" ||
                                           echo "exit $status") |
                                          sed -E 's/^(\[  FAILED  \]|FAILED) ([^ ,]+).*/\2/')"
          if [ "$status" = 124 ]; then verdict="caught by $program: it hangs"; fi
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
      (cd "$scratch/build" && timeout -k 10 900 ctest -j "$jobs" --stop-on-failure --output-on-failure \
         </dev/null >"$scratch/ctest.log" 2>&1)
      status=$?
      # A test that ran out of time on a busy machine is no catch: what
      # failed runs again alone, and only a second failure counts. (A suite
      # that ran past CTest's limit, or one test past its own.)
      if [ "$status" != 0 ] && [ "$status" != 124 ] &&
         grep -q -e '\*\*\*Timeout' -e '^\[ TIMEOUT  \]' "$scratch/ctest.log"; then
        (cd "$scratch/build" && timeout -k 10 900 ctest --rerun-failed </dev/null >"$scratch/ctest.log" 2>&1)
        status=$?
      fi
      set -e
      if [ "$status" = 0 ]; then
        verdict="MISSED"
      elif [ "$status" = 124 ]; then
        verdict="caught: the suite hangs"
      else
        verdict="caught by $( (grep -m1 -E '\*\*\*(Failed|Timeout|Exception)' "$scratch/ctest.log" || echo "ctest") |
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
if [ "$#" = 0 ]; then
  named | while IFS= read -r line; do
    printf '%s: named: %s\n' "${line%%|*}" "${line##*|}"
  done >>"$verdicts"
fi

# Counts per part; a fault not caught is a test missing (or a fault to name
# above as one no input can show).
awk -F': ' '{
  split($1, words, "-"); part = words[1]; total[part]++
  if ($2 ~ /^caught/) caught[part]++
  else if ($2 == "named") named[part]++
  else { missed[part]++; bad = bad "  " $0 "\n" }
} END {
  for (part in total) printf "%-12s %3d faults, %3d caught, %2d named\n", part, total[part], caught[part], named[part]
  if (bad != "") printf "not caught:\n%s", bad
}' "$verdicts" | sort
echo "$(wc -l <"$chosen") faults run in $(($(date +%s) - started)) s"
[ "$(grep -cv ': named: ' "$verdicts")" = "$(wc -l <"$chosen")" ] && ! grep -qvE ': (caught|named: )' "$verdicts"
