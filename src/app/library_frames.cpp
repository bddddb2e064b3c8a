// The library's frames at chosen numbers: the analysis's own forward decode,
// read on the caller's thread one picture at a time, each converted as the
// analysis converts it and then given as RGB.
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

#include <opencv2/imgproc.hpp>

#include <shotscene/shotscene.h>

#include "app/library_state.h"
#include "app/monitored_run.h"
#include "app/run_control.h"
#include "video/analysed_video.h"
#include "video/frame_source.h"
#include "video/video_probe.h"

using namespace shotscene_internal;

namespace shotscene {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTellEvery = std::chrono::milliseconds(100);

// Sorted 0-based positions, each once.
std::vector<int> decodePositions(const std::vector<int>& frameNumbers) {
  std::vector<int> positions;
  positions.reserve(frameNumbers.size());
  for (int number : frameNumbers) {
    if (number < 1) throw std::invalid_argument("frame " + std::to_string(number) + ": frames are numbered from 1");
    positions.push_back(number - 1);
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

void checkSize(const FrameSize& size) {
  const bool own = size.width == 0 && size.height == 0;
  if (!own && (size.width <= 0 || size.height <= 0)) {
    throw std::invalid_argument("frame size " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                                ": both sides must be positive");
  }
}

}  // namespace

struct FrameReader::State {
  std::string videoPath;
  std::shared_ptr<const detail::RunState> run;  // the analysis read again, or none
  std::vector<int> positions;                   // still to give, from next
  std::size_t next = 0;
  FrameSize size;
  FrameSourcePtr source;
  PictureConverterPtr converter;
  long framesTotal = 0;  // the container's count, for progress
  int decoded = 0;       // frames the decode has delivered so far
  cv::Mat resized;

  void open() {
    prepareProcess();
    VideoStanding standing = VideoStanding::same;
    source = run ? openAnalysedVideo(run->found.video, standing) : openFrameSource(videoPath);
    if (standing == VideoStanding::changed) throw VideoUnusable(videoPath, standingWords(standing, true));
    if (!source) throw VideoUnusable(videoPath, videoUnusableReason(videoPath));
    converter = createPictureConverter();
    framesTotal = std::max(0L, static_cast<long>(videoProperties(*source).frameCount));
  }

  void release() {
    source.reset();
    converter.reset();
    resized.release();
  }

  void give(const cv::Mat& bgr, int position, Frame& frame) {
    const cv::Mat* picture = &bgr;
    if (size.width > 0 && (size.width != bgr.cols || size.height != bgr.rows)) {
      cv::resize(bgr, resized, cv::Size(size.width, size.height), 0, 0, cv::INTER_AREA);
      picture = &resized;
    }
    frame.number = position + 1;
    frame.width = picture->cols;
    frame.height = picture->rows;
    frame.rgb.resize(static_cast<std::size_t>(picture->cols) * static_cast<std::size_t>(picture->rows) * 3);
    cv::Mat rgb(picture->rows, picture->cols, CV_8UC3, frame.rgb.data());
    cv::cvtColor(*picture, rgb, cv::COLOR_BGR2RGB);
  }
};

FrameReader::FrameReader(const std::string& videoPath, std::vector<int> frameNumbers, FrameSize size)
    : state_(std::make_unique<State>()) {
  checkSize(size);
  state_->videoPath = videoPath;
  state_->positions = decodePositions(frameNumbers);
  state_->size = size;
  state_->open();
}

FrameReader::FrameReader(const Analysis& analysis, std::vector<int> frameNumbers, FrameSize size)
    : state_(std::make_unique<State>()) {
  if (!analysis.run) throw std::invalid_argument("shotscene::FrameReader: the analysis holds no run of analyse");
  checkSize(size);
  state_->videoPath = analysis.run->found.videoPath;
  state_->run = analysis.run;
  state_->positions = decodePositions(frameNumbers);
  state_->size = size;
  const int frameCount = analysis.run->found.frameCount;
  if (!state_->positions.empty() && state_->positions.back() >= frameCount) {
    throw std::out_of_range(state_->videoPath + ": frame " + std::to_string(state_->positions.back() + 1) +
                            " is past the last frame, " + std::to_string(frameCount));
  }
  state_->open();
}

FrameReader::~FrameReader() = default;
FrameReader::FrameReader(FrameReader&&) noexcept = default;
FrameReader& FrameReader::operator=(FrameReader&&) noexcept = default;

bool FrameReader::next(Frame& frame, const Monitor& monitor) {
  State& s = *state_;
  if (s.next >= s.positions.size() || !s.source) {
    s.release();
    return false;
  }
  const int position = s.positions[s.next];
  Clock::time_point lastTold = Clock::now();
  DecodedPicture picture;
  PictureResult result = PictureResult::end;
  while (s.decoded <= position) {
    // Stopped here, the reader keeps its place: a later call goes on from it.
    if (monitor.cancel && monitor.cancel->load()) throw Cancelled(s.videoPath, "cancelled");
    if (monitor.progress && Clock::now() - lastTold >= kTellEvery) {
      lastTold = Clock::now();
      Progress told;
      told.phase = Phase::readingFrames;
      told.framesDone = s.decoded;
      told.framesTotal = s.framesTotal;
      monitor.progress(told);
      continue;  // the cancel flag may have been set meanwhile
    }
    result = nextPicture(*s.source, picture);
    if (result == PictureResult::end) {
      const int last = s.decoded;
      s.release();
      throw std::out_of_range(s.videoPath + ": frame " + std::to_string(position + 1) +
                              " is past the last frame, " + std::to_string(last));
    }
    ++s.decoded;
    // Frames on the way are let go at once, never converted.
    if (s.decoded <= position) picture = DecodedPicture{};
  }
  if (result != PictureResult::picture) {
    // A frame the analysis read that cannot be read now belongs to another video.
    if (s.run && readWhenAnalysed(s.run->found.video, position)) {
      s.release();
      throw VideoUnusable(s.videoPath, standingWords(VideoStanding::changed, true));
    }
    // The frames after it can still be read: the next call goes on to them.
    ++s.next;
    throw VideoUnusable(s.videoPath, "frame " + std::to_string(position + 1) + " cannot be decoded");
  }
  s.give(convertPictureView(*s.converter, picture), position, frame);
  ++s.next;
  return true;
}

}  // namespace shotscene
