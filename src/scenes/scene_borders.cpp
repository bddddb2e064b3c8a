#include "scenes/scene_borders.h"

namespace {

// Out of 10 000 trials: a border needs more than 19 % of them to start a
// scene at the shot, and more than 29 % when the shot before is doubtful.
constexpr int kBorderVotes = 1900;
constexpr int kStrongBorderVotes = 2900;

}  // namespace

std::vector<int> placeSceneBorders(const std::vector<int>& sceneStartVotes, int shotCount) {
  const std::vector<int>& v = sceneStartVotes;
  std::vector<int> borders;
  for (int k = 2; k <= shotCount - 2; ++k) {
    const bool startsOften = v[k] > kBorderVotes;
    // Two strong starts in a row would leave the shot between them alone on
    // weak evidence.
    const bool followsStrongPair = v[k - 1] > kStrongBorderVotes && v[k - 2] > kBorderVotes;
    const bool clearOfDoubtfulStart = v[k - 1] < kBorderVotes || v[k] > kStrongBorderVotes;
    if (startsOften && !followsStrongPair && clearOfDoubtfulStart) borders.push_back(k);
  }
  return borders;
}
