/*
 * Turns a stretch of video into window samples on demand: the reader is positioned once, a request
 * beyond the samples held reads on frame by frame, and one already reached is answered from the
 * vector without a seek.
 */
#include "shots/grey_frames.h"

GreyFrames startGreyFrames(cv::VideoCapture& reader, int firstPosition) {
  GreyFrames grey;
  grey.reader = &reader;
  grey.firstPosition = firstPosition;
  grey.geometry = windowGeometry(static_cast<int>(reader.get(cv::CAP_PROP_FRAME_WIDTH)),
                                 static_cast<int>(reader.get(cv::CAP_PROP_FRAME_HEIGHT)));
  reader.set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(firstPosition));
  return grey;
}

WindowFrameAt greyFramesAt(GreyFrames& grey) {
  return [&grey](int position) -> const WindowSamples& { return greyFrameAt(grey, position); };
}

// The reference holds only until a later call appends samples, which may move the vector's
// storage.
const WindowSamples& greyFrameAt(GreyFrames& grey, int position) {
  const std::size_t index = static_cast<std::size_t>(position - grey.firstPosition);
  cv::Mat frame;
  while (grey.frames.size() <= index) {
    grey.reader->read(frame);
    grey.frames.push_back(sampleWindowFrame(grey.geometry, windowGrey(grey.geometry, frame)));
  }
  return grey.frames[index];
}
