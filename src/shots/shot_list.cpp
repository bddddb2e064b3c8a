/*
 * Merges abrupt shot ends with the curve's confirmed transitions into one sorted list of cuts,
 * then turns each cut into a shot that starts right after the one before. Final shots and possible
 * ones get their quarter keyframes from the same code, so equal frame ranges have equal keyframes.
 */
#include "shots/shot_list.h"

#include <algorithm>

namespace shotscene_internal {

namespace {

constexpr double kConfirmedTransition = 0.3;

}  // namespace

void setQuarterKeyframes(ShotRecord& shot) {
  // Integer division rounds down: frames 1 to 10 give quarter 2 and keyframes 3, 5 and 7, and a
  // shot of four frames or fewer has all three on its first frame.
  const int quarter = (shot.lastFrame - shot.firstFrame) / 4;
  shot.keyframe1 = shot.firstFrame + quarter;
  shot.keyframe2 = shot.firstFrame + 2 * quarter;
  shot.keyframe3 = shot.firstFrame + 3 * quarter;
}

std::vector<ShotRecord> shotsBetweenEnds(const std::vector<int>& ends) {
  std::vector<ShotRecord> shots;
  for (std::size_t x = 0; x < ends.size(); ++x) {
    for (std::size_t y = x + 1; y < ends.size(); ++y) {
      ShotRecord shot;
      shot.firstFrame = ends[x] + 1;
      shot.lastFrame = ends[y];
      setQuarterKeyframes(shot);
      shots.push_back(shot);
    }
  }
  return shots;
}

int gradualShotEnd(int curveIndex) {
  // Curve entry i joins the 0-based frames i and i + 1, the 1-based frames
  // i + 1 and i + 2: the shot ends at the earlier frame of the centre pair.
  return curveIndex + 1;
}

std::vector<ShotRecord> assembleShotList(const std::vector<ShotRecord>& abruptShots,
                                         const std::vector<CurvePoint>& curve, int frameCount) {
  std::vector<int> cutPositions;
  cutPositions.reserve(abruptShots.size());
  for (const ShotRecord& shot : abruptShots) cutPositions.push_back(shot.lastFrame);

  int i = 0;
  while (i < frameCount - 1) {
    if (!(curve[i].transitionScore > kConfirmedTransition)) {
      ++i;
      continue;
    }
    const int cut = gradualShotEnd(i);
    // Abrupt cuts, and earlier transitions, take precedence over a nearby transition.
    const auto near = std::find_if(cutPositions.begin(), cutPositions.end(), [cut](int end) {
      return end - (kMinimumCutDistance + 1) < cut && cut < end + (kMinimumCutDistance + 1);
    });
    if (near != cutPositions.end()) {
      // Resumes at the first entry whose cut is clear of that end: an end at 100 blocks cuts 88 to
      // 112, so the scan goes on at entry 112, cut 113.
      i = *near + kMinimumCutDistance;
    } else {
      cutPositions.push_back(cut);
      i += kMinimumCutDistance + 1;
    }
  }
  // Transitions were appended behind the abrupt ends, and the tiling below needs ascending cuts.
  std::sort(cutPositions.begin(), cutPositions.end());

  std::vector<ShotRecord> shots(cutPositions.size());
  for (std::size_t j = 0; j < shots.size(); ++j) {
    shots[j].firstFrame = j == 0 ? 1 : shots[j - 1].lastFrame + 1;
    shots[j].lastFrame = cutPositions[j];
    setQuarterKeyframes(shots[j]);
  }
  return shots;
}

}  // namespace shotscene_internal
