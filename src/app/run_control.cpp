// Run control: runs the shot side and then the scene side, and turns their
// outcomes into the exit code.
#include "app/run_control.h"

#include <malloc.h>

#include <iostream>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "app/progress_line.h"
#include "output/keyframe_writer.h"
#include "output/result_names.h"
#include "output/result_status.h"
#include "output/scene_table.h"
#include "output/shot_table.h"
#include "scenes/keyframe_signatures.h"
#include "scenes/scene_grouping.h"
#include "shots/analysis_progress.h"
#include "shots/shot_segmentation.h"

namespace {

constexpr int kExitFailure = -1;

// What the result tables say, as a person opening them finds it.
RunCounts countsOfTables(const std::string& videoPath) {
  RunCounts counts;
  const std::vector<ShotRow> shots = readShotRows(resultName(videoPath, "_shots.txt"));
  counts.shots = static_cast<int>(shots.size());
  counts.frames = shots.empty() ? 0 : static_cast<int>(shots.back().lastFrame);
  counts.scenes = static_cast<int>(readSceneRecords(resultName(videoPath, "_scenes.txt")).size());
  return counts;
}

}  // namespace

int runShotscene(const RunRequest& request) {
  const std::string& videoPath = request.videoPath;
  // Decoded frames are allocated and freed by many threads; a few shared heaps,
  // trimmed between phases, keep the freed megabytes from piling up per thread.
  mallopt(M_ARENA_MAX, 2);
  // OpenCV's own parallel loops would compete with the analysis threads for
  // the same cores: every OpenCV call runs on the thread that makes it.
  cv::setNumThreads(0);
  // On a terminal only: scripts and pipes see standard error empty.
  ProgressLine progressLine;
  // The colours the one decode kept, for the keyframe signatures.
  KeptColours colours;
  // Both image sets are written at the end, in one more pass over the video.
  PendingImages images;
  const int shotOutcome =
      runShotSegmentation(videoPath, request.shotKeyframes, &colours, &images, request.record);
  // Any other outcome has already been told, and leaves the scene side nothing to read.
  if (shotOutcome != 0 && shotOutcome != kResultsIncomplete) return kExitFailure;
  malloc_trim(0);

  std::cout << "Scene segmentation analysis..." << std::endl;
  noteAnalysisPhase(AnalysisPhase::scenes);
  bool videoOpened = true;
  const std::vector<KeyframeSignature> signatures =
      computeKeyframeSignatures(videoPath, &colours, &videoOpened);
  colours = KeptColours();
  const int sceneOutcome =
      videoOpened ? runSceneSegmentation(videoPath, signatures, request.sceneKeyframes, &images)
                  : kVideoUnusable;
  ImagesWritten written;
  if (sceneOutcome != kVideoUnusable && !images.empty()) {
    noteAnalysisPhase(AnalysisPhase::images);
    written = writeFramesAsImages(videoPath, images, noteImagesWritten);
  }
  if (sceneOutcome == kVideoUnusable || !written.videoOpened) {
    // The video went away during the run: what would follow is made of nothing.
    std::cout << "Can not load video file" << std::endl;
    return kExitFailure;
  }
  if (shotOutcome != 0 || sceneOutcome != 0 || !written.allWritten) {
    // Told once, after every result that could be written is on disk.
    std::cout << "Can not write result files" << std::endl;
    return kExitFailure;
  }
  std::cout << "Completed!" << std::endl;
  if (request.counts) *request.counts = countsOfTables(videoPath);
  return 0;
}
