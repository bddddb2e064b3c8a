#pragma once

namespace shotscene_internal {

// What the transition check made of one curve entry, and what it measured there.
enum class TransitionVerdict {
  kNoCandidate,      // below the candidate score or without a window: not looked at
  kBesideAbruptCut,  // left to the abrupt cut beside it
  kExamined,         // looked at; replaced by one of the outcomes below
  kGradualChange,    // confirmed: a steady brightness change between unlike ends
  kWipe,             // confirmed: a line swept across one line window between unlike ends
  kNoSteadyChange,   // rejected: no steady change, and too weak to be a wipe
  kNoSweepingLine,   // rejected: no steady change, and no line window shows a wipe
  kAlikeEnds,        // rejected: the frames at the two ends are alike
  kEndsUnreadable,   // kept as it was: an end frame cannot be read
};

// What the check measured of one examined candidate; -1 where it did not.
struct TransitionFigures {
  // The share of sampled pixels that change steadily: that of the first
  // window found steady, or the largest of all when none is.
  float steadyShare = -1;
  float endsLikeness = -1;  // the likeness of the frames at the window's two ends
};

}  // namespace shotscene_internal
