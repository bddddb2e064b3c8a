#pragma once
// Shot linking trials: shots that look alike and lie close in time are
// linked, every link binds the shots between its ends into one scene, and
// each trial yields the shots at which a new scene starts. Votes count, per
// shot, the trials in which a scene started there.
//
// Two ways to the same votes: the literal trial over n x n matrices (the
// reference, quadratic per trial) and sceneStartVotes, whose cost per trial
// grows with n and whose set-up grows with the pairs closer than 4 300 frames.
#include <vector>

#include "output/shot_table.h"
#include "scenes/keyframe_signatures.h"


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

// ---- The literal trial -------------------------------------------------

// n x n cells: exactly 1.0 = never linked (far apart, the diagonal, or a
// computed distance of 1.0), exactly 0.0 = not computed yet, else the
// cached distance.
struct DistanceCache {
  int shotCount = 0;
  std::vector<float> cells;
  float& at(int i, int j) { return cells[static_cast<std::size_t>(i) * shotCount + j]; }
};

struct ShotLink {
  int earlierShot = 0;
  int laterShot = 0;
};

// Far-apart pairs and the diagonal 1.0, every other cell 0.0.
DistanceCache makeDistanceCache(const std::vector<ShotRow>& rows, int shotCount);

// shotDistance, stored in cells (i, j) and (j, i).
float cachedShotDistance(DistanceCache& cache, const std::vector<KeyframeSignature>& signatures,
                         int i, int j);

// Examines spans from long to short; a link blocks every pair inside its span
// for the rest of the trial. blockedPairs (n x n) is rebuilt; returns the count.
int findShotLinks(std::vector<int>& blockedPairs, DistanceCache& cache,
                  const std::vector<KeyframeSignature>& signatures,
                  const std::vector<ShotRow>& rows, std::vector<ShotLink>& links, int shotCount,
                  int maxFrameGap, double linkThreshold);

// adjacency (n x n, 0/1, diagonal set) -> shots 1..n-1 at which a scene
// starts, in increasing order; returns their count.
int collectSceneStarts(int shotCount, const std::vector<int>& adjacency, std::vector<int>& starts);

// Runs the trials over the first shotCount shots with the matrices above.
std::vector<int> literalSceneStartVotes(const std::vector<ShotRow>& rows,
                                        const std::vector<KeyframeSignature>& signatures,
                                        int shotCount, const std::vector<LinkTrial>& trials);

// ---- The trials at film scale -------------------------------------------

// The same votes as literalSceneStartVotes (entries 0..shotCount-1) for
// trials whose thresholds are at most 1.0, as drawn trials' are (0.75 at
// most), so that a distance of exactly 1.0 never links.
std::vector<int> sceneStartVotes(const std::vector<ShotRow>& rows,
                                 const std::vector<KeyframeSignature>& signatures, int shotCount,
                                 const std::vector<LinkTrial>& trials);
