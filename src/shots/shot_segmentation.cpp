#include "shots/shot_segmentation.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <vector>

#include <opencv2/videoio.hpp>

#include "output/keyframe_images.h"
#include "output/result_names.h"
#include "output/result_status.h"
#include "output/shot_table.h"
#include "output/subtitle_timeline.h"
#include "shots/abrupt_cuts.h"
#include "shots/analysis_progress.h"
#include "shots/analysis_record.h"
#include "shots/check_frames.h"
#include "shots/frame_pipeline.h"
#include "shots/frame_similarity.h"
#include "shots/shot_list.h"
#include "shots/similarity_curve.h"
#include "shots/transition_check.h"

namespace {


struct VideoProbe {
  float frameRate = 0;
  double width = 0;
};

// False when the video cannot be used: not opened, no decodable first frame,
// or a frame rate outside (0, 100) (NaN included). Its length is not asked:
// the decode counts the frames.
bool probeVideo(const std::string& videoPath, VideoProbe& video) {
  cv::VideoCapture probe(videoPath, cv::CAP_FFMPEG);
  if (!probe.isOpened()) return false;
  video.frameRate = static_cast<float>(probe.get(cv::CAP_PROP_FPS));
  video.width = probe.get(cv::CAP_PROP_FRAME_WIDTH);
  if (!(video.frameRate > 0 && video.frameRate < 100)) return false;
  cv::Mat firstFrame;
  probe.read(firstFrame);
  return !firstFrame.empty();
}

// Whether the frame of some shot keyframe image (keyframe k shows the frame
// at 0-based k - 1) could not be read.
bool anyKeyframeUnreadable(const std::vector<ShotRecord>& shots, const FrameStore& store) {
  for (const ShotRecord& shot : shots) {
    for (int keyframe : {shot.keyframe1, shot.keyframe2, shot.keyframe3}) {
      const int position = keyframe - 1;
      if (!frameReadable(store, position)) return true;
    }
  }
  return false;
}

}  // namespace

int runShotSegmentation(const std::string& videoPath, bool shotKeyframes,
                        KeptColours* colours, PendingImages* laterImages,
                        AnalysisRecord* record) {
  VideoProbe video;
  if (!probeVideo(videoPath, video)) {
    std::cout << "Can not load video file" << std::endl;
    return kVideoUnusable;
  }
  const bool downscale = analysedReduced(video.width);
  const double scale = analysisScale(video.width);
  std::cout << "Shot segmentation analysis..." << std::endl;

  const std::string base = basePath(videoPath);
  std::vector<ShotRecord> shots;
  int frameCount = 0;
  bool keyframeUnreadable = false;
  {
    PairMeasurements measured = measureVideoPairs(videoPath, downscale, scale, 0, video.frameRate);
    frameCount = measured.frameCount;
    if (frameCount < 1) {
      // The video went away or stopped decoding between the probe and the analysis.
      std::cout << "Can not load video file" << std::endl;
      return kVideoUnusable;
    }
    const std::vector<PairScores>& pairs = measured.pairs;
    const std::vector<ShotRecord> abruptShots =
        detectAbruptCuts(pairs, frameCount, video.frameRate, measured.isolatedFrames);
    std::vector<CurvePoint> curve = analyzeSimilarityCurve(pairs, frameCount);
    noteAnalysisPhase(AnalysisPhase::transitions);
    const float factor = static_cast<float>(scale);
    const std::optional<std::map<int, SharedFeatures>> boundaries =
        completeCheckFrames(videoPath, measured.store, transitionReads(curve, abruptShots, frameCount),
                            downscale, factor);
    if (!boundaries) {
      // The video went away after the decode: no check can be made of it.
      std::cout << "Can not load video file" << std::endl;
      return kVideoUnusable;
    }
    if (record) record->candidateCurve = curve;
    verifyGradualTransitions(curve, abruptShots, frameCount, measured.store, [&](int position) {
      auto found = boundaries->find(position);
      return found == boundaries->end() ? SharedFeatures() : found->second;
    }, record ? &record->verdicts : nullptr, record ? &record->figures : nullptr);
    shots = assembleShotList(abruptShots, curve, frameCount);
    if (record) {
      record->frameRate = video.frameRate;
      record->frameCount = frameCount;
      record->checkedCurve = curve;
      record->abruptShots = abruptShots;
      record->isolatedFrames = measured.isolatedFrames;
      record->shots = shots;
      record->pairs = pairs;
      record->thresholds = {kDropSimilarity, kCandidateScore, kStrongCandidateScore, kMonotonicShare,
                            kBoundarySimilarity};
    }
    keyframeUnreadable = shotKeyframes && anyKeyframeUnreadable(shots, measured.store);
    if (colours) *colours = std::move(measured.store.colours);
  }
  // The decode already knows which frames can be read.
  const bool tableWritten = writeShotTable(base, shots, keyframeUnreadable);
  ImagesWritten images;
  if (shotKeyframes) {
    PendingImages shotImages;
    const bool folderMade = nameShotKeyframeImages(videoPath, shots, shotImages);
    // Without its table the run ends with this phase: its images are written now.
    if (laterImages && tableWritten) {
      addPendingImages(*laterImages, shotImages);
    } else {
      images = writeFramesAsImages(videoPath, shotImages);
      if (!images.videoOpened) {
        std::cout << "Can not load video file" << std::endl;
        return kVideoUnusable;
      }
    }
    images.allWritten = images.allWritten && folderMade;
  }

  std::vector<TimelineSpan> spans;
  spans.reserve(shots.size());
  for (const ShotRecord& shot : shots) spans.push_back({double(shot.firstFrame), double(shot.lastFrame)});
  const bool timelineWritten = writeSubtitleTimeline(base + "_shots.srt", "Shot", spans, video.frameRate);
  if (!tableWritten) {
    // The table is what the scene side reads: without it the run ends here.
    std::cout << "Can not write result files" << std::endl;
    return kResultsNotWritten;
  }
  return images.allWritten && timelineWritten ? 0 : kResultsIncomplete;
}
