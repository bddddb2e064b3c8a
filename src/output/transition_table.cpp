/*
 * Builds the transitions CSV in memory from an analysis record. Cuts, gradual candidates and
 * flashes are gathered in turn as rows holding two numeric frames for sorting and ready-made cells
 * for printing. One sort then puts the three kinds into frame order, and the video name is put in
 * front of each row as it is written.
 */
#include "output/transition_table.h"

#include <algorithm>
#include <vector>

#include "output/export_csv.h"
#include "output/report_boundaries.h"

namespace shotscene_internal {

const char* const kTransitionTableHeader =
    "video,kind,first_frame,last_frame,confirmed,verdict,score,steady_share,ends_likeness,decision";

namespace {

struct TransitionRow {
  int firstFrame;
  int lastFrame;
  std::vector<std::string> fields;  // from the kind on
};

// -1 stands for a figure the check did not measure.
std::string measuredCell(float value) { return value < 0 ? "" : floatCell(value); }

}  // namespace

std::string transitionTableCsv(const std::string& videoFileName, const AnalysisRecord& analysis) {
  std::vector<TransitionRow> rows;
  // The last shot of the abrupt cuts alone ends with the video, not at a cut.
  for (std::size_t s = 0; s + 1 < analysis.abruptShots.size(); ++s) {
    // The number is 1-based and belongs to the frame before the cut: a shot ending at 120 gives
    // the row 120, 121.
    const int lastFrame = analysis.abruptShots[s].lastFrame;
    rows.push_back({lastFrame, lastFrame + 1,
                    {"cut", std::to_string(lastFrame), std::to_string(lastFrame + 1), "", "", "", "", "",
                     cutDecision(analysis, lastFrame)}});
  }
  for (const Candidate& c : candidatesOf(analysis)) {
    // An index past the end of either vector is tolerated: the score then prints as 0 and the
    // figures take their defaults.
    const std::size_t i = static_cast<std::size_t>(c.pair);
    const float score = i < analysis.candidateCurve.size() ? analysis.candidateCurve[i].transitionScore : 0;
    const TransitionFigures figures = i < analysis.figures.size() ? analysis.figures[i] : TransitionFigures{};
    const int first = windowFirstFrame(c);
    const int last = windowLastFrame(c);
    rows.push_back({first, last,
                    {"gradual", std::to_string(first), std::to_string(last), c.verdict.confirmed ? "1" : "0",
                     c.verdict.name, floatCell(score), measuredCell(figures.steadyShare),
                     measuredCell(figures.endsLikeness), c.decision}});
  }
  for (int position : analysis.isolatedFrames) {
    // Positions are 0-based and the table 1-based, so position 41 is written as 42.
    const std::string frame = std::to_string(position + 1);
    rows.push_back({position + 1, position + 1, {"flash", frame, frame, "", "", "", "", "", kFlashDecision}});
  }
  // Rows with the same two frames keep the order they were added in: cut, gradual, flash.
  std::stable_sort(rows.begin(), rows.end(), [](const TransitionRow& a, const TransitionRow& b) {
    return a.firstFrame != b.firstFrame ? a.firstFrame < b.firstFrame : a.lastFrame < b.lastFrame;
  });

  std::string text = std::string(kTransitionTableHeader) + "\r\n";
  const std::string video = asTextCell(videoFileName);
  for (TransitionRow& row : rows) {
    // The nine cells from the kind on become the header's ten columns here.
    row.fields.insert(row.fields.begin(), video);
    text += csvRow(row.fields);
  }
  return text;
}

}  // namespace shotscene_internal
