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

// The answers one candidate's check asks of the video, 0-based positions.
struct CandidateChecks {
  std::function<float(int firstPosition, int endPosition)> monotonicFraction;
  std::function<bool(int firstPosition, int endPosition)> slantedLine;
  // Likeness of the frames at the two ends; nothing when either cannot be read.
  std::function<std::optional<float>(float start, float end)> boundarySimilarity;
};

TransitionVerdict decideTransition(CurvePoint& point, const CandidateChecks& checks);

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
float boundarySimilarity(cv::DescriptorMatcher& matcher, const FrameFeatures& start, const FrameFeatures& end);
