#pragma once
// Gradual-transition candidates + the video -> each candidate confirmed,
// rejected (score 0, window -1, -1) or left alone (near an abrupt cut).
#include <string>
#include <vector>

#include "shots/shot_record.h"
#include "shots/similarity_curve.h"

// Runs on two threads, each with its own reader, detector and matcher.
// Only transitionScore, transitionStart and transitionEnd of candidates change.
void verifyGradualTransitions(std::vector<CurvePoint>& curve,
                              const std::vector<ShotRecord>& abruptShots, int frameCount,
                              const std::string& videoPath, bool downscale,
                              float horizontalFactor, float verticalFactor);
