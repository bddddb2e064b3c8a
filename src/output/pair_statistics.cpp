/*
 * Builds the CSV text with a header and one row per frame pair, joining the pair's own scores with
 * its smoothed similarity and verdict. The verdicts are first spread over a vector indexed by
 * pair, so each row finds its own by position.
 */
#include "output/pair_statistics.h"

#include <charconv>
#include <vector>

#include "output/export_csv.h"
#include "output/report_boundaries.h"

namespace {

// Shortest round trip: a reader that parses the text as a 32-bit float gets the very value.
std::string floatText(float value) {
  // to_chars writes no terminating null, so the end pointer gives the length. A long case such as
  // -1.1754944e-38 takes 14 characters.
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

}  // namespace

std::string pairStatisticsCsv(const std::string& videoFileName, const AnalysisRecord& analysis) {
  std::vector<const char*> verdictAt(analysis.pairs.size(), "");
  for (const Candidate& candidate : candidatesOf(analysis)) {
    if (candidate.pair >= 0 && candidate.pair < static_cast<int>(verdictAt.size())) {
      // Only the pointer is kept; it stays valid after the candidates are gone because the names
      // are string literals.
      verdictAt[static_cast<std::size_t>(candidate.pair)] = candidate.verdict.name;
    }
  }
  std::string text = csvRow({"video", "frame", "next_frame", "hist_correlation", "hist_bhatt_similarity",
                             "match_ratio_earlier", "match_ratio_later", "similarity", "smoothed_similarity",
                             "verdict"});
  const std::string video = asTextCell(videoFileName);
  for (std::size_t i = 0; i < analysis.pairs.size(); ++i) {
    const PairScores& pair = analysis.pairs[i];
    // The curve may be shorter than the list of pairs; rows past its end get 0.
    const float smoothed = i < analysis.checkedCurve.size() ? analysis.checkedCurve[i].smoothedSimilarity : 0;
    text += csvRow({video, std::to_string(i + 1), std::to_string(i + 2), floatText(pair.histCorrelation),
                    floatText(pair.histBhattSimilarity), floatText(pair.matchRatioEarlier),
                    floatText(pair.matchRatioLater), floatText(pair.similarity), floatText(smoothed),
                    verdictAt[i]});
  }
  return text;
}
