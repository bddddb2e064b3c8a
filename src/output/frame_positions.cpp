#include "output/frame_positions.h"

#include <algorithm>

#include <opencv2/videoio.hpp>

void forEachFrameAt(const std::string& videoPath, std::vector<int> positions,
                    const std::function<void(int position, const cv::Mat& frame)>& visit) {
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

  cv::VideoCapture reader(videoPath, cv::CAP_FFMPEG);
  bool ended = !reader.isOpened();
  int next = 0;  // position of the frame the next grab decodes
  cv::Mat frame;
  const cv::Mat none;
  for (int position : positions) {
    if (position < 0) {
      visit(position, none);
      continue;
    }
    // Frames before the wanted one are decoded but not converted.
    while (!ended && next < position) {
      ended = !reader.grab();
      ++next;
    }
    if (!ended) {
      ended = !reader.read(frame) || frame.empty();
      ++next;
    }
    visit(position, ended ? none : frame);
  }
}
