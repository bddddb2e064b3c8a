#pragma once
// Gradual-transition candidates + what the decode kept of the video's frames
// -> each candidate confirmed, rejected (score 0, window -1, -1) or left
// alone (near an abrupt cut).
#include <functional>
#include <vector>

#include "records/curve_point.h"
#include "records/shot_record.h"
#include "records/transition_verdict.h"
#include "shots/frame_store.h"

// Only transitionScore, transitionStart and transitionEnd of candidates change.
// The frames come from what the decode kept; boundaryFeatures gives the
// features of the frame at a 0-based position as the check reduces it, or
// null where that frame cannot be read. verdicts, when given, receives
// what the check made of each entry, and figures what it measured there.
void verifyGradualTransitions(std::vector<CurvePoint>& curve,
                              const std::vector<ShotRecord>& abruptShots, int frameCount,
                              const FrameStore& frames,
                              const std::function<SharedFeatures(int position)>& boundaryFeatures,
                              std::vector<TransitionVerdict>* verdicts = nullptr,
                              std::vector<TransitionFigures>* figures = nullptr);
