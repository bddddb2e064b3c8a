// Counts the frames a whole run decodes a second time, because its one
// forward decode had not kept what a later step turned out to need (window
// samples and end-frame features of the transition check, keyframe colours).
// The decode's forecast should leave this at zero on real videos.
//   read_again_bench VIDEO...
// Each video is linked into a scratch folder and analysed there as
// "shotscene VIDEO" would; one line per video: its name and the count.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "app/run_control.h"
#include "output/result_names.h"
#include "records/run_progress.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " VIDEO..." << std::endl;
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path scratch = fs::temp_directory_path() / ("read-again-" + std::to_string(getpid()));
  long total = 0;
  int failed = 0;
  for (int a = 1; a < argc; ++a) {
    const fs::path video = fs::absolute(argv[a]);
    fs::create_directories(scratch);
    const fs::path link = scratch / video.filename();
    fs::create_symlink(video, link);
    RunProgress progress;
    RunRequest request;
    request.videoPath = link.string();
    request.progress = &progress;
    // Written as the program writes them: with images, the results decide what the run decodes.
    request.resultBase = basePath(link.string());
    // The run's own console lines are not this program's output.
    std::ostringstream console;
    std::streambuf* output = std::cout.rdbuf(console.rdbuf());
    RunAnalysis found;
    const int exitCode = runShotscene(request, found) ? 1 : 0;
    std::cout.rdbuf(output);
    const long again = readRunProgress(progress).framesReadAgain;
    std::cout << video.filename().string() << ": " << again << " frames read again"
              << (exitCode == 0 ? "" : " (the run failed)") << std::endl;
    total += again;
    if (exitCode != 0) ++failed;
    fs::remove_all(scratch);
  }
  std::cout << "total: " << total << " frames read again" << std::endl;
  return failed == 0 ? 0 : 1;
}
