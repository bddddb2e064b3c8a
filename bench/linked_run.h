#pragma once
// One whole run of a bench program, as "shotscene VIDEO" (with images:
// "shotscene VIDEO -kf_shot -kf_scene") would make it: the video is linked
// into a scratch folder of its own and analysed there, its results written
// beside the link and removed after; the run's console lines are kept off
// the bench program's output.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "app/run_control.h"
#include "output/result_names.h"
#include "records/run_progress.h"

namespace shotscene_internal {

// Runs the video; around is called with the run itself (to time it). Returns
// the run's exit code: 0 when it completed.
inline int runLinked(const std::string& videoPath, bool images, RunProgress& progress, RunAnalysis& found,
                     const std::function<void(const std::function<void()>&)>& around) {
  namespace fs = std::filesystem;
  const fs::path video = fs::absolute(videoPath);
  const fs::path scratch = fs::temp_directory_path() / ("bench-run-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  const fs::path link = scratch / video.filename();
  fs::create_symlink(video, link);
  RunRequest request;
  request.videoPath = link.string();
  request.shotKeyframes = images;
  request.sceneKeyframes = images;
  request.progress = &progress;
  // Written as the program writes them: with images, the results decide what the run decodes.
  request.resultBase = basePath(link.string());
  std::ostringstream console;
  std::streambuf* output = std::cout.rdbuf(console.rdbuf());
  int exitCode = 0;
  around([&] { exitCode = runShotscene(request, found) ? 1 : 0; });
  std::cout.rdbuf(output);
  fs::remove_all(scratch);
  return exitCode;
}

}  // namespace shotscene_internal
