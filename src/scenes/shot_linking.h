#pragma once
// The literal shot linking trial over n x n matrices: the reference that the
// film-scale votes are checked against (quadratic per trial). Each trial
// yields the shots at which a new scene starts; votes count, per shot, the
// trials in which a scene started there.
#include <vector>

#include "scenes/link_trials.h"

namespace shotscene_internal {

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

}  // namespace shotscene_internal
