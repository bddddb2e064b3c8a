/*
 * Judges one candidate by asking up to three questions through CandidateChecks, the later ones
 * only if the earlier answers leave it open. A steady brightness change, or for a strong candidate
 * a slanted line, keeps it alive; then the frames at its two ends must differ. The point is edited
 * in place: rejection clears its score and window, and a wipe moves the window before the ends are
 * compared.
 */
#include "shots/transition_decision.h"

#include <cmath>

namespace shotscene_internal {

namespace {

constexpr int kShortWindow = 12;  // frames tested in one piece
constexpr int kMonotonicStep = 2;
constexpr int kMonotonicLength = 10;
constexpr int kLineStep = 10;
constexpr int kLineLength = 20;

// Long windows are tried in overlapping ten-frame pieces, the first steady one
// deciding. share receives that piece's share, or the largest when none is steady.
bool hasMonotonicChange(const CandidateChecks& frames, int first, int last, float& share) {
  // Up to 12 frames are tested whole. A longer window has at least 13, so at least (13 - 10) / 2 =
  // 1 piece runs and share is set on either path. A window of 30 frames gives 10 pieces, starting
  // at offsets 0, 2, up to 18.
  const int length = last - first;
  if (length <= kShortWindow) {
    share = frames.monotonicFraction(first, last);
    return share > kMonotonicShare;
  }
  const int pieces = (length - kMonotonicLength) / kMonotonicStep;
  for (int j = 0; j < pieces; ++j) {
    const int start = first + kMonotonicStep * j;
    const float piece = frames.monotonicFraction(start, start + kMonotonicLength);
    if (j == 0 || piece > share) share = piece;
    if (piece > kMonotonicShare) {
      share = piece;
      return true;
    }
  }
  return false;
}

void reject(CurvePoint& point) {
  point.transitionScore = 0.0f;
  point.transitionStart = -1.0f;
  point.transitionEnd = -1.0f;
}

}  // namespace

bool isStrongCandidate(const CurvePoint& point) { return point.transitionScore > kStrongCandidateScore; }

// Windows keep their full 20 frames even past last: 0 to 25 gives 0-20, 10-30 and 20-40. An empty
// range gives none. The frames kept for the check are planned from this same list, so both follow
// a change here.
std::vector<LineWindow> lineWindows(int first, int last) {
  std::vector<LineWindow> windows;
  for (int window = first; window < last; window += kLineStep) windows.push_back({window, window + kLineLength});
  return windows;
}

float boundarySimilarity(const FrameFeatures& start, const FrameFeatures& end) {
  const std::pair<float, float> hist = histogramTerms(start, end);
  const std::pair<float, float> match = matchRatios(start, end, kMatchRatio);
  const double correlation = hist.first;
  const double bhattSimilarity = hist.second;
  // The absolute value turns a negative average positive: terms 0.8 and 0.6 give 0.7, and -0.6 and
  // 0.2 give 0.2. With match ratios 0.1 and 0.3, the 0.7 becomes 0.7 * 0.4 / 2 = 0.14, which
  // counts as alike.
  const double histTerm = std::fabs((correlation + bhattSimilarity) / 2);
  return static_cast<float>(histTerm * (match.first + match.second) / 2);
}

TransitionVerdict decideTransition(CurvePoint& point, const CandidateChecks& frames,
                                   TransitionFigures* figures) {
  TransitionFigures measured;
  // Lets the steps below write their figures without testing for null.
  if (figures == nullptr) figures = &measured;
  const int first = static_cast<int>(point.transitionStart);
  const int last = static_cast<int>(point.transitionEnd);
  TransitionVerdict confirmed = TransitionVerdict::kGradualChange;
  if (!hasMonotonicChange(frames, first, last, figures->steadyShare)) {
    // Without a steady brightness change only a strong candidate may still be a wipe.
    if (!isStrongCandidate(point)) {
      reject(point);
      return TransitionVerdict::kNoSteadyChange;
    }
    bool wipe = false;
    const std::vector<LineWindow> windows = lineWindows(first, last);
    for (std::size_t w = 0; w < windows.size() && !wipe; ++w) {
      if (frames.slantedLine(windows[w].first, windows[w].end)) {
        // The first window with a line wins and replaces the candidate's own, so the end frames
        // compared below are those of the line window.
        point.transitionStart = static_cast<float>(windows[w].first);
        point.transitionEnd = static_cast<float>(windows[w].end);
        wipe = true;
      }
    }
    if (!wipe) {
      reject(point);
      return TransitionVerdict::kNoSweepingLine;
    }
    confirmed = TransitionVerdict::kWipe;
  }

  const std::optional<float> endsAlike = frames.boundarySimilarity(point.transitionStart, point.transitionEnd);
  // The score stays untouched here, and a window already moved to a line window stays moved.
  if (!endsAlike) return TransitionVerdict::kEndsUnreadable;
  figures->endsLikeness = *endsAlike;
  // A transition has to lead somewhere else: alike end frames mean a passing disturbance.
  if (*endsAlike >= kBoundarySimilarity) {
    reject(point);
    return TransitionVerdict::kAlikeEnds;
  }
  return confirmed;
}

}  // namespace shotscene_internal
