#pragma once

namespace shotscene_internal {

// One entry of the smoothed similarity curve, with the gradual-transition
// candidate the grouping of its minima may put there. Entry i belongs to
// pair i (the 0-based frames i and i + 1). Bounds and transition ends are
// curve indices held as floats.
struct CurvePoint {
  float smoothedSimilarity = 0;
  float slope = 0;
  float minimumDepth = 0;
  float leftBound = 0;
  float rightBound = 0;
  float transitionScore = 0;  // > 0 at a candidate's centre
  float transitionStart = 0;
  float transitionEnd = 0;
};

}  // namespace shotscene_internal
