// The command line: checks the switches and hands the video to the run.
#include <chrono>
#include <cstring>
#include <iostream>

#include "app/run_control.h"
#include "app/run_summary.h"

namespace {

constexpr int kExitFailure = -1;

void printUsage(const char* invocationName) {
  std::cout << " Example of execution:\n"
            << invocationName << " [VideoFile] (-kf_shot) (-kf_scene)\n"
            << std::endl;
}

// Sets the matching switch; false for anything that is neither.
bool readSwitch(const char* argument, RunRequest& request) {
  if (std::strcmp(argument, "-kf_shot") == 0) {
    request.shotKeyframes = true;
    return true;
  }
  if (std::strcmp(argument, "-kf_scene") == 0) {
    request.sceneKeyframes = true;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  const char* invocationName = argc > 0 ? argv[0] : "shotscene";
  if (argc < 2 || argc > 4) {
    printUsage(invocationName);
    return kExitFailure;
  }
  RunRequest request;
  request.videoPath = argv[1];
  for (int a = 2; a < argc; ++a) {
    if (!readSwitch(argv[a], request)) {
      printUsage(invocationName);
      return kExitFailure;
    }
  }
  RunCounts counts;
  request.counts = &counts;
  const int outcome = runShotscene(request);
  if (outcome == 0) {
    printRunSummary(request.videoPath, counts,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return outcome;
}
