#include "output/scene_keyframes.h"

#include <opencv2/imgcodecs.hpp>

#include "output/result_folders.h"

void exportSceneKeyframe(cv::VideoCapture& capture, int frameNumber, const std::string& folder,
                         int imageNumber, int sceneNumber) {
  capture.set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(frameNumber));
  cv::Mat frame;
  capture.read(frame);
  if (frame.empty()) return;
  cv::imwrite(folder + "/scene" + numberToText(sceneNumber) + "_" + numberToText(imageNumber) +
                  ".jpg",
              frame);
}
