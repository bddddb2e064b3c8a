#include "shots/transition_admission.h"

#include <cstdlib>

namespace shotscene_internal {

namespace {

bool nearAbruptCut(const std::vector<ShotRecord>& abruptShots, int curveIndex) {
  // A shot's lastFrame (1-based) is compared with the curve index (0-based)
  // as it stands: the proximity rule was set in these terms.
  for (const ShotRecord& shot : abruptShots) {
    if (std::abs(shot.lastFrame - curveIndex) < kCutDistance) return true;
  }
  return false;
}

}  // namespace

TransitionVerdict admitCandidate(const CurvePoint& point, int curveIndex, const std::vector<ShotRecord>& abruptShots) {
  if (!(point.transitionScore >= kCandidateScore)) return TransitionVerdict::kNoCandidate;
  // Candidates beside an abrupt cut are left to the shot list, which prefers the cut.
  if (nearAbruptCut(abruptShots, curveIndex)) return TransitionVerdict::kBesideAbruptCut;
  if (static_cast<int>(point.transitionEnd) - static_cast<int>(point.transitionStart) < 0) {
    return TransitionVerdict::kNoCandidate;
  }
  return TransitionVerdict::kExamined;
}

bool isExaminedCandidate(const CurvePoint& point, int curveIndex, const std::vector<ShotRecord>& abruptShots) {
  return admitCandidate(point, curveIndex, abruptShots) == TransitionVerdict::kExamined;
}

}  // namespace shotscene_internal
