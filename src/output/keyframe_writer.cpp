#include "output/keyframe_writer.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <opencv2/imgcodecs.hpp>

#include "video/frame_positions.h"

void addPendingImages(PendingImages& images, const PendingImages& more) {
  for (const auto& entry : more) {
    std::vector<std::string>& names = images[entry.first];
    names.insert(names.end(), entry.second.begin(), entry.second.end());
  }
}

ImagesRead writeFramesAsImages(const std::string& videoPath, const PendingImages& fileNamesAt,
                               ResultSet& results, const ImageProgress& progress,
                               const std::function<bool()>& stop) {
  std::vector<int> positions;
  long total = 0;
  for (const auto& entry : fileNamesAt) {
    positions.push_back(entry.first);
    total += static_cast<long>(entry.second.size());
  }
  if (progress) progress(0, total);
  // Positions finish on several threads at once; the count told only grows.
  std::atomic<long> done{0};
  std::mutex telling;
  long told = 0;
  const auto positionDone = [&](int position) {
    const long images = static_cast<long>(fileNamesAt.at(position).size());
    const long now = done.fetch_add(images) + images;
    if (!progress) return;
    std::lock_guard<std::mutex> guard(telling);
    if (now <= told) return;
    told = now;
    progress(now, total);
  };

  ImagesRead read;
  std::mutex unreadableLock;
  read.videoOpened = forEachFrameAt(videoPath, positions, [&](int position, const cv::Mat& frame) {
    if (frame.empty()) {
      {
        std::lock_guard<std::mutex> hold(unreadableLock);
        read.unreadablePositions.push_back(position);
      }
      positionDone(position);
      return;
    }
    {
      // Once one result is lost the set is not placed: nothing more to encode.
      std::lock_guard<std::mutex> hold(results.lock);
      if (results.problem) return;
    }
    const std::vector<std::string>& names = fileNamesAt.at(position);
    std::vector<unsigned char> jpeg;
    // The encoder may throw rather than refuse; either way the image is missing.
    bool encoded = false;
    try {
      encoded = cv::imencode(".jpg", frame, jpeg);
    } catch (const cv::Exception&) {
      encoded = false;
    }
    if (!encoded) {
      std::lock_guard<std::mutex> hold(results.lock);
      if (!results.problem) results.problem = ResultProblem{names.front(), "cannot be encoded as JPEG"};
      return;
    }
    const std::string bytes(jpeg.begin(), jpeg.end());
    for (const std::string& name : names) {
      if (!stageResult(results, name, bytes)) return;
    }
    positionDone(position);
  }, stop);
  std::sort(read.unreadablePositions.begin(), read.unreadablePositions.end());
  return read;
}
