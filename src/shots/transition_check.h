#pragma once
// Gradual-transition candidates + what the decode kept of the video's frames
// -> each candidate confirmed, rejected (score 0, window -1, -1) or left
// alone (near an abrupt cut).
#include <functional>
#include <map>
#include <vector>

#include "records/curve_point.h"
#include "records/shot_record.h"
#include "records/transition_verdict.h"
#include "shots/frame_store.h"
#include "shots/transition_decision.h"

namespace shotscene_internal {

// The features of the frame at a 0-based position as the check reduces it,
// or null where that frame cannot be read.
using BoundaryFeaturesAt = std::function<SharedFeatures(int position)>;

// The answers a candidate's check asks, from window samples and boundary features.
CandidateChecks checksOverFrames(const WindowGeometry& geometry, const WindowFrameAt& frameAt,
                                 const BoundaryFeaturesAt& boundaryFeatures);

// One candidate checked while the decode went on: the candidate as it was
// found (score and window), and what the check made of it.
struct CheckedCandidate {
  CurvePoint found;
  CurvePoint checked;
  TransitionVerdict verdict = TransitionVerdict::kExamined;
  TransitionFigures figures;
};
// By curve index.
using EarlyVerdicts = std::map<int, CheckedCandidate>;

// Whether an early check was made of exactly this candidate.
const CheckedCandidate* earlyVerdictFor(const EarlyVerdicts* early, int curveIndex, const CurvePoint& point);

// Only transitionScore, transitionStart and transitionEnd of candidates change.
// The frames come from what the decode kept; boundaryFeatures as above.
// early, when given, holds candidates already checked: one found the same
// takes its outcome from there and reads no frame. verdicts, when given,
// receives what the check made of each entry, and figures what it measured there.
void verifyGradualTransitions(std::vector<CurvePoint>& curve,
                              const std::vector<ShotRecord>& abruptShots, int frameCount,
                              const FrameStore& frames, const BoundaryFeaturesAt& boundaryFeatures,
                              std::vector<TransitionVerdict>* verdicts = nullptr,
                              std::vector<TransitionFigures>* figures = nullptr,
                              const EarlyVerdicts* early = nullptr);

}  // namespace shotscene_internal
