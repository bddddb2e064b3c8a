#pragma once
// The transition check reading the video itself: the plain reference the
// check over what the decode kept is compared against. Two threads, each
// with its own reader positioned for every candidate.
#include <string>
#include <vector>

#include "records/curve_point.h"
#include "records/shot_record.h"

namespace shotscene_internal {

void verifyGradualTransitions(std::vector<CurvePoint>& curve,
                              const std::vector<ShotRecord>& abruptShots, int frameCount,
                              const std::string& videoPath, bool downscale,
                              float horizontalFactor, float verticalFactor);

}  // namespace shotscene_internal
