#include "shots/early_checks.h"

#include <algorithm>
#include <climits>
#include <map>

#include "shots/similarity_curve.h"
#include "shots/transition_admission.h"
#include "shots/transition_reads.h"

namespace shotscene_internal {

namespace {

// Over how many pairs the curve so far is judged: a stretch long enough that
// the candidates in its middle are those of the whole curve.
constexpr int kJudgedReach = 480;

const WindowSamples& unreadableSamples() {
  static const WindowSamples none;
  return none;
}

}  // namespace

EarlyTransitionChecks::EarlyTransitionChecks(const WindowGeometry& geometry,
                                             const KeptMeasure<WindowSamples>& samples,
                                             const KeptMeasure<SharedFeatures>& features, float frameRate)
    : geometry_(geometry), samples_(samples), features_(features) {
  cuts_.frameRate = frameRate;
}

void EarlyTransitionChecks::followPairs(const std::vector<PairScores>& pairs, const std::vector<int>& isolatedFrames) {
  for (int cut : followAbruptCuts(cuts_, pairs, isolatedFrames)) {
    ShotRecord shot;
    shot.lastFrame = cut;
    settledCuts_.push_back(shot);
  }
  const int pairsKnown = static_cast<int>(pairs.size());
  if (pairsKnown - judgedPairs_ < kEarlyJudgedEvery) return;
  judgedPairs_ = pairsKnown;
  judgeStretch(pairs);
}

void EarlyTransitionChecks::judgeStretch(const std::vector<PairScores>& pairs) {
  const int pairsKnown = static_cast<int>(pairs.size());
  const int first = std::max(0, pairsKnown - kJudgedReach);
  int keepFrom = pairsKnown - kUndecidedPairs;
  if (pairsKnown - first < 2 * kGroupReach + 2) {
    reads.settle(std::max(0, keepFrom));
    return;
  }
  const std::vector<PairScores> stretch(pairs.begin() + first, pairs.end());
  const int entries = static_cast<int>(stretch.size());
  const std::vector<CurvePoint> curve = analyzeSimilarityCurve(stretch, entries + 1);
  // Frames up to the last pair's later frame have been measured; below this
  // position nothing kept is left.
  const int measuredThrough = pairsKnown;
  const int released = std::max(samples_.settledBefore(), features_.settledBefore());
  // What this stretch finds where it is judged replaces what earlier ones found there.
  const int zoneStart = first + kGroupReach;
  const int zoneEnd = first + entries - kGroupReach - 1;
  candidates_.erase(candidates_.lower_bound(zoneStart), candidates_.lower_bound(zoneEnd));
  unchecked_.erase(unchecked_.lower_bound(zoneStart), unchecked_.lower_bound(zoneEnd));
  for (int i = kGroupReach; i < entries - kGroupReach - 1; ++i) {
    if (!(curve[i].transitionScore >= kCandidateScore)) continue;
    const int centre = first + i;
    CurvePoint found;
    found.transitionScore = curve[i].transitionScore;
    found.transitionStart = curve[i].transitionStart + static_cast<float>(first);
    found.transitionEnd = curve[i].transitionEnd + static_cast<float>(first);
    const int start = static_cast<int>(found.transitionStart);
    const int end = static_cast<int>(found.transitionEnd);
    // A candidate that near a cut is left to it: the cuts that far past its centre must be known.
    const bool cutsKnown = centre + kCutDistance <= cuts_.settledThrough;
    std::vector<ShotRecord> nearCuts;
    for (auto c = settledCuts_.rbegin(); c != settledCuts_.rend() && c->lastFrame > centre - 2 * kCutDistance; ++c) {
      nearCuts.push_back(*c);
    }
    if (cutsKnown && !isExaminedCandidate(found, centre, nearCuts)) continue;
    candidates_.insert(centre);
    if (earlyVerdictFor(&verdicts_, centre, found)) continue;
    unchecked_.insert(centre);
    if (start < released) continue;  // its frames are gone: the check after the decode reads them again
    if (!cutsKnown) {
      keepFrom = std::min(keepFrom, start);
      continue;
    }
    const TransitionReads needed = windowReads(start, end, isStrongCandidate(found));
    int last = INT_MIN;
    for (const std::vector<int>* list : {&needed.samplePositions, &needed.boundaryPositions}) {
      if (!list->empty()) last = std::max(last, *std::max_element(list->begin(), list->end()));
    }
    if (last > measuredThrough) {
      keepFrom = std::min(keepFrom, start);
      continue;
    }
    std::map<int, WindowSamples> window;
    for (int position : needed.samplePositions) {
      if (std::optional<WindowSamples> kept = samples_.find(position)) window.emplace(position, std::move(*kept));
    }
    const WindowFrameAt frameAt = [&window](int position) -> const WindowSamples& {
      auto kept = window.find(position);
      return kept == window.end() ? unreadableSamples() : kept->second;
    };
    const BoundaryFeaturesAt boundaryFeatures = [this](int position) {
      return features_.find(position).value_or(SharedFeatures());
    };
    CheckedCandidate checked;
    checked.found = found;
    checked.checked = found;
    checked.verdict = decideTransition(checked.checked, checksOverFrames(geometry_, frameAt, boundaryFeatures),
                                       &checked.figures);
    verdicts_.insert_or_assign(centre, checked);
    unchecked_.erase(centre);
  }
  reads.settle(std::max(0, keepFrom));
}

}  // namespace shotscene_internal
