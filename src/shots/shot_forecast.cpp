#include "shots/shot_forecast.h"

#include <algorithm>

#include "shots/shot_list.h"
#include "shots/similarity_curve.h"
#include "shots/transition_reads.h"

namespace shotscene_internal {

namespace {

// Pairs the decode must be past a frame before the candidates there count as
// found and checked: the early checks keep the frames of the undecided pairs
// for windows that may still reach back, and judge only every so many pairs.
constexpr int kSettledPast = kUndecidedPairs + kEarlyJudgedEvery;
// A stretch whose candidates leave more possible shot ends than this is
// told as nothing: its keyframes wait for the shot list.
constexpr int kMostPossibleEnds = 12;
// The shot list's rule reaches this many frames either side of a cut.
constexpr int kCutRuleReach = kMinimumCutDistance + 1;
// How often the stretch past the last shot told is looked at, in pairs.
constexpr int kLookEvery = 32;

}  // namespace

ShotForecast::ShotForecast(const TransitionForecast& likely, const EarlyTransitionChecks* early, float frameRate,
                           std::function<void(const ForecastShots&)> tell)
    : likely_(likely), early_(early), tell_(std::move(tell)) {
  cuts_.frameRate = frameRate;
}

void ShotForecast::candidatesBetween(int first, int end, std::map<int, float>& checked,
                                     std::vector<int>& open) const {
  if (early_ == nullptr) {
    for (const LikelyTransition& likely : likely_.found()) {
      if (likely.centre >= first && likely.centre < end) open.push_back(likely.centre);
    }
    std::sort(open.begin(), open.end());
    open.erase(std::unique(open.begin(), open.end()), open.end());
    return;
  }
  const std::set<int>& candidates = early_->candidates();
  for (auto c = candidates.lower_bound(first); c != candidates.end() && *c < end; ++c) {
    if (early_->unchecked().count(*c) != 0) {
      open.push_back(*c);
    } else {
      checked[*c] = early_->verdicts().at(*c).checked.transitionScore;
    }
  }
}

// The shot list's own rule from the last frame told to through: every cut
// it makes there, as no rule reaches further than its 13 frames and the
// abrupt cuts that far past through are settled.
std::vector<ShotRecord> ShotForecast::settledShots(int through, const std::map<int, float>& checked) const {
  // Frames from just before the last cut told, renumbered from 1; that cut
  // and every abrupt cut up to the rule's reach past through, and the end.
  const int offset = std::max(0, told_ - kCutRuleReach);
  const int frames = through + kCutRuleReach - offset;
  std::vector<ShotRecord> abrupt;
  std::vector<int> ends = {told_};
  ends.insert(ends.end(), abruptEnds_.begin(), abruptEnds_.end());
  for (int end : ends) {
    if (end <= offset || end - offset >= frames) continue;
    ShotRecord shot;
    shot.lastFrame = end - offset;
    abrupt.push_back(shot);
  }
  abrupt.push_back(ShotRecord{});
  abrupt.back().lastFrame = frames;
  std::vector<CurvePoint> curve(static_cast<std::size_t>(frames - 1));
  for (const auto& entry : checked) {
    const int index = entry.first - offset;
    if (index >= 0 && index < frames - 1) curve[index].transitionScore = entry.second;
  }
  std::vector<ShotRecord> shots;
  for (ShotRecord shot : assembleShotList(abrupt, curve, frames)) {
    for (int* frame : {&shot.firstFrame, &shot.lastFrame, &shot.keyframe1, &shot.keyframe2, &shot.keyframe3}) {
      *frame += offset;
    }
    if (shot.lastFrame > told_ && shot.lastFrame <= through) shots.push_back(shot);
  }
  return shots;
}

void ShotForecast::tellPossible(int cut, const std::map<int, float>& checked, const std::vector<int>& open) {
  ForecastShots shots;
  shots.toldThrough = cut;
  std::vector<int> ends = {told_, cut};
  for (const ShotRecord& shot : settledShots(cut, checked)) ends.push_back(shot.lastFrame);
  for (int c : open) ends.push_back(gradualShotEnd(c));
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  if (static_cast<int>(ends.size()) <= kMostPossibleEnds) shots.possible = shotsBetweenEnds(ends);
  tell_(shots);
}

void ShotForecast::followPairs(const std::vector<PairScores>& pairs, const std::vector<int>& isolatedFrames) {
  for (int cut : followAbruptCuts(cuts_, pairs, isolatedFrames)) abruptEnds_.push_back(cut);
  const int pairsKnown = static_cast<int>(pairs.size());
  if (pairsKnown - lookedAt_ < kLookEvery) return;
  lookedAt_ = pairsKnown;
  // Every abrupt cut within the rule's reach past it is settled, every candidate before it checked.
  int through = std::min(pairsKnown - kSettledPast, cuts_.settledThrough - kCutRuleReach);
  while (through > told_ + kCutRuleReach) {
    std::map<int, float> checked;
    std::vector<int> open;
    // Curve index i cuts after frame i + 1.
    candidatesBetween(told_, through, checked, open);
    if (!open.empty()) {
      // Up to the first abrupt cut past an open candidate, every shot it may leave.
      auto cut = std::upper_bound(abruptEnds_.begin(), abruptEnds_.end(), gradualShotEnd(open.front()));
      if (cut != abruptEnds_.end() && *cut <= through) {
        std::vector<int> inside;
        for (int c : open) {
          if (gradualShotEnd(c) < *cut) inside.push_back(c);
        }
        tellPossible(*cut, checked, inside);
        told_ = *cut;
        abruptEnds_.erase(abruptEnds_.begin(), cut + 1);
        continue;
      }
      // Settled only before it.
      through = std::min(through, gradualShotEnd(open.front()) - kCutRuleReach);
      if (through <= told_) return;
    }
    ForecastShots shots;
    shots.settled = settledShots(through, checked);
    if (shots.settled.empty()) return;
    told_ = shots.settled.back().lastFrame;
    shots.toldThrough = told_;
    abruptEnds_.erase(abruptEnds_.begin(), std::upper_bound(abruptEnds_.begin(), abruptEnds_.end(), told_));
    tell_(shots);
    return;
  }
}

}  // namespace shotscene_internal
