// The command line: checks the switches and hands the video to the run.
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>

#include <shotscene/shotscene.h>

#include "app/console_run.h"

using namespace shotscene_internal;

namespace {

// On POSIX systems a shell sees this as 255, since only the low eight bits of the status are kept.
constexpr int kExitFailure = -1;

void printUsage(const char* invocationName) {
  std::cout << " Example of execution:\n"
            << invocationName << " [VideoFile] (-kf_shot) (-kf_scene)\n"
            << std::endl;
}

// Sets the matching switch; false for anything that is neither.
bool readSwitch(const char* argument, shotscene::Options& options) {
  // The whole argument must match, case included.
  if (std::strcmp(argument, "-kf_shot") == 0) {
    options.shotKeyframes = true;
    return true;
  }
  if (std::strcmp(argument, "-kf_scene") == 0) {
    options.sceneKeyframes = true;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Taken before the arguments are checked, so the time counted from it includes that work.
  const auto start = std::chrono::steady_clock::now();
  // argc may be 0, and argv[0] is then null and cannot be printed.
  const char* invocationName = argc > 0 ? argv[0] : "shotscene";
  // The program name, the video and at most two switches make 2 to 4 arguments. Giving the same
  // switch twice passes and sets it once.
  if (argc < 2 || argc > 4) {
    printUsage(invocationName);
    return kExitFailure;
  }
  const std::string videoPath = argv[1];
  shotscene::Options options;
  for (int a = 2; a < argc; ++a) {
    if (!readSwitch(argv[a], options)) {
      printUsage(invocationName);
      return kExitFailure;
    }
  }
  return runOnConsole(
      videoPath,
      [&](const shotscene::Monitor& monitor) { return shotscene::analyseAndWrite(videoPath, options, {}, monitor); },
      start);
}
