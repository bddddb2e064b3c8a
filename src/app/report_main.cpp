// The report program: the same run as shotscene, with the same console lines
// and result files, then one page that shows the shots and scenes found and
// why each boundary is where it is.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/run_control.h"
#include "app/run_summary.h"
#include "output/report_page.h"
#include "output/result_names.h"
#include "output/result_status.h"

namespace {

constexpr int kExitFailure = -1;

void printUsage(std::ostream& out, const char* invocationName) {
  out << " Example of execution:\n" << invocationName << " [VideoFile]\n" << std::endl;
}

void printHelp(const char* invocationName) {
  std::cout << "Usage: " << invocationName << " [--] VIDEO\n"
               "\n"
               "Runs the analysis of shotscene on the video, with the same console lines and the\n"
               "same result files beside it, then writes <base>_report.html: one page that shows\n"
               "the shots and scenes found and why each boundary is where it is. On a terminal,\n"
               "standard error shows the progress and, at the end, what was found and where.\n"
               "\n"
               "  -h, --help   show this text\n"
               "  --version    show the version\n"
               "  --           the next argument is the video, even when it starts with '-'\n"
               "\n"
               "Exit status 0 when every result and the page were written, -1 (255 in a shell)\n"
               "otherwise. See shotscene-report(1) and shotscene(1)."
            << std::endl;
}

// What the command line asks for: help, the version, or the page of one video.
enum class Asked { help, version, report, wrong };

Asked readCommandLine(int argc, char** argv, std::string& videoPath) {
  std::vector<std::string> videos;
  bool optionsEnded = false;
  for (int a = 1; a < argc; ++a) {
    const std::string argument = argv[a];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
      return Asked::help;
    } else if (!optionsEnded && argument == "--version") {
      return Asked::version;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      return Asked::wrong;
    } else {
      videos.push_back(argument);
    }
  }
  if (videos.size() != 1) return Asked::wrong;
  videoPath = videos.front();
  return Asked::report;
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
  const auto start = std::chrono::steady_clock::now();
  const char* invocationName = argc > 0 ? argv[0] : "shotscene-report";
  RunRequest request;
  switch (readCommandLine(argc, argv, request.videoPath)) {
    case Asked::help:
      printHelp(invocationName);
      return 0;
    case Asked::version:
      std::cout << "shotscene-report " << SHOTSCENE_VERSION << std::endl;
      return 0;
    case Asked::wrong:
      printUsage(std::cerr, invocationName);
      return kExitFailure;
    case Asked::report:
      break;
  }
  ReportContent content;
  RunCounts counts;
  request.record = &content.analysis;
  request.counts = &counts;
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
  const int outcome = runShotscene(request);
  if (outcome == 0) {
    printRunSummary(request.videoPath, counts,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), pageName);
  }
  return outcome;
}
