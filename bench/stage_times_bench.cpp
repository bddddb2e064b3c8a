// Where a whole run spends its CPU time, stage by stage, from the run's own
// counters (thread CPU time per stage; the codec's threads by difference),
// and how many frames it read a second time.
//   stage_times_bench [--images] VIDEO...
// Each video is linked into a scratch folder and analysed there as
// "shotscene VIDEO" (with --images: "shotscene VIDEO -kf_shot -kf_scene")
// would; one line of JSON per video: frames, wall and process CPU seconds,
// frames read again, and CPU ms per stage ("unclocked": the process's CPU
// that no stage counted).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "app/run_control.h"
#include "output/result_names.h"
#include "records/run_progress.h"

int main(int argc, char** argv) {
  bool images = false;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--images") == 0) {
    images = true;
    first = 2;
  }
  if (argc <= first) {
    std::cerr << "usage: " << argv[0] << " [--images] VIDEO..." << std::endl;
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path scratch = fs::temp_directory_path() / ("stage-times-" + std::to_string(getpid()));
  int failed = 0;
  for (int a = first; a < argc; ++a) {
    const fs::path video = fs::absolute(argv[a]);
    fs::create_directories(scratch);
    const fs::path link = scratch / video.filename();
    fs::create_symlink(video, link);
    RunProgress progress;
    RunRequest request;
    request.videoPath = link.string();
    request.shotKeyframes = images;
    request.sceneKeyframes = images;
    request.progress = &progress;
    // Written as the program writes them: with images, the results decide what the run decodes.
    request.resultBase = basePath(link.string());
    // The run's own console lines are not this program's output.
    std::ostringstream console;
    std::streambuf* output = std::cout.rdbuf(console.rdbuf());
    const long cpuStart = processCpuNanoseconds();
    const auto wallStart = std::chrono::steady_clock::now();
    RunAnalysis found;
    const int exitCode = runShotscene(request, found) ? 1 : 0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const long cpu = processCpuNanoseconds() - cpuStart;
    std::cout.rdbuf(output);
    if (exitCode != 0) ++failed;
    std::ostringstream line;
    line.precision(6);
    line << "{\"video\": \"" << video.filename().string() << "\", \"images\": " << (images ? "true" : "false")
         << ", \"exit\": " << exitCode << ", \"frames\": " << (found.tableRows.empty() ? 0 : found.tableRows.back().lastFrame) << ", \"wall\": " << wall
         << ", \"cpu\": " << cpu * 1e-9 << ", \"read_again\": " << readRunProgress(progress).framesReadAgain
         << ", \"stage_cpu_ms\": {";
    for (int s = 0; s < kRunStageCount; ++s) {
      const RunStage stage = static_cast<RunStage>(s);
      line << (s ? ", " : "") << "\"" << stageName(stage) << "\": " << stageCpu(progress, stage) * 1e-6;
    }
    line << ", \"unclocked\": " << (cpu - stagesCpu(progress)) * 1e-6 << "}}";
    std::cout << line.str() << std::endl;
    fs::remove_all(scratch);
  }
  return failed == 0 ? 0 : 1;
}
