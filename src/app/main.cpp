// Run control: checks the command line, runs the shot side and then the
// scene side, and turns their outcomes into the exit code.
#include <malloc.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "output/result_status.h"
#include "scenes/keyframe_signatures.h"
#include "scenes/scene_grouping.h"
#include "shots/shot_segmentation.h"

namespace {

constexpr int kExitFailure = -1;

void printUsage(const char* invocationName) {
  std::cout << " Example of execution:\n"
            << invocationName << " [VideoFile] (-kf_shot) (-kf_scene)\n"
            << std::endl;
}

// Sets the matching switch; false for anything that is neither.
bool readSwitch(const char* argument, bool& shotKeyframes, bool& sceneKeyframes) {
  if (std::strcmp(argument, "-kf_shot") == 0) {
    shotKeyframes = true;
    return true;
  }
  if (std::strcmp(argument, "-kf_scene") == 0) {
    sceneKeyframes = true;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const char* invocationName = argc > 0 ? argv[0] : "shotscene";
  if (argc < 2 || argc > 4) {
    printUsage(invocationName);
    return kExitFailure;
  }
  bool shotKeyframes = false;
  bool sceneKeyframes = false;
  for (int a = 2; a < argc; ++a) {
    if (!readSwitch(argv[a], shotKeyframes, sceneKeyframes)) {
      printUsage(invocationName);
      return kExitFailure;
    }
  }

  const std::string videoPath = argv[1];
  // Decoded frames are allocated and freed by many threads; a few shared heaps,
  // trimmed between phases, keep the freed megabytes from piling up per thread.
  mallopt(M_ARENA_MAX, 2);
  // OpenCV's own parallel loops would compete with the analysis threads for
  // the same cores: every OpenCV call runs on the thread that makes it.
  cv::setNumThreads(0);
  // The colours the one decode kept, for the keyframe signatures.
  KeptColours colours;
  // Both image sets are written at the end, in one more pass over the video.
  PendingImages images;
  const int shotOutcome = runShotSegmentation(videoPath, shotKeyframes, &colours, &images);
  // Any other outcome has already been told, and leaves the scene side nothing to read.
  if (shotOutcome != 0 && shotOutcome != kResultsIncomplete) return kExitFailure;
  malloc_trim(0);

  std::cout << "Scene segmentation analysis..." << std::endl;
  bool videoOpened = true;
  const std::vector<KeyframeSignature> signatures =
      computeKeyframeSignatures(videoPath, &colours, &videoOpened);
  colours = KeptColours();
  const int sceneOutcome =
      videoOpened ? runSceneSegmentation(videoPath, signatures, sceneKeyframes, &images) : kVideoUnusable;
  ImagesWritten written;
  if (sceneOutcome != kVideoUnusable && !images.empty()) written = writeFramesAsImages(videoPath, images);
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
  return 0;
}
