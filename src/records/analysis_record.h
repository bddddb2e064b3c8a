#pragma once
// What the shot side found on its way to the shots, kept for a program that
// shows why each boundary is where it is. Filled only when asked for.
#include <vector>

#include "records/curve_point.h"
#include "records/dropped_cut.h"
#include "records/pair_scores.h"
#include "records/shot_record.h"
#include "records/transition_verdict.h"

namespace shotscene_internal {

// The thresholds the shot side decided by, for telling why.
struct DecisionThresholds {
  double dropSimilarity = 0;        // an abrupt cut: a pair's similarity below it
  double candidateScore = 0;        // a gradual candidate is looked at from this score on
  double strongCandidateScore = 0;  // above it, one without steady change may still be a wipe
  double steadyShare = 0;           // a steady change: more than this share of sampled pixels
  double alikeEnds = 0;             // end frames at least this alike: no transition
  double dissimilarStretch = 0;     // a drop after stretchPairs pairs all below this is no cut
  int stretchPairs = 0;
};

struct AnalysisRecord {
  float frameRate = 0;
  int frameCount = 0;
  // Entry i belongs to pair i (frames i and i + 1, 0-based), as found before
  // the check: every gradual candidate with its window.
  std::vector<CurvePoint> candidateCurve;
  // The same entries after the check: confirmed windows (a wipe's may move),
  // rejected ones at score 0.
  std::vector<CurvePoint> checkedCurve;
  // What the check made of each entry, and what it measured there.
  std::vector<TransitionVerdict> verdicts;
  std::vector<TransitionFigures> figures;
  // Entry i: the scores of pair i.
  std::vector<PairScores> pairs;
  DecisionThresholds thresholds;
  std::vector<ShotRecord> abruptShots;  // lastFrame (1-based) of each shot cut by abrupt cuts alone
  std::vector<int> isolatedFrames;      // 0-based positions taken for flashes, ascending
  std::vector<DroppedCut> droppedCuts;  // drops below the cut threshold that are no cut, in pair order
  std::vector<ShotRecord> shots;        // the final shot list
};

}  // namespace shotscene_internal
