/*
 * Works out which frames the transition check may read, so that they are kept before it runs.
 * windowReads lists the positions for one window, using the same line windows as the check.
 * transitionReads merges these lists over a finished curve, while TransitionReadPlan asks for them
 * piece by piece as the forecast grows.
 */
#include "shots/transition_reads.h"

#include <algorithm>

#include "shots/transition_admission.h"
#include "shots/transition_decision.h"

namespace shotscene_internal {

TransitionReads windowReads(int first, int last, bool strong) {
  TransitionReads reads;
  reads.boundaryPositions = {first, last};
  int sampleEnd = last;
  if (strong) {
    // A wipe may take over any of these windows, so both ends of each are boundary candidates. For
    // 0 to 25 the last line window ends at 40, and the samples run from 0 to 39 instead of 0 to
    // 24.
    for (const LineWindow& window : lineWindows(first, last)) {
      reads.boundaryPositions.push_back(window.first);
      reads.boundaryPositions.push_back(window.end);
      sampleEnd = std::max(sampleEnd, window.end);
    }
  }
  for (int position = first; position < sampleEnd; ++position) reads.samplePositions.push_back(position);
  return reads;
}

TransitionReads transitionReads(const std::vector<CurvePoint>& curve,
                                const std::vector<ShotRecord>& abruptShots, int frameCount,
                                const EarlyVerdicts* early) {
  std::vector<int> positions;
  std::vector<int> samples;
  const int entries = std::min(frameCount - 1, static_cast<int>(curve.size()));
  for (int i = 0; i < entries; ++i) {
    const CurvePoint& point = curve[i];
    // The same admission and early lookup as in the check; if the two differed, the check could
    // ask for frames that were not requested.
    if (!isExaminedCandidate(point, i, abruptShots) || earlyVerdictFor(early, i, point)) continue;
    const TransitionReads reads = windowReads(static_cast<int>(point.transitionStart),
                                              static_cast<int>(point.transitionEnd), isStrongCandidate(point));
    positions.insert(positions.end(), reads.boundaryPositions.begin(), reads.boundaryPositions.end());
    samples.insert(samples.end(), reads.samplePositions.begin(), reads.samplePositions.end());
  }
  // Windows overlap and line windows share ends with them, so positions repeat; sorting first
  // brings equal ones together for unique.
  for (std::vector<int>* list : {&positions, &samples}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  return {samples, positions};
}

// The arguments are ignored: progress is read from the forecast, and nothing happens until its
// round count changes. The index into found() carries over between calls, so each transition is
// asked for once.
void TransitionReadPlan::followPairs(const std::vector<PairScores>&, const std::vector<int>&) {
  if (forecast_.rounds() == roundsSeen_) return;
  roundsSeen_ = forecast_.rounds();
  const std::vector<LikelyTransition>& found = forecast_.found();
  for (; transitionsSeen_ < found.size(); ++transitionsSeen_) {
    const LikelyTransition& t = found[transitionsSeen_];
    const TransitionReads reads = windowReads(t.firstPosition, t.lastPosition, true);
    for (int position : reads.samplePositions) samples.ask(position);
    for (int position : reads.boundaryPositions) boundaries.ask(position);
  }
  // The settled bound trails the judged pairs by 200, so 1000 judged pairs settle up to 800. New
  // transitions are asked for before it moves.
  samples.settle(forecast_.judgedPairs() - kUndecidedPairs);
  boundaries.settle(forecast_.judgedPairs() - kUndecidedPairs);
}

}  // namespace shotscene_internal
