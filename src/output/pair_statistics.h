#pragma once
// The measures behind every boundary as a table, "<base>_stats.csv": one row
// per pair of adjacent frames, with the CSV conventions of the exports
// (export_csv.h), for tuning and plotting elsewhere.
#include <string>

#include "records/analysis_record.h"

namespace shotscene_internal {

// Header "video,frame,next_frame,hist_correlation,hist_bhatt_similarity,
// match_ratio_earlier,match_ratio_later,similarity,smoothed_similarity,verdict";
// then pair i: the video's file name, its frames i + 1 and i + 2 (1-based),
// its five scores, the smoothed similarity of curve entry i, each the shortest
// text that reads back as the same 32-bit float, and the check's verdict
// where a gradual candidate is centred there ("alike-ends"), empty elsewhere.
std::string pairStatisticsCsv(const std::string& videoFileName, const AnalysisRecord& analysis);

}  // namespace shotscene_internal
