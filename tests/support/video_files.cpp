// The helpers that write and read whole videos and pictures, apart from
// the rest so that a test program that needs none of them does not load
// OpenCV's video and picture libraries (most of a program's start).
#include "support/test_support.h"

#include "support/made_once.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

namespace fs = std::filesystem;

// Overwrites the size extension bits in the first sequence extension of a good cached stream, so
// that it declares a size its pictures do not have. Both h and v must lie in 0 to 3, since larger
// values spill into neighbouring bits. Each step adds 4096 pixels: h = 1 and v = 0 turn 720x528
// into 4816x528.
void writeDamagedProgramStream(const std::string& path, int h, int v) {
  const std::string made = ffmpegMadeOnce(
      "-f lavfi -i testsrc2=s=720x528:r=25 -f lavfi -i sine=d=3 -t 3 -c:v mpeg2video -c:a mp2 -f vob", "ps.mpg");
  std::string bytes = readFile(made);
  const std::size_t header = bytes.find(std::string("\0\0\1\xB3", 4));
  // A missing header makes npos the start of this search, which then finds nothing either, so the
  // one check below covers both.
  const std::size_t extension = bytes.find(std::string("\0\0\1\xB5", 4), header);
  if (extension == std::string::npos) throw std::runtime_error("no sequence extension in " + made);
  // The two bits of the width's extension straddle bytes 5 and 6; the height's are bits 6-5 of byte 6.
  bytes[extension + 5] = static_cast<char>((bytes[extension + 5] & 0xFE) | (h >> 1));
  // With h = 1 and v = 2 the top three bits become 110 (0xC0), and the five bits below them are
  // kept.
  bytes[extension + 6] = static_cast<char>((bytes[extension + 6] & 0x1F) | ((h & 1) << 7) | (v << 5));
  writeText(path, bytes);
}

// The first frame sets the picture size for the whole file, so the others must share it.
void writeLosslessVideo(const std::string& path, const std::vector<cv::Mat>& frames, double fps) {
  if (frames.empty()) throw std::runtime_error("no frames to write");
  cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), fps,
                         frames.front().size(), true);
  if (!writer.isOpened()) throw std::runtime_error("cannot write " + path);
  for (const cv::Mat& frame : frames) writer.write(frame);
}

// Hands ffmpeg numbered PNGs instead of using OpenCV's writer. The bgr0 format has no subsampled
// colour planes, so odd widths and heights are kept.
void writeLosslessVideoAnySize(const std::string& path, const std::vector<cv::Mat>& frames, double fps) {
  if (frames.empty()) throw std::runtime_error("no frames to write");
  const std::string pictures = path + ".pictures";
  fs::create_directories(pictures);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    char name[32];
    // Six digits counted from zero must match the %06d pattern given to ffmpeg below.
    std::snprintf(name, sizeof name, "/%06zu.png", f);
    if (!cv::imwrite(pictures + name, frames[f])) throw std::runtime_error("cannot write " + pictures + name);
  }
  std::ostringstream rate;
  rate << fps;
  const int status = runCommand("ffmpeg -v error -y -framerate " + rate.str() + " -i " +
                                shellQuote(pictures + "/%06d.png") + " -c:v ffv1 -pix_fmt bgr0 " +
                                shellQuote(path));
  // Comes before the status check so that a failed encode leaves no pictures behind.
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

// Stops at the first failed read, so frames after a damaged one are not returned. Each frame is
// cloned because the reader may reuse its buffer for the next one.
std::vector<cv::Mat> decodedFrames(const std::string& path) {
  cv::VideoCapture reader(path, cv::CAP_FFMPEG);
  std::vector<cv::Mat> frames;
  cv::Mat frame;
  while (reader.read(frame) && !frame.empty()) frames.push_back(frame.clone());
  return frames;
}

// Counts unreadable slots too when a readable frame follows them: good, good, bad, good gives 4. A
// gap of 500 failures is taken for the end.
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

// Encodes all sources in one ffmpeg run at 25 frames a second, then returns their decoded frames
// end to end in source order. The filter enters the command unquoted, so it must already suit the
// shell.
std::vector<cv::Mat> decodedSourceFrames(const std::vector<std::string>& sources, int frames,
                                         const std::string& filter) {
  TempDir dir;
  std::ostringstream seconds;
  // 50 frames give 2 seconds.
  seconds << frames / 25.0;
  std::string inputs;
  std::string outputs;
  for (std::size_t s = 0; s < sources.size(); ++s) {
    // Each source stops at its frames: one left running would keep the run going.
    inputs += " -t " + seconds.str() + " -f lavfi -i " + shellQuote(sources[s] + ":r=25");
    outputs += " -map " + std::to_string(s) + ":v" + (filter.empty() ? "" : " -vf " + filter) + " -frames:v " +
               std::to_string(frames) + " -c:v libx264 -pix_fmt yuv420p " +
               shellQuote(dir.file(std::to_string(s) + ".mp4"));
  }
  if (runCommand("ffmpeg -v error -y" + inputs + outputs) != 0) throw std::runtime_error("ffmpeg cannot write the sources");
  std::vector<cv::Mat> all;
  for (std::size_t s = 0; s < sources.size(); ++s) {
    for (const cv::Mat& frame : decodedFrames(dir.file(std::to_string(s) + ".mp4"))) all.push_back(frame);
  }
  return all;
}
