#pragma once
// One examined candidate + the answers its frames give -> confirmed (its
// window may move to the line window that shows a wipe), rejected (score 0,
// window -1, -1), or left as it is when an end frame cannot be read.
#include <functional>
#include <optional>
#include <vector>

#include <opencv2/features2d.hpp>

#include "records/curve_point.h"
#include "records/transition_verdict.h"
#include "shots/frame_similarity.h"

namespace shotscene_internal {

// The thresholds the check decides by, for whoever tells why it decided.
constexpr double kStrongCandidateScore = 0.5;  // above it, a candidate without steady change may be a wipe
constexpr double kMonotonicShare = 0.15;       // a steady change: more than this share of sampled pixels
constexpr double kBoundarySimilarity = 0.05;   // ends at least this alike lead nowhere else

// The answers one candidate's check asks of the video, 0-based positions.
struct CandidateChecks {
  std::function<float(int firstPosition, int endPosition)> monotonicFraction;
  std::function<bool(int firstPosition, int endPosition)> slantedLine;
  // Likeness of the frames at the two ends; nothing when either cannot be read.
  std::function<std::optional<float>(float start, float end)> boundarySimilarity;
};

// figures, when given, receives what was measured on the way.
TransitionVerdict decideTransition(CurvePoint& point, const CandidateChecks& checks,
                                   TransitionFigures* figures = nullptr);

// A candidate strong enough to be tried as a wipe when no steady change shows.
bool isStrongCandidate(const CurvePoint& point);

// The line windows a wipe is looked for in, in the order they are tried:
// frames first .. end - 1 (0-based), one every ten frames from the start of
// the candidate's window (first, last).
struct LineWindow {
  int first;
  int end;
};
std::vector<LineWindow> lineWindows(int first, int last);

// Likeness of the frames at the two ends of a transition. The histogram
// term is not cubed here, unlike between adjacent frames.
float boundarySimilarity(const FrameFeatures& start, const FrameFeatures& end);

}  // namespace shotscene_internal
