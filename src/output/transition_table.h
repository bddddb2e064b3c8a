#pragma once
// Which shot borders are abrupt cuts and which gradual transitions, as a
// table beside the shot table, "<base>_transitions.csv", in the CSV
// conventions of the exports (export_csv.h) and the statistics file: the
// shot and scene tables say where shots begin, this says how.
#include <string>

#include "records/analysis_record.h"

namespace shotscene_internal {

// The header every reader takes it by.
extern const char* const kTransitionTableHeader;

// Header "video,kind,first_frame,last_frame,confirmed,verdict,score,
// steady_share,ends_likeness,decision"; then, in frame order, a "cut" row
// per abrupt cut (the last frame before it, the first after it), a "gradual"
// row per candidate the check looked at (its window as the check left it,
// confirmed 1 or 0, the verdict's word, its score before the check and the
// figures the check measured, empty where it measured none) and a "flash"
// row per frame taken for a flash (the frame in both columns). Each row says
// what decided it, as the report page does; floats are the shortest text
// that reads back as the same 32-bit value.
std::string transitionTableCsv(const std::string& videoFileName, const AnalysisRecord& analysis);

}  // namespace shotscene_internal
