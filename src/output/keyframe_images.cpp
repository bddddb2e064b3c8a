/*
 * Writes three JPEG images per shot into one result folder, sharing the shots among threads that
 * each seek in a decoder of their own.
 */
#include "output/keyframe_images.h"

#include <atomic>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "output/result_folders.h"
#include "output/result_names.h"

bool exportShotKeyframes(const std::string& videoPath, const std::vector<ShotRecord>& shots) {
  const std::string folder = resultName(videoPath, "_Shot_Keyframes");
  makeResultFolder(folder);
  std::atomic<bool> keyframeReadFailed{false};
  const int shotCount = static_cast<int>(shots.size());

#pragma omp parallel
  {
    // A capture holds a single read position, so each thread opens its own and no seek disturbs
    // another thread.
    cv::VideoCapture reader(videoPath, cv::CAP_FFMPEG);
#pragma omp for schedule(static)
    for (int c = 0; c < shotCount; ++c) {
      const int keyframes[] = {shots[c].keyframe1, shots[c].keyframe2, shots[c].keyframe3};
      for (int d = 1; d <= 3; ++d) {
        // Keyframes are 1-based and the capture counts from 0: keyframe 1 seeks to position 0.
        reader.set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(keyframes[d - 1] - 1));
        cv::Mat frame;
        reader.read(frame);
        if (frame.empty()) {
          keyframeReadFailed = true;
          continue;
        }
        cv::imwrite(folder + "/shot" + numberToText(c + 1) + "_" + numberToText(d) + ".jpg", frame);
      }
    }
  }
  return keyframeReadFailed;
}
