// Counts the frames a whole run decodes a second time, because its one
// forward decode had not kept what a later step turned out to need (window
// samples and end-frame features of the transition check, keyframe colours).
// The decode's forecast should leave this at zero on real videos.
//   read_again_bench VIDEO...
// Each video is linked into a scratch folder and analysed there as
// "shotscene VIDEO" would; one line per video: its name and the count.
#include <filesystem>
#include <functional>
#include <iostream>

#include "linked_run.h"

using namespace shotscene_internal;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " VIDEO..." << std::endl;
    return 2;
  }
  long total = 0;
  int failed = 0;
  for (int a = 1; a < argc; ++a) {
    RunProgress progress;
    RunAnalysis found;
    const int exitCode = runLinked(argv[a], false, progress, found, [](const std::function<void()>& run) { run(); });
    const long again = readRunProgress(progress).framesReadAgain;
    std::cout << std::filesystem::path(argv[a]).filename().string() << ": " << again << " frames read again"
              << (exitCode == 0 ? "" : " (the run failed)") << std::endl;
    total += again;
    if (exitCode != 0) ++failed;
  }
  std::cout << "total: " << total << " frames read again" << std::endl;
  return failed == 0 ? 0 : 1;
}
