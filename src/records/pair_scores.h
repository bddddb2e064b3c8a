#pragma once

namespace shotscene_internal {

// The five scores of one pair of adjacent frames. Pair k joins the 0-based
// frames k and k + 1; all zero when frame k + 1 is unreadable.
struct PairScores {
  float histCorrelation = 0;
  float histBhattSimilarity = 0;
  float matchRatioEarlier = 0;
  float matchRatioLater = 0;
  float similarity = 0;
};

}  // namespace shotscene_internal
