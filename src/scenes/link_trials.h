#pragma once
// What every shot linking trial shares: its two random parameters, the frames
// between two shots and the colour distance of two shots. A trial links shots
// that look alike and lie close in time; every link binds the shots between
// its ends into one scene.
#include <vector>

#include "records/shot_row.h"
#include "scenes/keyframe_signatures.h"

namespace shotscene_internal {

// Shots with this many frames or more between them are never linked.
constexpr float kFarApartFrames = 4300;
constexpr int kLinkTrialCount = 10000;

// The two random parameters of one trial.
struct LinkTrial {
  int maxFrameGap = 0;         // frames between two linked shots, 700 to 4 999
  double linkThreshold = 0;    // colour distance below which shots link, 0 to 0.75
};

// The trial parameters from two 15-bit draws.
LinkTrial linkTrialFromDraws(int r1, int r2);

// trialCount trials from a fresh scene random source, r1 then r2 per trial.
std::vector<LinkTrial> drawLinkTrials(int trialCount);

// Frames between the end of the earlier shot and the start of the later one,
// in float arithmetic as the rows hold them.
inline float framesBetween(const ShotRow& earlier, const ShotRow& later) {
  return later.firstFrame - earlier.lastFrame - 1;
}

// The smallest Euclidean distance between any keyframe signature of shot i
// and any of shot j (float sums in bin order, float square roots).
float shotDistance(const std::vector<KeyframeSignature>& signatures, int i, int j);

}  // namespace shotscene_internal
