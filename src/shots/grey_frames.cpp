#include "shots/grey_frames.h"

#include <opencv2/imgproc.hpp>

#include "shots/frame_similarity.h"

GreyFrames startGreyFrames(cv::VideoCapture& reader, int firstFrame) {
  GreyFrames grey;
  grey.reader = &reader;
  grey.firstFrame = firstFrame;
  grey.width = static_cast<int>(reader.get(cv::CAP_PROP_FRAME_WIDTH));
  grey.height = static_cast<int>(reader.get(cv::CAP_PROP_FRAME_HEIGHT));
  grey.downscale = analysedReduced(grey.width);
  grey.scale = analysisScale(grey.width);
  reader.set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(firstFrame));
  return grey;
}

const cv::Mat& greyFrameAt(GreyFrames& grey, int position) {
  const std::size_t index = static_cast<std::size_t>(position - grey.firstFrame);
  cv::Mat frame;
  while (grey.frames.size() <= index) {
    grey.reader->read(frame);
    cv::Mat converted;
    if (!frame.empty()) {
      // The same reduction as the pair measure, with RGB weights on a BGR frame.
      cv::Mat image = frame;
      if (grey.downscale) cv::resize(frame, image, cv::Size(0, 0), grey.scale, grey.scale, cv::INTER_LINEAR);
      cv::cvtColor(image, converted, cv::COLOR_RGB2GRAY);
    }
    grey.frames.push_back(converted);
  }
  return grey.frames[index];
}
