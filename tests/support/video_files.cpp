// The helpers that write and read whole videos and pictures, apart from
// the rest so that a test program that needs none of them does not load
// OpenCV's video and picture libraries (most of a program's start).
#include "support/test_support.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

namespace fs = std::filesystem;

void writeLosslessVideo(const std::string& path, const std::vector<cv::Mat>& frames, double fps) {
  if (frames.empty()) throw std::runtime_error("no frames to write");
  cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), fps,
                         frames.front().size(), true);
  if (!writer.isOpened()) throw std::runtime_error("cannot write " + path);
  for (const cv::Mat& frame : frames) writer.write(frame);
}

void writeLosslessVideoAnySize(const std::string& path, const std::vector<cv::Mat>& frames, double fps) {
  if (frames.empty()) throw std::runtime_error("no frames to write");
  const std::string pictures = path + ".pictures";
  fs::create_directories(pictures);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06zu.png", f);
    if (!cv::imwrite(pictures + name, frames[f])) throw std::runtime_error("cannot write " + pictures + name);
  }
  std::ostringstream rate;
  rate << fps;
  const int status = runCommand("ffmpeg -v error -y -framerate " + rate.str() + " -i " +
                                shellQuote(pictures + "/%06d.png") + " -c:v ffv1 -pix_fmt bgr0 " +
                                shellQuote(path));
  fs::remove_all(pictures);
  if (status != 0) throw std::runtime_error("ffmpeg cannot write " + path);
}

void writeMjpegVideo(const std::string& path, const std::vector<cv::Mat>& frames, double fps) {
  const std::string lossless = path + ".lossless.avi";
  writeLosslessVideo(lossless, frames, fps);
  const int status = runCommand("ffmpeg -v error -y -i " + shellQuote(lossless) +
                                " -c:v mjpeg -pix_fmt yuvj420p -q:v 3 " + shellQuote(path));
  fs::remove(lossless);
  if (status != 0) throw std::runtime_error("ffmpeg cannot write " + path);
}

std::vector<cv::Mat> decodedFrames(const std::string& path) {
  cv::VideoCapture reader(path, cv::CAP_FFMPEG);
  std::vector<cv::Mat> frames;
  cv::Mat frame;
  while (reader.read(frame) && !frame.empty()) frames.push_back(frame.clone());
  return frames;
}

int framesThroughLastReadable(const std::string& path) {
  // Past the end every read fails at once; this many in a row means nothing follows.
  constexpr int kFailuresAfterTheEnd = 500;
  cv::VideoCapture reader(path, cv::CAP_FFMPEG);
  int slots = 0;
  int failuresInARow = 0;
  cv::Mat frame;
  for (int slot = 0; failuresInARow < kFailuresAfterTheEnd; ++slot) {
    if (reader.read(frame) && !frame.empty()) {
      slots = slot + 1;
      failuresInARow = 0;
    } else {
      ++failuresInARow;
    }
  }
  return slots;
}
