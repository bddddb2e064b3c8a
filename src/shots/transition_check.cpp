#include "shots/transition_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <opencv2/videoio.hpp>

#include "shots/frame_similarity.h"
#include "shots/slice_lines.h"
#include "shots/transition_window.h"

namespace {

constexpr double kCandidateScore = 0.3;
constexpr int kCutDistance = 12;  // frames from an abrupt shot end
constexpr int kShortWindow = 12;  // frames tested in one piece
constexpr int kMonotonicStep = 2;
constexpr int kMonotonicLength = 10;
constexpr double kMonotonicShare = 0.15;
constexpr double kStrongCandidateScore = 0.5;
constexpr int kLineStep = 10;
constexpr int kLineLength = 20;
constexpr double kBoundarySimilarity = 0.05;

// One verification thread's own reader, detector and matcher.
struct VerifierTools {
  cv::VideoCapture reader;
  cv::Ptr<cv::ORB> detector;
  cv::Ptr<cv::BFMatcher> matcher;
  bool downscale;
  float horizontalFactor;
  float verticalFactor;
};

bool nearAbruptCut(const std::vector<ShotRecord>& abruptShots, int curveIndex) {
  for (const ShotRecord& shot : abruptShots) {
    if (std::abs(shot.lastFrame - curveIndex) < kCutDistance) return true;
  }
  return false;
}

// Long windows are tried in overlapping ten-frame pieces, the first steady one deciding.
bool hasMonotonicChange(GreyFrames& grey, int first, int last) {
  const int length = last - first;
  if (length <= kShortWindow) return monotonicPixelFraction(grey, first, last) > kMonotonicShare;
  const int pieces = (length - kMonotonicLength) / kMonotonicStep;
  for (int j = 0; j < pieces; ++j) {
    const int start = first + kMonotonicStep * j;
    if (monotonicPixelFraction(grey, start, start + kMonotonicLength) > kMonotonicShare) return true;
  }
  return false;
}

cv::Mat readFrameAt(cv::VideoCapture& reader, float position) {
  reader.set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(position));
  cv::Mat frame;
  reader.read(frame);
  return frame;
}

// Likeness of the frames at the two ends of the transition. The histogram
// term is not cubed here, unlike between adjacent frames.
float boundarySimilarity(VerifierTools& tools, const cv::Mat& startFrame, const cv::Mat& endFrame) {
  const FrameFeatures start = computeFrameFeatures(startFrame, tools.downscale, tools.horizontalFactor,
                                                   tools.verticalFactor, *tools.detector);
  const FrameFeatures end = computeFrameFeatures(endFrame, tools.downscale, tools.horizontalFactor,
                                                 tools.verticalFactor, *tools.detector);
  const std::pair<float, float> hist = histogramTerms(start, end);
  const std::pair<float, float> match = matchRatios(*tools.matcher, start, end, kMatchRatio);
  const double correlation = hist.first;
  const double bhattSimilarity = hist.second;
  const double histTerm = std::fabs((correlation + bhattSimilarity) / 2);
  return static_cast<float>(histTerm * (match.first + match.second) / 2);
}

void reject(CurvePoint& point) {
  point.transitionScore = 0.0f;
  point.transitionStart = -1.0f;
  point.transitionEnd = -1.0f;
}

void verifyCandidate(CurvePoint& point, int curveIndex, const std::vector<ShotRecord>& abruptShots,
                     VerifierTools& tools) {
  if (!(point.transitionScore >= kCandidateScore)) return;
  // Candidates beside an abrupt cut are left to the shot list, which prefers the cut.
  if (nearAbruptCut(abruptShots, curveIndex)) return;
  const int first = static_cast<int>(point.transitionStart);
  const int last = static_cast<int>(point.transitionEnd);
  if (last - first < 0) return;

  // Overlapping windows share their frames: the stretch is decoded once, front to back.
  GreyFrames grey = startGreyFrames(tools.reader, first);
  if (!hasMonotonicChange(grey, first, last)) {
    // Without a steady brightness change only a strong candidate may still be a wipe.
    if (!(point.transitionScore > kStrongCandidateScore)) return reject(point);
    bool wipe = false;
    for (int window = first; window < last && !wipe; window += kLineStep) {
      if (hasSlantedSliceLine(grey, window, window + kLineLength)) {
        point.transitionStart = static_cast<float>(window);
        point.transitionEnd = static_cast<float>(window + kLineLength);
        wipe = true;
      }
    }
    if (!wipe) return reject(point);
  }

  const cv::Mat startFrame = readFrameAt(tools.reader, point.transitionStart);
  const cv::Mat endFrame = readFrameAt(tools.reader, point.transitionEnd);
  if (startFrame.empty() || endFrame.empty()) return;
  // A transition has to lead somewhere else: alike end frames mean a passing disturbance.
  if (boundarySimilarity(tools, startFrame, endFrame) >= kBoundarySimilarity) reject(point);
}

}  // namespace

void verifyGradualTransitions(std::vector<CurvePoint>& curve,
                              const std::vector<ShotRecord>& abruptShots, int frameCount,
                              const std::string& videoPath, bool downscale,
                              float horizontalFactor, float verticalFactor) {
  const int entries = std::min(frameCount - 1, static_cast<int>(curve.size()));
#pragma omp parallel num_threads(2)
  {
    VerifierTools tools{cv::VideoCapture(videoPath, cv::CAP_FFMPEG), createFrameDetector(),
                        createFrameMatcher(), downscale, horizontalFactor, verticalFactor};
#pragma omp for schedule(static)
    for (int i = 0; i < entries; ++i) verifyCandidate(curve[i], i, abruptShots, tools);
  }
}
