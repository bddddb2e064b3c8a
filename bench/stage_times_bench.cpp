// Where a whole run spends its CPU time, stage by stage, from the stage
// clocks this program's build of the run counts (thread CPU time per stage;
// the codec's threads by difference), and how many frames it read a second
// time.
//   stage_times_bench [--images] VIDEO...
// Each video is linked into a scratch folder and analysed there as
// "shotscene VIDEO" (with --images: "shotscene VIDEO -kf_shot -kf_scene")
// would; one line of JSON per video: frames, wall and process CPU seconds,
// frames read again, and CPU ms per stage ("unclocked": the process's CPU
// that no stage counted).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "linked_run.h"
#include "records/stage_clocks.h"

using namespace shotscene_internal;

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
  int failed = 0;
  for (int a = first; a < argc; ++a) {
    RunProgress progress;
    RunAnalysis found;
    resetStageCpu();
    long cpu = 0;
    double wall = 0;
    const int exitCode = runLinked(argv[a], images, progress, found, [&](const std::function<void()>& run) {
      const long cpuStart = processCpuNanoseconds();
      const auto wallStart = std::chrono::steady_clock::now();
      run();
      wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
      cpu = processCpuNanoseconds() - cpuStart;
    });
    if (exitCode != 0) ++failed;
    std::ostringstream line;
    line.precision(6);
    line << "{\"video\": \"" << std::filesystem::path(argv[a]).filename().string() << "\", \"images\": " << (images ? "true" : "false")
         << ", \"exit\": " << exitCode << ", \"frames\": " << (found.tableRows.empty() ? 0 : found.tableRows.back().lastFrame) << ", \"wall\": " << wall
         << ", \"cpu\": " << cpu * 1e-9 << ", \"read_again\": " << readRunProgress(progress).framesReadAgain
         << ", \"stage_cpu_ms\": {";
    for (int s = 0; s < kRunStageCount; ++s) {
      const RunStage stage = static_cast<RunStage>(s);
      line << (s ? ", " : "") << "\"" << stageName(stage) << "\": " << stageCpu(stage) * 1e-6;
    }
    line << ", \"unclocked\": " << (cpu - stagesCpu()) * 1e-6 << "}}";
    std::cout << line.str() << std::endl;
  }
  return failed == 0 ? 0 : 1;
}
