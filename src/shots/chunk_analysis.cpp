#include "shots/chunk_analysis.h"

#include <utility>

#include <opencv2/videoio.hpp>


namespace {

// A drop arms the look-back with the frame before the drop; the next
// readable frame decides whether the dropped frame was only a flash.
struct LookBack {
  FrameFeatures stored;
  bool armed = false;
};

void zeroPairs(std::vector<PairScores>& pairs, int firstPair, int endPair) {
  for (int k = firstPair; k < endPair; ++k) pairs[k] = PairScores{};
}

}  // namespace

PairScores measurePair(cv::DescriptorMatcher& matcher, const FrameFeatures& earlier,
                       const FrameFeatures& later) {
  const std::pair<float, float> hist = histogramTerms(earlier, later);
  const std::pair<float, float> match = matchRatios(matcher, earlier, later, kMatchRatio);
  return {hist.first, hist.second, match.first, match.second,
          combinedSimilarity(hist.first, hist.second, match.first, match.second)};
}

void analyzeChunk(int startFrame, int endFrame, std::vector<PairScores>& pairs,
                  std::string videoPath, bool downscale, double scale,
                  std::vector<int>& isolatedFrames) {
  cv::VideoCapture reader(videoPath, cv::CAP_FFMPEG);
  cv::Ptr<cv::ORB> detector = createFrameDetector();
  cv::Ptr<cv::BFMatcher> matcher = createFrameMatcher();

  cv::Mat frame;
  for (int skipped = 0; skipped < startFrame; ++skipped) reader.read(frame);
  reader.read(frame);
  if (frame.empty()) {
    // The chunk's first frame lies past the decodable end: nothing to compare.
    zeroPairs(pairs, startFrame, endFrame - 1);
    return;
  }

  FrameFeatures previous = computeFrameFeatures(frame, downscale, scale, scale, *detector);
  FrameFeatures current;
  LookBack lookBack;

  for (int idx = startFrame + 1; idx < endFrame; ++idx) {
    reader.read(frame);
    PairScores& pair = pairs[idx - 1];
    if (frame.empty()) {
      pair = PairScores{};
      continue;
    }
    current = computeFrameFeatures(frame, downscale, scale, scale, *detector);
    pair = measurePair(*matcher, previous, current);

    if (lookBack.armed) {
      // The frame before the drop is like this one again: the dropped frame
      // was a single odd frame between two alike frames, a flash, not a cut.
      if (frameSimilarity(*matcher, lookBack.stored, current) > kFlashReturn) {
#pragma omp critical
        isolatedFrames.push_back(idx - 1);
      }
      lookBack.armed = false;
    } else if (pair.similarity < kLookBackDrop) {
      lookBack.stored = copyFrameFeatures(previous);
      lookBack.armed = true;
    }
    std::swap(previous, current);
  }
}
