#include "output/report_boundaries.h"

#include <cmath>

#include "output/report_text.h"

namespace {

VerdictText verdictText(TransitionVerdict verdict) {
  switch (verdict) {
    case TransitionVerdict::kGradualChange: return {"gradual-change", "confirmed: steady brightness change", true};
    case TransitionVerdict::kWipe: return {"wipe", "confirmed: a line sweeps across", true};
    case TransitionVerdict::kEndsUnreadable: return {"ends-unreadable", "kept: an end frame cannot be read", true};
    case TransitionVerdict::kNoSteadyChange: return {"no-steady-change", "rejected: no steady change", false};
    case TransitionVerdict::kNoSweepingLine: return {"no-sweeping-line", "rejected: no sweeping line", false};
    case TransitionVerdict::kAlikeEnds: return {"alike-ends", "rejected: the two ends are alike", false};
    case TransitionVerdict::kBesideAbruptCut: return {"beside-abrupt-cut", "rejected: beside an abrupt cut", false};
    default: return {"", "", false};
  }
}

}  // namespace

std::vector<Candidate> candidatesOf(const AnalysisRecord& analysis) {
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < analysis.verdicts.size() && i < analysis.candidateCurve.size(); ++i) {
    const VerdictText verdict = verdictText(analysis.verdicts[i]);
    if (verdict.name[0] == '\0') continue;
    const bool checkedWindow = verdict.confirmed && i < analysis.checkedCurve.size();
    const CurvePoint& point = checkedWindow ? analysis.checkedCurve[i] : analysis.candidateCurve[i];
    candidates.push_back({static_cast<int>(i), point.transitionStart, point.transitionEnd, verdict});
  }
  return candidates;
}

// Pair i joins frames i + 1 and i + 2 (1-based); a window from curve entry
// start to end spans frames start + 1 to end + 2.
std::string windowFrames(const Candidate& c) {
  return wholeText(std::lround(c.start) + 1) + "\u2013" + wholeText(std::lround(c.end) + 2);
}

std::string boundaryTable(const AnalysisRecord& analysis, const std::vector<Candidate>& candidates) {
  std::string page = "<details><summary>Every boundary and candidate, with what decided it</summary><table>\n"
                     "<tr><th>kind</th><th>frames</th><th>decision</th></tr>\n";
  for (std::size_t s = 0; s + 1 < analysis.abruptShots.size(); ++s) {
    const int lastFrame = analysis.abruptShots[s].lastFrame;
    page += "<tr><td>abrupt cut</td><td>" + wholeText(lastFrame) + " | " + wholeText(lastFrame + 1) +
            "</td><td>similarity dropped</td></tr>\n";
  }
  for (const Candidate& c : candidates) {
    page += std::string("<tr><td>gradual candidate</td><td>") + windowFrames(c) + "</td><td>" + c.verdict.words +
            "</td></tr>\n";
  }
  for (int position : analysis.isolatedFrames) {
    page += "<tr><td>flash</td><td>" + wholeText(position + 1) + "</td><td>taken for a flash: not a cut</td></tr>\n";
  }
  page += "</table></details>\n";
  return page;
}
