#include "app/page_and_statistics.h"

#include <filesystem>
#include <optional>

#include "output/export_timing.h"
#include "output/pair_statistics.h"
#include "output/report_page.h"
#include "output/transition_table.h"
#include "scenes/scene_grouping.h"

namespace shotscene_internal {

namespace {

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

// The video as the page at base + "_report.html" reaches it: a relative path
// a browser resolves as written, so folders are compared as spelt, not
// through their links. Its file name when the page lies beside it.
std::string pathFromPage(const std::string& videoPath, const std::string& base) {
  namespace fs = std::filesystem;
  const fs::path video = fs::absolute(videoPath).lexically_normal();
  const fs::path pageFolder = fs::absolute(fs::path(base + "_report.html")).lexically_normal().parent_path();
  const fs::path relative = video.lexically_relative(pageFolder);
  return relative.empty() ? video.string() : relative.generic_string();
}

// When each frame edge is shown, as the exports time it: empty when every
// frame keeps to the analysis's rate.
std::vector<double> frameEdgeSeconds(const RunAnalysis& found) {
  const ExportTiming timing = videoTiming(found.video.clock, found.frameTicks, found.frameRate);
  std::vector<double> edges;
  if (timing.frameSeconds.empty()) return edges;
  for (int frame = 1; frame <= found.frameCount; ++frame) edges.push_back(frameStartSeconds(timing, frame));
  edges.push_back(frameEndSeconds(timing, found.frameCount));
  return edges;
}

}  // namespace

std::vector<std::string> moreResultFiles(const std::string& base, const MoreResults& more) {
  std::vector<std::string> files;
  if (more.reportPage) files.push_back(base + "_report.html");
  if (more.statistics) files.push_back(base + "_stats.csv");
  if (more.transitions) files.push_back(base + "_transitions.csv");
  return files;
}

VideoStanding stageMoreResults(const RunAnalysis& found, const std::string& base, const MoreResults& more,
                               ResultSet& results, const std::function<bool()>& stop) {
  const std::string videoFileName = std::filesystem::path(found.videoPath).filename().string();
  if (more.reportPage) {
    ReportContent content;
    content.videoFileName = videoFileName;
    content.videoPath = pathFromPage(found.videoPath, base);
    content.analysis = found.record;
    content.frameEdgeSeconds = frameEdgeSeconds(found);
    content.sceneVotes = found.sceneVotes;
    content.scenes = sceneRecords(found.scenes);
    const std::vector<int> positions = thumbnailPositions(content.analysis, content.scenes);
    VideoStanding standing = VideoStanding::same;
    std::optional<Thumbnails> thumbnails = makeThumbnails(found.video, positions, stop, &standing);
    if (!thumbnails) return standing;
    content.thumbnails = std::move(*thumbnails);
    if (!results.stage(base + "_report.html", reportPage(content))) return VideoStanding::same;
  }
  if (more.statistics && !results.stage(base + "_stats.csv", pairStatisticsCsv(videoFileName, found.record))) {
    return VideoStanding::same;
  }
  if (more.transitions) {
    results.stage(base + "_transitions.csv", transitionTableCsv(videoFileName, found.record));
  }
  return VideoStanding::same;
}

}  // namespace shotscene_internal
