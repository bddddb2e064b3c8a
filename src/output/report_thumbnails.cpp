#include "output/report_thumbnails.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <opencv2/imgproc.hpp>

#include "output/jpeg_image.h"

namespace shotscene_internal {

namespace {

constexpr int kThumbnailWidth = 160;
// Taller frames (beyond 1:2, far past any portrait video) are fitted into
// this height instead, their width reduced alike: a frame a pixel wide would
// otherwise make a thumbnail too tall for a JPEG.
constexpr int kThumbnailMaxHeight = 320;
// Small enough for thousands of cards in one page, still clear at card size.
constexpr int kJpegQuality = 70;

std::string thumbnailJpeg(const cv::Mat& frame) {
  int width = kThumbnailWidth;
  int height = std::max(1, static_cast<int>(std::lround(double(frame.rows) * kThumbnailWidth / frame.cols)));
  if (height > kThumbnailMaxHeight) {
    height = kThumbnailMaxHeight;
    width = std::max(1, static_cast<int>(std::lround(double(frame.cols) * kThumbnailMaxHeight / frame.rows)));
  }
  cv::Mat small;
  cv::resize(frame, small, cv::Size(width, height), 0, 0, cv::INTER_AREA);
  std::string bytes;
  encodeJpeg(small, kJpegQuality, bytes);
  return bytes;
}

}  // namespace

std::optional<Thumbnails> makeThumbnails(const AnalysedVideo& video, const std::vector<int>& positions,
                                         const std::function<bool()>& stop, VideoStanding* standing) {
  Thumbnails thumbnails;
  std::mutex lock;
  const VideoStanding read = readAnalysedFrames(video, positions, [&](int position, const cv::Mat& frame) {
    if (frame.empty()) return;
    const std::string encoded = base64(thumbnailJpeg(frame));
    std::lock_guard<std::mutex> guard(lock);
    thumbnails[position] = encoded;
  }, stop);
  if (standing) *standing = read;
  if (read != VideoStanding::same) return std::nullopt;
  return thumbnails;
}

std::string base64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    text += kAlphabet[v >> 18 & 63];
    text += kAlphabet[v >> 12 & 63];
    text += kAlphabet[v >> 6 & 63];
    text += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = (unsigned char)bytes[i] << 16;
    if (rest == 2) v |= (unsigned char)bytes[i + 1] << 8;
    text += kAlphabet[v >> 18 & 63];
    text += kAlphabet[v >> 12 & 63];
    text += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
    text += '=';
  }
  return text;
}

}  // namespace shotscene_internal
