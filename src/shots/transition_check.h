#pragma once
// Gradual-transition candidates + the video's frames -> each candidate
// confirmed, rejected (score 0, window -1, -1) or left alone (near an abrupt cut).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/shot_record.h"
#include "records/transition_verdict.h"
#include "shots/frame_store.h"
#include "shots/similarity_curve.h"

// The answers one candidate's check asks of the video, 0-based positions.
struct CandidateChecks {
  std::function<float(int firstPosition, int endPosition)> monotonicFraction;
  std::function<bool(int firstPosition, int endPosition)> slantedLine;
  // Likeness of the frames at the two ends; nothing when either cannot be read.
  std::function<std::optional<float>(float start, float end)> boundarySimilarity;
};

// The check of one examined candidate: confirms it (its window may move to
// the line window that shows a wipe), rejects it (score 0, window -1, -1), or
// leaves it as it is when an end frame cannot be read.
TransitionVerdict decideTransition(CurvePoint& point, const CandidateChecks& checks);

// Only transitionScore, transitionStart and transitionEnd of candidates change.
// The frames come from what the decode kept; boundaryFeatures gives the
// features of the frame at a 0-based position as the check reduces it, or
// null where that frame cannot be read. verdicts, when given, receives
// what the check made of each entry.
void verifyGradualTransitions(std::vector<CurvePoint>& curve,
                              const std::vector<ShotRecord>& abruptShots, int frameCount,
                              const FrameStore& frames,
                              const std::function<SharedFeatures(int position)>& boundaryFeatures,
                              std::vector<TransitionVerdict>* verdicts = nullptr);

// The frames the check may read for these candidates, 0-based positions in
// ascending order: samples over each examined candidate's window (and the line
// windows past it), boundary features at the ends of the window and of every
// line window that may replace it.
struct TransitionReads {
  std::vector<int> samplePositions;
  std::vector<int> boundaryPositions;
};
TransitionReads transitionReads(const std::vector<CurvePoint>& curve,
                                const std::vector<ShotRecord>& abruptShots, int frameCount);

// The same for one window from first to last (positions); strong: the
// candidate may get the line-structure test.
TransitionReads windowReads(int first, int last, bool strong);

// The same check reading the video itself, on two threads, each with its own
// reader positioned for every candidate.
void verifyGradualTransitions(std::vector<CurvePoint>& curve,
                              const std::vector<ShotRecord>& abruptShots, int frameCount,
                              const std::string& videoPath, bool downscale,
                              float horizontalFactor, float verticalFactor);
