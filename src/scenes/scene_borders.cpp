/*
 * Judges each possible border from the votes at its shot and at the two shots before it, then
 * collects the accepted ones in order.
 */
#include "scenes/scene_borders.h"

namespace shotscene_internal {

BorderDecision sceneBorderDecision(const std::vector<int>& sceneStartVotes, int shotCount, int k) {
  // Besides ruling out early borders, this keeps k - 1 and k - 2 valid indices below.
  if (k < 2) return BorderDecision::nearStart;
  if (k > shotCount - 2) return BorderDecision::nearEnd;
  const std::vector<int>& v = sceneStartVotes;
  if (!(v[k] > kBorderVotes)) return BorderDecision::linkedTooOften;
  // Two strong starts in a row would leave the shot between them alone on
  // weak evidence.
  if (v[k - 1] > kStrongBorderVotes && v[k - 2] > kBorderVotes) return BorderDecision::afterStrongPair;
  // With 2000 votes at k - 1, 2500 at k are too few but 2901 suffice.
  if (!(v[k - 1] < kBorderVotes || v[k] > kStrongBorderVotes)) return BorderDecision::besideDoubtful;
  return BorderDecision::border;
}

std::vector<int> placeSceneBorders(const std::vector<int>& sceneStartVotes, int shotCount) {
  std::vector<int> borders;
  for (int k = 2; k <= shotCount - 2; ++k) {
    if (sceneBorderDecision(sceneStartVotes, shotCount, k) == BorderDecision::border) borders.push_back(k);
  }
  return borders;
}

}  // namespace shotscene_internal
