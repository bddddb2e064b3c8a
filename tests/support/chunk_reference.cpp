/*
 * Measures a chunk's adjacent frame pairs in order on one thread, keeping just the features of the
 * previous frame. Each pair goes through measurePair and then followFlash, which carries its state
 * from pair to pair in lookBack, so the order of frames matters.
 */
#include "support/chunk_reference.h"

#include <memory>

#include <opencv2/videoio.hpp>

#include "shots/flash_look_back.h"

namespace shotscene_internal {

namespace {

void zeroPairs(std::vector<PairScores>& pairs, int firstPair, int endPair) {
  for (int k = firstPair; k < endPair; ++k) pairs[k] = PairScores{};
}

}  // namespace

// Frames 0 to 9 (endFrame 10) fill pairs 0 to 8, so the next chunk must start at frame 9 to fill
// pair 9. `pairs` must already have its full size.
void analyzeChunk(int startFrame, int endFrame, std::vector<PairScores>& pairs,
                  std::string videoPath, bool downscale, double scale,
                  std::vector<int>& isolatedFrames) {
  cv::VideoCapture reader(videoPath, cv::CAP_FFMPEG);
  cv::Ptr<cv::ORB> detector = createFrameDetector();

  cv::Mat frame;
  for (int skipped = 0; skipped < startFrame; ++skipped) reader.read(frame);
  reader.read(frame);
  if (frame.empty()) {
    // The chunk's first frame lies past the decodable end: nothing to compare.
    zeroPairs(pairs, startFrame, endFrame - 1);
    return;
  }

  SharedFeatures previous =
      std::make_shared<const FrameFeatures>(computeFrameFeatures(frame, downscale, scale, scale, *detector));
  FlashLookBack lookBack;
  for (int idx = startFrame + 1; idx < endFrame; ++idx) {
    reader.read(frame);
    PairScores& pair = pairs[idx - 1];
    if (frame.empty()) {
      // `previous` stays at the last decoded frame, and the pair is cleared so that no older
      // scores remain in it.
      pair = PairScores{};
      continue;
    }
    SharedFeatures current =
        std::make_shared<const FrameFeatures>(computeFrameFeatures(frame, downscale, scale, scale, *detector));
    pair = measurePair(*previous, *current);
    if (followFlash(lookBack, previous, *current, pair)) {
#pragma omp critical
      // Chunks may run on several threads and share this vector. idx - 1 is the earlier frame of
      // the pair just measured.
      isolatedFrames.push_back(idx - 1);
    }
    previous = std::move(current);
  }
}

}  // namespace shotscene_internal
