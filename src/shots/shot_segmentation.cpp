/*
 * Decodes the probed video to score neighbouring frames, and derives both the abrupt cuts and the
 * smoothed curve from those pair scores. Candidates on the curve are then checked against the
 * features of frames gathered for them, and the checked curve and the abrupt cuts are assembled
 * into the shots. Each step reads what an earlier one left in the measurements or the curve, so
 * their order is fixed. A stop or an unusable video ends the run before any shots reach the
 * findings.
 */
#include "shots/shot_segmentation.h"

#include <algorithm>
#include <map>
#include <vector>

#include "records/analysis_record.h"
#include "records/run_progress.h"
#include "records/run_stop.h"
#include "records/stage_clocks.h"
#include "shots/abrupt_cuts.h"
#include "shots/check_frames.h"
#include "shots/frame_pipeline.h"
#include "shots/frame_similarity.h"
#include "shots/shot_list.h"
#include "shots/shot_table_rows.h"
#include "shots/similarity_curve.h"
#include "shots/transition_admission.h"
#include "shots/transition_check.h"
#include "shots/transition_decision.h"
#include "shots/transition_reads.h"
#include "video/frame_times.h"

namespace shotscene_internal {

namespace {

// Whether the frame of some shot keyframe image (keyframe k shows the frame
// at 0-based k - 1) could not be read.
bool anyKeyframeUnreadable(const std::vector<ShotRecord>& shots, const FrameStore& store) {
  for (const ShotRecord& shot : shots) {
    for (int keyframe : {shot.keyframe1, shot.keyframe2, shot.keyframe3}) {
      const int position = keyframe - 1;
      if (!frameReadable(store, position)) return true;
    }
  }
  return false;
}

}  // namespace

// The findings are filled as results come, so they are whole only when the outcome is completed:
// the frame ticks, for one, may be set in a run that then stops.
RunOutcome runShotSegmentation(VideoProbe& probe, AnalysedVideo& video, bool shotKeyframes,
                               bool keyframeColours, ShotFindings& findings, AnalysisRecord* record,
                               RunProgress* progress, const RunStop* stop,
                               const std::function<void(const ForecastShots&)>& shotsTold) {
  const FrameReduction reduction = analysisReduction(probe.width);
  std::vector<ShotRecord> shots;
  int frameCount = 0;
  {
    PairMeasurements measured;
    // Taking the source leaves the probe without one. It is held only inside this branch, so the
    // frame times have to be asked for here, once the decode has run.
    if (FrameSourcePtr source = std::move(probe.source)) {
      PairMeasureOptions options;
      options.frameRate = probe.frameRate;
      options.keyframeColours = keyframeColours;
      options.progress = progress;
      options.stop = stop;
      options.shotsTold = shotsTold;
      measured = measureVideoPairs(*source, reduction, options);
      findings.frameTicksExact = decodedFrameTimes(*source, findings.frameTicks);
    }
    frameCount = measured.frameCount;
    // Asked before the frame count is judged, so that a stop before the first frame is reported as
    // stopped and not as an undecodable video.
    if (stopAsked(stop)) return RunOutcome::stopped;
    // The video went away or stopped decoding between the probe and the analysis.
    if (frameCount < 1) {
      findings.videoProblem = "its first frame cannot be decoded";
      return RunOutcome::videoUnusable;
    }
    // Copied, as the colours themselves move into the findings at the end, and set before the
    // check frames are read through video.
    video.readableFrames = measured.store.colours.readableFrames;
    const std::vector<PairScores>& pairs = measured.pairs;
    PhaseClock checkClock(RunStage::check);
    const std::vector<ShotRecord> abruptShots =
        detectAbruptCuts(pairs, frameCount, probe.frameRate, measured.isolatedFrames);
    std::vector<CurvePoint> curve = analyzeSimilarityCurve(pairs, frameCount);
    noteAnalysisPhase(progress, AnalysisPhase::transitions);
    VideoStanding standing = VideoStanding::same;
    const std::optional<std::map<int, SharedFeatures>> boundaries =
        completeCheckFrames(video, measured.store,
                            transitionReads(curve, abruptShots, frameCount, &measured.earlyVerdicts), reduction,
                            progress, stop, &standing);
    // Again the stop goes first, so that a read cut short by it is not told as a problem of the
    // video.
    if (stopAsked(stop)) return RunOutcome::stopped;
    // The video went away or changed after the decode: no check can be made of it.
    if (!boundaries) {
      findings.videoProblem = standingWords(standing, false);
      return RunOutcome::videoUnusable;
    }
    // Copied before the check is handed the curve; checkedCurve takes it afterwards, so the record
    // holds both states.
    if (record) record->candidateCurve = curve;
    verifyGradualTransitions(curve, abruptShots, frameCount, measured.store, [&](int position) {
      // A position without gathered features gives an empty pointer.
      auto found = boundaries->find(position);
      return found == boundaries->end() ? SharedFeatures() : found->second;
    }, record ? &record->verdicts : nullptr, record ? &record->figures : nullptr, &measured.earlyVerdicts);
    shots = assembleShotList(abruptShots, curve, frameCount);
    if (record) {
      record->frameRate = probe.frameRate;
      record->frameCount = frameCount;
      record->checkedCurve = curve;
      record->abruptShots = abruptShots;
      record->isolatedFrames = measured.isolatedFrames;
      record->droppedCuts = droppedCuts(pairs, frameCount, probe.frameRate, measured.isolatedFrames);
      record->shots = shots;
      record->pairs = pairs;
      record->thresholds = {kDropSimilarity, kCandidateScore,     kStrongCandidateScore, kMonotonicShare,
                            kBoundarySimilarity, kDissimilarStretch, kStretchPairs};
    }
    findings.frameRate = probe.frameRate;
    findings.frameCount = frameCount;
    // Leaves one entry per counted frame: missing times become kNoFrameTime, surplus ones are cut
    // off.
    findings.frameTicks.resize(static_cast<std::size_t>(frameCount), kNoFrameTime);
    // The decode already knows which frames can be read: the table is shaped before any image is.
    findings.tableRows = shotTableRows(shots, shotKeyframes && anyKeyframeUnreadable(shots, measured.store));
    findings.colours = std::move(measured.store.colours);
  }
  findings.shots = std::move(shots);
  return RunOutcome::completed;
}

}  // namespace shotscene_internal
