// The report program: the same run as shotscene, with the same console lines
// and result files, then one page that shows the shots and scenes found and
// why each boundary is where it is.
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "app/failure_line.h"
#include "app/run_control.h"
#include "output/report_page.h"
#include "output/result_names.h"
#include "output/scene_table.h"
#include "video/video_probe.h"

namespace {

constexpr int kExitFailure = -1;

void printUsage(const char* invocationName) {
  std::cout << " Example of execution:\n" << invocationName << " [VideoFile]\n" << std::endl;
}

// Frames the page shows: each shot's middle keyframe and every scene keyframe
// (0-based positions; keyframe k shows the frame at k - 1).
std::vector<int> thumbnailPositions(const AnalysisRecord& analysis, const std::vector<SceneRecord>& scenes) {
  std::vector<int> positions;
  for (const ShotRecord& shot : analysis.shots) positions.push_back(shot.keyframe2 - 1);
  for (const SceneRecord& scene : scenes) {
    for (int keyframe : {scene.keyframe1, scene.keyframe2, scene.keyframe3, scene.keyframe4, scene.keyframe5}) {
      if (keyframe > 0) positions.push_back(keyframe - 1);
    }
  }
  return positions;
}

}  // namespace

int main(int argc, char** argv) {
  const char* invocationName = argc > 0 ? argv[0] : "shotscene-report";
  if (argc != 2) {
    printUsage(invocationName);
    return kExitFailure;
  }
  ReportContent content;
  RunRequest request;
  request.videoPath = argv[1];
  request.record = &content.analysis;
  const int outcome = runShotscene(request);
  if (outcome != 0) return outcome;

  content.videoFileName = std::filesystem::path(request.videoPath).filename().string();
  content.scenes = readSceneRecords(resultName(request.videoPath, "_scenes.txt"));
  std::optional<Thumbnails> thumbnails =
      makeThumbnails(request.videoPath, thumbnailPositions(content.analysis, content.scenes));
  if (!thumbnails) {
    std::cout << "Can not load video file" << std::endl;
    printFailureLine(request.videoPath, videoUnusableReason(request.videoPath));
    return kExitFailure;
  }
  content.thumbnails = std::move(*thumbnails);
  if (!writeReportPage(resultName(request.videoPath, "_report.html"), reportPage(content))) {
    std::cout << "Can not write result files" << std::endl;
    return kExitFailure;
  }
  return 0;
}
