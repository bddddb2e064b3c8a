/*
 * Puts into words what decided each cut, gradual candidate, flash and dropped cut of a run.
 * candidatesOf joins the verdicts to their curve windows and gets each sentence from decisionOf,
 * which quotes the measured figures beside their thresholds; cuts and dropped cuts get theirs from
 * cutDecision. Where the record lacks figures or thresholds, fixed words stand in. boundaryTable
 * sets the sentences in HTML rows. Pair indices count from 0 while lastFrame and the frames shown
 * count from 1, so the functions convert between the two.
 */
#include "output/report_boundaries.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "output/report_text.h"

namespace shotscene_internal {

namespace {

// The figures of one examined candidate against the thresholds they were held to.
struct CandidateFigures {
  // A reference into the record, so these figures must not outlive the analysis they were taken
  // from.
  const DecisionThresholds& thresholds;
  float score;            // as the curve found it, before the check
  TransitionFigures measured;

  // A negative share marks a figure that was not measured; decisionOf tests this before it quotes
  // the share.
  bool steadyMeasured() const { return measured.steadyShare >= 0; }
  // Strictly greater: a share exactly at the limit counts as no steady change, in keeping with the
  // ≤ that steadyText prints.
  bool steady() const { return measured.steadyShare > thresholds.steadyShare; }
  std::string steadyText() const {
    // Shares are kept as fractions and shown as percentages: 0.412 against a limit of 0.15 reads
    // as 41.2% and 15%.
    const std::string share = measuredText(100.0 * measured.steadyShare, 100.0 * thresholds.steadyShare, 1) + "%";
    const std::string limit = thresholdText(100.0 * thresholds.steadyShare) + "%";
    if (steady()) return "steady brightness change in " + share + " of sampled pixels > " + limit;
    return "no steady change: at most " + share + " of sampled pixels \u2264 " + limit;
  }
  bool endsMeasured() const { return measured.endsLikeness >= 0; }
  std::string endsText() const {
    const std::string likeness = measuredText(measured.endsLikeness, thresholds.alikeEnds, 3);
    const std::string limit = thresholdText(thresholds.alikeEnds);
    if (measured.endsLikeness >= thresholds.alikeEnds) {
      return "the two ends are alike, likeness " + likeness + " \u2265 " + limit;
    }
    return "the ends unlike, likeness " + likeness + " < " + limit;
  }
  // Against the score a candidate needs to be looked at, or the one a wipe needs.
  std::string scoreText(double threshold, const char* relation) const {
    return "score " + measuredText(score, threshold, 2) + " " + relation + " " + thresholdText(threshold);
  }
};

// The last frame of the abrupt cut a candidate was left to: the nearest one.
int nearestCut(const AnalysisRecord& analysis, int pair) {
  // 0 means that no cut was found; it cannot be mistaken for a frame, because lastFrame counts
  // from 1.
  int nearest = 0;
  // The last abrupt shot ends with the video and not at a cut, so it is left out. Writing the test
  // as s + 1 < size also keeps an empty list from wrapping below zero.
  for (std::size_t s = 0; s + 1 < analysis.abruptShots.size(); ++s) {
    const int lastFrame = analysis.abruptShots[s].lastFrame;
    if (nearest == 0 || std::abs(lastFrame - pair) < std::abs(nearest - pair)) nearest = lastFrame;
  }
  return nearest;
}

// A case that lacks a figure it would quote breaks out of the switch and ends at the fixed words,
// so no sentence shows an unmeasured value. The candidate's pair, window and verdict must be set
// beforehand, and c.pair must lie within candidateCurve, which the loop bound in candidatesOf
// ensures.
std::string decisionOf(const AnalysisRecord& analysis, const Candidate& c, TransitionVerdict verdict) {
  const std::size_t i = static_cast<std::size_t>(c.pair);
  // Without figures for this pair, or with no positive candidate threshold, there is nothing to
  // compare and the fixed words are the whole answer.
  if (i >= analysis.figures.size() || analysis.thresholds.candidateScore <= 0) return c.verdict.words;
  const CandidateFigures f{analysis.thresholds, analysis.candidateCurve[i].transitionScore, analysis.figures[i]};
  const DecisionThresholds& t = analysis.thresholds;
  const std::string looked = f.scoreText(t.candidateScore, "\u2265");
  const std::string line = "a line sweeps across frames " + windowFrames(c);
  switch (verdict) {
    case TransitionVerdict::kGradualChange:
      if (!f.steadyMeasured() || !f.endsMeasured()) break;
      return "confirmed: " + f.steadyText() + "; " + f.endsText() + "; " + looked;
    case TransitionVerdict::kWipe:
      if (!f.steadyMeasured() || !f.endsMeasured()) break;
      return "confirmed: " + line + "; " + f.steadyText() + ", but " + f.scoreText(t.strongCandidateScore, ">") +
             "; " + f.endsText();
    case TransitionVerdict::kEndsUnreadable:
      if (!f.steadyMeasured()) break;
      // The sentence also tells what the candidate had shown before its ends were looked at: the
      // steady change if there was one, otherwise the sweeping line.
      return std::string(c.verdict.words) + ", after " + (f.steady() ? f.steadyText() : line) + "; " + looked;
    case TransitionVerdict::kNoSteadyChange:
      if (!f.steadyMeasured()) break;
      // The strong score splits the candidates without steady change: at or below it they are
      // turned down here, above it the wipe and no-sweeping-line cases tell whether a line was
      // found.
      return "rejected: " + f.steadyText() + ", and " + f.scoreText(t.strongCandidateScore, "\u2264") +
             " is too weak for a wipe";
    case TransitionVerdict::kNoSweepingLine:
      if (!f.steadyMeasured()) break;
      return "rejected: " + f.steadyText() + "; " + f.scoreText(t.strongCandidateScore, ">") +
             ", but no line sweeps across";
    case TransitionVerdict::kAlikeEnds:
      if (!f.endsMeasured()) break;
      return "rejected: " + f.endsText() + "; " + looked;
    case TransitionVerdict::kBesideAbruptCut: {
      const int cut = nearestCut(analysis, c.pair);
      // With no abrupt cut in the record there is no frame to name, so the fixed words are used.
      if (cut == 0) break;
      return "rejected: left to the abrupt cut after frame " + wholeText(cut) + "; " + looked;
    }
    default:
      break;
  }
  return c.verdict.words;
}

}  // namespace

// The empty name is the mark by which candidatesOf skips an entry, so a new verdict needs its own
// case here to show up at all. Unreadable ends count as confirmed: the candidate stays a
// transition. The texts are literals, so callers may keep the pointers.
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

std::string cutDecision(const AnalysisRecord& analysis, int lastFrame) {
  // The cut after frame L (1-based) is the pair of frames L and L + 1: pair L - 1.
  const int pair = lastFrame - 1;
  // A pair outside the record, or a threshold that is not positive, leaves no comparison to show.
  if (pair < 0 || pair >= static_cast<int>(analysis.pairs.size()) || analysis.thresholds.dropSimilarity <= 0) {
    return "similarity dropped";
  }
  const PairScores& scores = analysis.pairs[static_cast<std::size_t>(pair)];
  const std::string similarity = measuredText(scores.similarity, analysis.thresholds.dropSimilarity, 3);
  // Without a single matched corner the similarity says nothing: the pair was
  // a cut because the next one matches again.
  if (scores.matchRatioEarlier == 0 && scores.matchRatioLater == 0) {
    return "no corner matched (similarity " + similarity + "), the next pair matches again";
  }
  return "similarity " + similarity + " < " + thresholdText(analysis.thresholds.dropSimilarity);
}

std::string pairFrames(int pair) { return wholeText(pair + 1) + " | " + wholeText(pair + 2); }

std::string droppedCutDecision(const AnalysisRecord& analysis, const DroppedCut& dropped) {
  // A dropped cut at pair p would lie after frame p + 1, so pair 117 is asked for as lastFrame
  // 118. The sentence opens as that of a real cut does, and the veto's rule follows.
  const std::string drop = cutDecision(analysis, dropped.pair + 1);
  switch (dropped.veto) {
    case CutVeto::nearStart:
      return drop + ", but too near the start: the first pair is never looked at";
    case CutVeto::nearEnd:
      return drop + ", but too near the end: the last pairs are never looked at";
    case CutVeto::flash:
      return drop + ", but beside the flash at frame " + wholeText(dropped.flashFrame + 1);
    case CutVeto::dissimilarStretch: {
      const double limit = analysis.thresholds.dissimilarStretch;
      return drop + ", but inside an unlike stretch: the " + wholeText(analysis.thresholds.stretchPairs) +
             " pairs before it are all below " + thresholdText(limit) + " (at most " +
             measuredText(dropped.stretchHighest, limit, 3) + ")";
    }
    case CutVeto::closeAfterCut:
      return drop + ", but within " + wholeText(dropped.spacingFrames) + " frames of the cut at " +
             pairFrames(dropped.cutPair);
  }
  // A veto without a case above is told as the bare drop.
  return drop;
}

std::vector<Candidate> candidatesOf(const AnalysisRecord& analysis) {
  std::vector<Candidate> candidates;
  // Bounded by both lists, since a verdict without a curve entry has no window to show.
  for (std::size_t i = 0; i < analysis.verdicts.size() && i < analysis.candidateCurve.size(); ++i) {
    const VerdictText verdict = verdictText(analysis.verdicts[i]);
    if (verdict.name[0] == '\0') continue;
    // A confirmed candidate past the end of the checked curve falls back to the window found on
    // the candidate curve.
    const bool checkedWindow = verdict.confirmed && i < analysis.checkedCurve.size();
    const CurvePoint& point = checkedWindow ? analysis.checkedCurve[i] : analysis.candidateCurve[i];
    // The entry goes in with an empty decision first, because decisionOf reads the pair, window
    // and verdict from it.
    candidates.push_back({static_cast<int>(i), point.transitionStart, point.transitionEnd, verdict, ""});
    candidates.back().decision = decisionOf(analysis, candidates.back(), analysis.verdicts[i]);
  }
  return candidates;
}

const char* const kFlashDecision = "taken for a flash: not a cut";

// Pair i joins frames i + 1 and i + 2 (1-based); a window from curve entry
// start to end spans frames start + 1 to end + 2.
int windowFirstFrame(const Candidate& c) { return static_cast<int>(std::lround(c.start)) + 1; }
int windowLastFrame(const Candidate& c) { return static_cast<int>(std::lround(c.end)) + 2; }

// A start of 9.6 rounds to 10 and gives frame 11; an end of 20.4 rounds to 20 and gives frame 22,
// so the text is 11–22.
std::string windowFrames(const Candidate& c) {
  return wholeText(windowFirstFrame(c)) + "\u2013" + wholeText(windowLastFrame(c));
}

// The decision is escaped because it can hold a "<", as in "similarity 0.012 < 0.03". The kind and
// the frames go in as they are, so callers must pass them free of markup characters.
std::string boundaryRow(const std::string& kind, const std::string& frames, const std::string& decision) {
  return "<tr><td>" + kind + "</td><td>" + frames + "</td><td>" + escapeHtml(decision) + "</td></tr>\n";
}

// Rows are grouped by kind and not sorted by frame across the kinds. moreRows is added unescaped
// and must already be finished table rows.
std::string boundaryTable(const AnalysisRecord& analysis, const std::vector<Candidate>& candidates,
                          const std::string& moreRows) {
  std::string page = "<details><summary>Every boundary and candidate, with what decided it</summary><table>\n"
                     "<tr><th>kind</th><th>frames</th><th>decision</th></tr>\n";
  for (std::size_t s = 0; s + 1 < analysis.abruptShots.size(); ++s) {
    const int lastFrame = analysis.abruptShots[s].lastFrame;
    // The two calls count differently: a cut after frame 118 is pair 117 for pairFrames, but
    // lastFrame 118 for cutDecision.
    page += boundaryRow("abrupt cut", pairFrames(lastFrame - 1), cutDecision(analysis, lastFrame));
  }
  for (const Candidate& c : candidates) page += boundaryRow("gradual candidate", windowFrames(c), c.decision);
  for (int position : analysis.isolatedFrames) {
    page += boundaryRow("flash", wholeText(position + 1), kFlashDecision);
  }
  for (const DroppedCut& dropped : analysis.droppedCuts) {
    page += boundaryRow("no cut", pairFrames(dropped.pair), droppedCutDecision(analysis, dropped));
  }
  page += moreRows + "</table></details>\n";
  return page;
}

}  // namespace shotscene_internal
