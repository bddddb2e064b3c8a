// The report program: the same run as shotscene, with the same console lines
// and result files, then one page that shows the shots and scenes found and
// why each boundary is where it is.
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "app/run_control.h"
#include "output/report_page.h"
#include "output/result_names.h"
#include "output/result_status.h"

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
  // The page is one of the run's results: written with them, before "Completed!".
  const std::string pageName = resultName(request.videoPath, "_report.html");
  request.morePaths = {pageName};
  request.moreResults = [&](const RunFindings& found, ResultSet& results) {
    content.videoFileName = std::filesystem::path(request.videoPath).filename().string();
    content.scenes = found.scenes;
    const std::vector<int> positions = thumbnailPositions(content.analysis, content.scenes);
    std::optional<Thumbnails> thumbnails = makeThumbnails(request.videoPath, positions);
    if (!thumbnails) return kVideoUnusable;
    // A frame the analysis read and this pass cannot is of another video.
    for (int position : positions) {
      const bool readBefore = position >= 0 && position < static_cast<int>(found.readableFrames.size()) &&
                              found.readableFrames[position] != 0;
      if (readBefore && thumbnails->count(position) == 0) return kVideoUnusable;
    }
    content.thumbnails = std::move(*thumbnails);
    stageResult(results, pageName, reportPage(content));
    return 0;
  };
  return runShotscene(request);
}
