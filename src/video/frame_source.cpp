#include "video/frame_source.h"

#include <opencv2/videoio.hpp>

// Pictures read through the reader: already BGR.
struct PictureData {
  cv::Mat image;
};

struct FrameSource {
  cv::VideoCapture reader;
  VideoProperties properties;
  bool ended = false;
};

struct PictureConverter {};

void FrameSourceDeleter::operator()(FrameSource* source) const { delete source; }
void PictureConverterDeleter::operator()(PictureConverter* converter) const { delete converter; }

FrameSourcePtr openFrameSource(const std::string& videoPath, int /*decoderThreads*/) {
  FrameSourcePtr source(new FrameSource);
  source->reader.open(videoPath, cv::CAP_FFMPEG);
  if (!source->reader.isOpened()) return nullptr;
  source->properties = {source->reader.get(cv::CAP_PROP_FRAME_COUNT), source->reader.get(cv::CAP_PROP_FPS),
                        source->reader.get(cv::CAP_PROP_FRAME_WIDTH),
                        source->reader.get(cv::CAP_PROP_FRAME_HEIGHT)};
  return source;
}

VideoProperties videoProperties(const FrameSource& source) { return source.properties; }

bool decodesDirectly(const FrameSource&) { return false; }

PictureResult nextPicture(FrameSource& source, DecodedPicture& picture) {
  picture.data.reset();
  if (source.ended) return PictureResult::end;
  auto data = std::make_shared<PictureData>();
  if (!source.reader.read(data->image) || data->image.empty()) {
    source.ended = true;
    return PictureResult::end;
  }
  picture.data = std::move(data);
  return PictureResult::picture;
}

PictureConverterPtr createPictureConverter() { return PictureConverterPtr(new PictureConverter); }

void convertPicture(PictureConverter&, const DecodedPicture& picture, cv::Mat& bgr) {
  if (!picture.data) {
    bgr.release();
    return;
  }
  bgr = picture.data->image;
}

std::size_t pictureBytes(const DecodedPicture& picture) {
  return picture.data ? picture.data->image.total() * picture.data->image.elemSize() : 0;
}
