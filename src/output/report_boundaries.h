#pragma once
// Why each boundary of a run is where it is, as the report tells it: the
// gradual candidates the check looked at with its verdicts, and the table of
// every boundary and candidate with what decided it.
#include <string>
#include <vector>

#include "records/analysis_record.h"

namespace shotscene_internal {

struct VerdictText {
  const char* name;    // data-verdict, and the word of the statistics and the library
  const char* words;   // what a person reads
  bool confirmed;      // the candidate stays a transition
};

// The texts of a verdict the check gives a candidate; empty words for the
// entries it gives none (not looked at, or examined without an outcome).
VerdictText verdictText(TransitionVerdict verdict);

// A gradual candidate as the check left it: the window shown is the checked
// one for a confirmed candidate, the one found on the curve otherwise.
struct Candidate {
  int pair;
  float start;
  float end;
  VerdictText verdict;
  // What decided it, with the figures and thresholds where the record has them:
  // "confirmed: steady brightness change in 41.2% of sampled pixels > 15%; ...".
  std::string decision;
};

// Every candidate the check looked at, in curve order.
std::vector<Candidate> candidatesOf(const AnalysisRecord& analysis);

// The first and last 1-based frame of a candidate's window.
int windowFirstFrame(const Candidate& c);
int windowLastFrame(const Candidate& c);

// "start–end" of a candidate's window, as 1-based frames.
std::string windowFrames(const Candidate& c);

// What the report says of a frame taken for a flash.
extern const char* const kFlashDecision;

// What made the abrupt cut after lastFrame (1-based) a cut: "similarity
// 0.012 < 0.03", or the plain words where the record holds no pair scores.
std::string cutDecision(const AnalysisRecord& analysis, int lastFrame);

// Why a drop below the cut threshold is no cut: "similarity 0.000 < 0.03,
// but within 12 frames of the cut at 118 | 119".
std::string droppedCutDecision(const AnalysisRecord& analysis, const DroppedCut& dropped);

// "118 | 119": the two frames (1-based) of pair p.
std::string pairFrames(int pair);

// The folded table of every boundary, candidate, dropped cut and shot
// border, with what decided it; moreRows come last.
std::string boundaryTable(const AnalysisRecord& analysis, const std::vector<Candidate>& candidates,
                          const std::string& moreRows = "");

// One row of that table.
std::string boundaryRow(const std::string& kind, const std::string& frames, const std::string& decision);

}  // namespace shotscene_internal
