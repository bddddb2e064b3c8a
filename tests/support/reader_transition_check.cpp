/*
 * Decides the gradual transition candidates of a curve from frames read out of the video. Each
 * thread opens a reader and a detector of its own and, for every candidate it examines, gives
 * decideTransition three callbacks: two work on window samples decoded forward from the
 * candidate's start, the third seeks to the two boundary frames and compares their features. The
 * outcome is left to decideTransition, which gets the curve point itself.
 */
#include "support/reader_transition_check.h"

#include <algorithm>
#include <optional>

#include <opencv2/videoio.hpp>

#include "shots/frame_similarity.h"
#include "shots/slice_lines.h"
#include "shots/transition_admission.h"
#include "shots/transition_decision.h"
#include "shots/transition_window.h"
#include "support/reader_windows.h"
#include "video/media_open.h"

namespace shotscene_internal {

namespace {

// One verification thread's own reader and detector.
struct VerifierTools {
  // A reader has one current position, so threads sharing it would move it under each other.
  cv::VideoCapture reader;
  cv::Ptr<cv::ORB> detector;
  bool downscale;
  float horizontalFactor;
  float verticalFactor;
};

cv::Mat readFrameAt(cv::VideoCapture& reader, float position) {
  reader.set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(position));
  cv::Mat frame;
  reader.read(frame);
  return frame;
}

void verifyFromReader(CurvePoint& point, VerifierTools& tools) {
  // Overlapping windows share their frames: the stretch is decoded once, front to back.
  ReaderSamples stretch = startReaderSamples(tools.reader, static_cast<int>(point.transitionStart));
  const WindowFrameAt frameAt = readerFrameAt(stretch);
  // The callbacks refer to the locals here and to the tools, so they must not be kept beyond this
  // call.
  CandidateChecks frames;
  frames.monotonicFraction = [&](int a, int b) { return monotonicPixelFraction(stretch.geometry, frameAt, a, b); };
  frames.slantedLine = [&](int a, int b) { return hasSlantedSliceLine(stretch.geometry, frameAt, a, b); };
  frames.boundarySimilarity = [&](float s, float e) -> std::optional<float> {
    // This seeks the same reader that the stretch decodes from, and the stretch does not seek
    // back: window frames not yet sampled must be asked for before this check.
    const cv::Mat startFrame = readFrameAt(tools.reader, s);
    const cv::Mat endFrame = readFrameAt(tools.reader, e);
    // Without both pictures there is nothing to compare; nullopt keeps that apart from a measured
    // similarity of 0.
    if (startFrame.empty() || endFrame.empty()) return std::nullopt;
    const FrameFeatures start = computeFrameFeatures(startFrame, tools.downscale, tools.horizontalFactor,
                                                     tools.verticalFactor, *tools.detector);
    const FrameFeatures end = computeFrameFeatures(endFrame, tools.downscale, tools.horizontalFactor,
                                                   tools.verticalFactor, *tools.detector);
    return boundarySimilarity(start, end);
  };
  decideTransition(point, frames);
}

}  // namespace

void verifyGradualTransitions(std::vector<CurvePoint>& curve,
                              const std::vector<ShotRecord>& abruptShots, int frameCount,
                              const std::string& videoPath, bool downscale,
                              float horizontalFactor, float verticalFactor) {
  // The smaller bound keeps curve[i] in range; a frameCount of 1 or less leaves nothing to do.
  const int entries = std::min(frameCount - 1, static_cast<int>(curve.size()));
#pragma omp parallel num_threads(2)
  {
    VerifierTools tools{cv::VideoCapture(), createFrameDetector(), downscale,
                        horizontalFactor, verticalFactor};
    tools.reader.open(videoPath, cv::CAP_FFMPEG);
#pragma omp for schedule(static)
    // Each index goes to one thread, which passes on only its own curve[i], so the points need no
    // lock.
    for (int i = 0; i < entries; ++i) {
      if (isExaminedCandidate(curve[i], i, abruptShots)) verifyFromReader(curve[i], tools);
    }
  }
}

}  // namespace shotscene_internal
