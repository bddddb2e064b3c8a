// probe_files: what the batch asks of files without analysing them, one
// answer a line for each NUL-terminated path read from standard input, so
// that one process answers a whole folder or a whole batch:
//   probe_files kind   "video", or "no " and why the file is no video
//   probe_files rate   the frame rate the analysis reads, as the shortest
//                      text that reads back as the same float (0: none)
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "video/video_kind.h"
#include "video/video_rate.h"

using namespace shotscene_internal;

namespace {

std::string kindAnswer(const std::string& path) {
  const std::string reason = notVideoReason(path);
  return reason.empty() ? "video" : "no " + reason;
}

std::string rateAnswer(const std::string& path) {
  const float rate = videoFrameRate(path);
  char text[32];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(rate));
    if (std::strtof(text, nullptr) == rate) break;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 2 ? argv[1] : "";
  if (mode != "kind" && mode != "rate") {
    std::cerr << "Usage: probe_files kind|rate < NUL-terminated paths" << std::endl;
    return 2;
  }
  std::string path;
  while (std::getline(std::cin, path, '\0')) {
    // A line end in an answer would shift every later answer by one.
    std::string answer = mode == "kind" ? kindAnswer(path) : rateAnswer(path);
    for (char& c : answer) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    std::cout << answer << '\n' << std::flush;
  }
  return 0;
}
