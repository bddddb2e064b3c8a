#pragma once
// Gradual-transition candidates + the video's frames -> each candidate
// confirmed, rejected (score 0, window -1, -1) or left alone (near an abrupt cut).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shots/frame_store.h"
#include "shots/shot_record.h"
#include "shots/similarity_curve.h"

// What the check made of one curve entry.
enum class TransitionVerdict {
  kNoCandidate,      // below the candidate score or without a window: not looked at
  kBesideAbruptCut,  // left to the abrupt cut beside it
  kExamined,         // looked at; replaced by one of the outcomes below
  kGradualChange,    // confirmed: a steady brightness change between unlike ends
  kWipe,             // confirmed: a line swept across one line window between unlike ends
  kNoSteadyChange,   // rejected: no steady change, and too weak to be a wipe
  kNoSweepingLine,   // rejected: no steady change, and no line window shows a wipe
  kAlikeEnds,        // rejected: the frames at the two ends are alike
  kEndsUnreadable,   // kept as it was: an end frame cannot be read
};

// The thresholds the check decides by, for whoever tells why it decided.
constexpr double kCandidateScore = 0.3;         // a candidate is looked at from this score on
constexpr double kStrongCandidateScore = 0.5;   // above it, a candidate without steady change may be a wipe
constexpr double kMonotonicShare = 0.15;        // a steady change: more than this share of sampled pixels
constexpr double kBoundarySimilarity = 0.05;    // ends at least this alike lead nowhere else

// What the check measured of one examined candidate; -1 where it did not.
struct TransitionFigures {
  // The share of sampled pixels that change steadily: that of the first
  // window found steady, or the largest of all when none is.
  float steadyShare = -1;
  float endsLikeness = -1;  // the likeness of the frames at the window's two ends
};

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
// figures, when given, receives what was measured on the way.
TransitionVerdict decideTransition(CurvePoint& point, const CandidateChecks& checks,
                                   TransitionFigures* figures = nullptr);

// Only transitionScore, transitionStart and transitionEnd of candidates change.
// The frames come from what the decode kept; boundaryFeatures gives the
// features of the frame at a 0-based position as the check reduces it, or
// null where that frame cannot be read. verdicts, when given, receives
// what the check made of each entry, and figures what it measured there.
void verifyGradualTransitions(std::vector<CurvePoint>& curve,
                              const std::vector<ShotRecord>& abruptShots, int frameCount,
                              const FrameStore& frames,
                              const std::function<SharedFeatures(int position)>& boundaryFeatures,
                              std::vector<TransitionVerdict>* verdicts = nullptr,
                              std::vector<TransitionFigures>* figures = nullptr);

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
