/*
 * Turns the analysis record into CSV text, one row per pair under a fixed header. The verdicts
 * come from candidatesOf as a sparse list, so they are first spread over an array with one slot
 * per pair; the row loop then reads scores, smoothed curve and verdict by the same index.
 */
#include "output/pair_statistics.h"

#include <vector>

#include "output/export_csv.h"
#include "output/report_boundaries.h"

namespace shotscene_internal {

std::string pairStatisticsCsv(const std::string& videoFileName, const AnalysisRecord& analysis) {
  // The pointers outlive the candidate list, since verdictText hands out string literals.
  std::vector<const char*> verdictAt(analysis.pairs.size(), "");
  for (const Candidate& candidate : candidatesOf(analysis)) {
    if (candidate.pair >= 0 && candidate.pair < static_cast<int>(verdictAt.size())) {
      verdictAt[static_cast<std::size_t>(candidate.pair)] = candidate.verdict.name;
    }
  }
  std::string text = csvRow({"video", "frame", "next_frame", "hist_correlation", "hist_bhatt_similarity",
                             "match_ratio_earlier", "match_ratio_later", "similarity", "smoothed_similarity",
                             "verdict"});
  const std::string video = asTextCell(videoFileName);
  for (std::size_t i = 0; i < analysis.pairs.size(); ++i) {
    const PairScores& pair = analysis.pairs[i];
    // Pairs past the end of the checked curve get 0.
    const float smoothed = i < analysis.checkedCurve.size() ? analysis.checkedCurve[i].smoothedSimilarity : 0;
    text += csvRow({video, std::to_string(i + 1), std::to_string(i + 2), floatCell(pair.histCorrelation),
                    floatCell(pair.histBhattSimilarity), floatCell(pair.matchRatioEarlier),
                    floatCell(pair.matchRatioLater), floatCell(pair.similarity), floatCell(smoothed),
                    verdictAt[i]});
  }
  return text;
}

}  // namespace shotscene_internal
