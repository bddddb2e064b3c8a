#pragma once

namespace shotscene_internal {

// A pair of adjacent frames whose similarity fell below the cut threshold but
// that did not become an abrupt cut, with the rule that kept it out.

enum class CutVeto {
  nearStart,          // the first pair, which the scan never looks at
  nearEnd,            // one of the last pairs, which the scan never looks at
  flash,              // a single frame beside it differs from both its neighbours
  dissimilarStretch,  // the pairs just before it were already unlike
  closeAfterCut,      // too soon after the cut before it
};

struct DroppedCut {
  int pair = 0;  // 0-based: the frames pair + 1 and pair + 2 (1-based)
  CutVeto veto = CutVeto::nearStart;
  int flashFrame = 0;      // flash: the 0-based position of the flash
  int cutPair = 0;         // closeAfterCut: the pair of the cut before it
  int spacingFrames = 0;   // closeAfterCut: frames after a cut in which no other is looked for
  float stretchHighest = 0;  // dissimilarStretch: the highest similarity of the pairs before it
};

}  // namespace shotscene_internal
