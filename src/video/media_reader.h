#pragma once
// OpenCV's own video reader, cv::VideoCapture through its FFmpeg backend,
// loaded only when a video needs it: the frames of a stream the direct
// decode is not proven on, and the properties of a stream it cannot tell
// plainly. The programs start without OpenCV's video and image modules and
// everything they load; the reader lives in a module of its own
// (libshotscene-reader.so), opened on first use.
#include <string>

#include <opencv2/core.hpp>

namespace shotscene_internal {

// The reader's properties asked here; the values are OpenCV's CAP_PROP_*.
enum class ReaderProperty {
  frameWidth = 3,
  frameHeight = 4,
  frameRate = 5,
  frameCount = 7,
  orientationAuto = 49,
};

class MediaReader {
 public:
  MediaReader() = default;
  MediaReader(const MediaReader&) = delete;
  MediaReader& operator=(const MediaReader&) = delete;
  ~MediaReader();

  // cv::VideoCapture::open(path, cv::CAP_FFMPEG); false when it does not
  // open or the reader's module cannot be loaded.
  bool open(const std::string& path);
  bool isOpened() const { return capture_ != nullptr; }
  double get(ReaderProperty property) const;
  // cv::VideoCapture::read.
  bool read(cv::Mat& bgr);
  void release();

 private:
  void* capture_ = nullptr;
};

// Whether the reader's module can be loaded at all.
bool readerModuleLoads();

}  // namespace shotscene_internal
