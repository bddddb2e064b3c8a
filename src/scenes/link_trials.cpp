/*
 * Supplies the linking trials with their random parameters and with the colour distance they
 * compare against them. Each trial consumes two consecutive draws of one generator, so the trial
 * list is the same on every call with the same count.
 */
#include "scenes/link_trials.h"

#include <cmath>

#include "scenes/scene_random.h"

namespace shotscene_internal {

namespace {

constexpr int kShortestMaxFrameGap = 700;
constexpr double kMaxFrameGapSpread = -4300;
constexpr double kHighestLinkThreshold = 0.75;
constexpr float kNoDistanceYet = 10000.0f;

}  // namespace

// A draw r1 of 16384 gives 700 + 2150 = 2850 frames, and the largest, 32767, gives 4999. The
// threshold includes both its ends: r2 = 0 gives 0, r2 = 32767 gives 0.75.
LinkTrial linkTrialFromDraws(int r1, int r2) {
  LinkTrial trial;
  // Truncating the negative product drops the fraction of a frame: 700 + floor(4300 r1 / 32768).
  trial.maxFrameGap =
      kShortestMaxFrameGap - static_cast<int>(r1 * (1.0 / 32768) * kMaxFrameGapSpread);
  trial.linkThreshold = r2 / static_cast<double>(kSceneRandomMax) * kHighestLinkThreshold;
  return trial;
}

std::vector<LinkTrial> drawLinkTrials(int trialCount) {
  SceneRandom random;
  std::vector<LinkTrial> trials;
  // A negative count would turn into a huge unsigned size here.
  trials.reserve(trialCount > 0 ? trialCount : 0);
  for (int t = 0; t < trialCount; ++t) {
    // Separate statements fix which draw becomes r1; as call arguments their order would be
    // unspecified.
    const int r1 = nextSceneRandom(random);
    const int r2 = nextSceneRandom(random);
    trials.push_back(linkTrialFromDraws(r1, r2));
  }
  return trials;
}

float shotDistance(const std::vector<KeyframeSignature>& signatures, int i, int j) {
  const float* earlier[3];
  const float* later[3];
  for (int k = 0; k < 3; ++k) {
    earlier[k] = signatures[3 * static_cast<std::size_t>(i) + k].bins.data();
    later[k] = signatures[3 * static_cast<std::size_t>(j) + k].bins.data();
  }
  // Nine sums side by side; each still adds its squares in bin order.
  float sums[9] = {};
  for (int bin = 0; bin < kSignatureLength; ++bin) {
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) {
        const float difference = earlier[a][bin] - later[b][bin];
        sums[3 * a + b] += difference * difference;
      }
    }
  }
  // Channels sum to at most 1, so real distances stay below 2.5 and replace this start value. Two
  // all-zero signatures are at distance 0.
  float distance = kNoDistanceYet;
  for (float sum : sums) {
    const float root = std::sqrt(sum);
    if (distance > root) distance = root;
  }
  return distance;
}

}  // namespace shotscene_internal
