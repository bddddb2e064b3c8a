#pragma once
// Why each boundary of a run is where it is, as the report tells it: the
// gradual candidates the check looked at with its verdicts, and the table of
// every boundary and candidate with what decided it.
#include <string>
#include <vector>

#include "shots/analysis_record.h"

struct VerdictText {
  const char* name;    // data-verdict
  const char* words;   // what a person reads
  bool confirmed;      // the candidate stays a transition
};

// A gradual candidate as the check left it: the window shown is the checked
// one for a confirmed candidate, the one found on the curve otherwise.
struct Candidate {
  int pair;
  float start;
  float end;
  VerdictText verdict;
};

// Every candidate the check looked at, in curve order.
std::vector<Candidate> candidatesOf(const AnalysisRecord& analysis);

// "start–end" of a candidate's window, as 1-based frames.
std::string windowFrames(const Candidate& c);

// The folded table of every boundary and candidate, with what decided it.
std::string boundaryTable(const AnalysisRecord& analysis, const std::vector<Candidate>& candidates);
