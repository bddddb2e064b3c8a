#include "shots/shot_segmentation.h"

#include <omp.h>

#include <algorithm>
#include <iostream>
#include <vector>

#include <opencv2/videoio.hpp>

#include "output/keyframe_images.h"
#include "output/result_names.h"
#include "output/shot_table.h"
#include "output/subtitle_timeline.h"
#include "shots/abrupt_cuts.h"
#include "shots/chunk_analysis.h"
#include "shots/shot_list.h"
#include "shots/similarity_curve.h"
#include "shots/transition_check.h"

namespace {

constexpr int kMaxChunks = 4;
constexpr int kMinChunkFrames = 2;  // the border repair reads the pairs on both sides
constexpr double kAnalysisWidthLimit = 600;
constexpr double kAnalysisWidth = 512;

struct VideoProbe {
  int frameCount = 0;
  float frameRate = 0;
  double width = 0;
};

// Streams that do not know their length are counted by decoding them.
int reportedOrDecodedFrameCount(cv::VideoCapture& probe, cv::Mat& firstFrame) {
  const double reported = probe.get(cv::CAP_PROP_FRAME_COUNT);
  if (reported >= 1 && reported < 2147483647.0) return static_cast<int>(reported);
  int decoded = firstFrame.empty() ? 0 : 1;
  cv::Mat frame;
  while (probe.read(frame) && !frame.empty()) ++decoded;
  return decoded;
}

// False when the video cannot be used: not opened, no decodable frame, or a
// frame rate outside (0, 100) (NaN included).
bool probeVideo(const std::string& videoPath, VideoProbe& video) {
  cv::VideoCapture probe(videoPath, cv::CAP_FFMPEG);
  if (!probe.isOpened()) return false;
  video.frameRate = static_cast<float>(probe.get(cv::CAP_PROP_FPS));
  video.width = probe.get(cv::CAP_PROP_FRAME_WIDTH);
  if (!(video.frameRate > 0 && video.frameRate < 100)) return false;
  cv::Mat firstFrame;
  probe.read(firstFrame);
  if (firstFrame.empty()) return false;
  video.frameCount = reportedOrDecodedFrameCount(probe, firstFrame);
  return video.frameCount >= 1;
}

int defaultThreadCount() {
  int threads = 1;
#pragma omp parallel
  {
#pragma omp single
    threads = omp_get_num_threads();
  }
  return threads;
}

// The pair joining two chunks is measured by neither; it takes the mean of its neighbours.
void repairChunkBorders(std::vector<PairScores>& pairs, int chunkCount, int chunkLength) {
  for (int c = 1; c < chunkCount; ++c) {
    const int k = c * chunkLength - 1;
    const PairScores& before = pairs[k - 1];
    const PairScores& after = pairs[k + 1];
    PairScores& border = pairs[k];
    border.histCorrelation = static_cast<float>((before.histCorrelation + after.histCorrelation) * 0.5);
    border.histBhattSimilarity =
        static_cast<float>((before.histBhattSimilarity + after.histBhattSimilarity) * 0.5);
    border.matchRatioEarlier =
        static_cast<float>((before.matchRatioEarlier + after.matchRatioEarlier) * 0.5);
    border.matchRatioLater = static_cast<float>((before.matchRatioLater + after.matchRatioLater) * 0.5);
    border.similarity = static_cast<float>((before.similarity + after.similarity) * 0.5);
  }
}

std::vector<PairScores> measureAllPairs(const std::string& videoPath, int frameCount,
                                        bool downscale, double scale,
                                        std::vector<int>& isolatedFrames) {
  std::vector<PairScores> pairs(static_cast<std::size_t>(frameCount - 1));
  int chunkCount = std::min(defaultThreadCount(), kMaxChunks);
  chunkCount = std::max(1, std::min(chunkCount, frameCount / kMinChunkFrames));
  const int chunkLength = frameCount / chunkCount;

#pragma omp parallel for num_threads(chunkCount) schedule(static)
  for (int c = 0; c < chunkCount; ++c) {
    const int start = c * chunkLength;
    const int end = c == chunkCount - 1 ? frameCount : (c + 1) * chunkLength;
    analyzeChunk(start, end, pairs, videoPath, downscale, scale, isolatedFrames);
  }
  repairChunkBorders(pairs, chunkCount, chunkLength);
  return pairs;
}

}  // namespace

int runShotSegmentation(const std::string& videoPath, bool shotKeyframes) {
  VideoProbe video;
  if (!probeVideo(videoPath, video)) {
    std::cout << "Can not load video file" << std::endl;
    return kVideoUnusable;
  }
  const bool downscale = video.width > kAnalysisWidthLimit;
  const double scale = downscale ? kAnalysisWidth / video.width : 1.0;
  std::cout << "Shot segmentation analysis..." << std::endl;

  const std::string base = basePath(videoPath);
  std::vector<int> isolatedFrames;
  std::vector<ShotRecord> shots;
  {
    const std::vector<PairScores> pairs =
        measureAllPairs(videoPath, video.frameCount, downscale, scale, isolatedFrames);
    const std::vector<ShotRecord> abruptShots =
        detectAbruptCuts(pairs, video.frameCount, video.frameRate, isolatedFrames);
    std::vector<CurvePoint> curve = analyzeSimilarityCurve(pairs, video.frameCount);
    verifyGradualTransitions(curve, abruptShots, video.frameCount, videoPath, downscale,
                             static_cast<float>(scale), static_cast<float>(scale));
    shots = assembleShotList(abruptShots, curve, video.frameCount);
  }

  const bool keyframeReadFailed = shotKeyframes && exportShotKeyframes(videoPath, shots);
  writeShotTable(base, shots, keyframeReadFailed);

  std::vector<TimelineSpan> spans;
  spans.reserve(shots.size());
  for (const ShotRecord& shot : shots) spans.push_back({double(shot.firstFrame), double(shot.lastFrame)});
  writeSubtitleTimeline(base + "_shots.srt", "Shot", spans, video.frameRate);
  return 0;
}
