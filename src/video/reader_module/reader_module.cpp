// The reader's module: cv::VideoCapture behind four plain functions, so that
// only a run that needs the reader loads OpenCV's video and image modules.
#include <opencv2/videoio.hpp>

#include "video/media_reader.h"

namespace shotscene_internal {

static_assert(static_cast<int>(ReaderProperty::frameWidth) == cv::CAP_PROP_FRAME_WIDTH, "");
static_assert(static_cast<int>(ReaderProperty::frameHeight) == cv::CAP_PROP_FRAME_HEIGHT, "");
static_assert(static_cast<int>(ReaderProperty::frameRate) == cv::CAP_PROP_FPS, "");
static_assert(static_cast<int>(ReaderProperty::frameCount) == cv::CAP_PROP_FRAME_COUNT, "");
static_assert(static_cast<int>(ReaderProperty::orientationAuto) == cv::CAP_PROP_ORIENTATION_AUTO, "");

extern "C" {

__attribute__((visibility("default"))) void* shotsceneReaderOpen(const char* path) {
  auto* capture = new cv::VideoCapture;
  if (capture->open(path, cv::CAP_FFMPEG)) return capture;
  delete capture;
  return nullptr;
}

__attribute__((visibility("default"))) double shotsceneReaderGet(void* capture, int property) {
  return static_cast<cv::VideoCapture*>(capture)->get(property);
}

__attribute__((visibility("default"))) bool shotsceneReaderRead(void* capture, cv::Mat* bgr) {
  return static_cast<cv::VideoCapture*>(capture)->read(*bgr);
}

__attribute__((visibility("default"))) void shotsceneReaderClose(void* capture) {
  delete static_cast<cv::VideoCapture*>(capture);
}

}  // extern "C"

}  // namespace shotscene_internal
