#pragma once
// What the shot side found on its way to the shots, kept for a program that
// shows why each boundary is where it is. Filled only when asked for.
#include <vector>

#include "records/curve_point.h"
#include "records/shot_record.h"
#include "records/transition_verdict.h"

struct AnalysisRecord {
  float frameRate = 0;
  int frameCount = 0;
  // Entry i belongs to pair i (frames i and i + 1, 0-based), as found before
  // the check: every gradual candidate with its window.
  std::vector<CurvePoint> candidateCurve;
  // The same entries after the check: confirmed windows (a wipe's may move),
  // rejected ones at score 0.
  std::vector<CurvePoint> checkedCurve;
  // What the check made of each entry.
  std::vector<TransitionVerdict> verdicts;
  std::vector<ShotRecord> abruptShots;  // lastFrame (1-based) of each shot cut by abrupt cuts alone
  std::vector<int> isolatedFrames;      // 0-based positions taken for flashes, ascending
  std::vector<ShotRecord> shots;        // the final shot list
};
