#include "shots/frame_parts.h"

#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "shots/frame_similarity.h"

namespace {

// Rows of the full-size frame whose reduction the check below compares:
// enough for every step of the arithmetic, a small fraction of a huge frame.
constexpr int kCheckedRows = 64;

// Whether the band reduction gives resize's bytes for frames of this width
// at these factors, asked of resize itself once per process and width: a
// library built with other resize code is caught here and its resize kept.
bool reductionMatchesResize(int width, double scale) {
  static std::mutex lock;
  static std::map<std::pair<int, double>, bool> known;
  std::lock_guard<std::mutex> guard(lock);
  const auto key = std::make_pair(width, scale);
  auto found = known.find(key);
  if (found != known.end()) return found->second;
  cv::Mat noise(kCheckedRows, width, CV_8UC3);
  cv::RNG random(0x5eed);
  random.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::Mat expected;
  reduceFrame(noise, expected, scale, scale);
  const ReductionArguments arguments = reductionArguments(noise.size(), scale, scale);
  BandReduction reduction(noise.size(), CV_8UC3, arguments.size, arguments.fx, arguments.fy);
  bool same = reduction.reproducesResize();
  if (same) {
    cv::Mat reduced;
    reduction.start(reduced);
    reduction.addRows(noise);
    same = reduction.complete() && reduced.size() == expected.size() && cv::norm(reduced, expected, cv::NORM_INF) == 0;
  }
  known.emplace(key, same);
  return same;
}

using Wall = std::chrono::steady_clock;

// The thread's CPU time over a stretch that goes back and forth between
// stages band by band, shared among them by the wall time each took inside
// it: the thread's CPU clock is a system call, read twice a stretch rather
// than twice a band.
class InterleavedStages {
 public:
  explicit InterleavedStages(RunProgress* progress)
      : progress_(progress), cpuStart_(progress ? threadCpuNanoseconds() : 0), last_(Wall::now()) {}
  // The time since the last call went to this stage.
  void spent(RunStage stage) {
    if (!progress_) return;
    const Wall::time_point now = Wall::now();
    wall_[static_cast<int>(stage)] += now - last_;
    last_ = now;
  }
  ~InterleavedStages() {
    if (!progress_) return;
    const long cpu = threadCpuNanoseconds() - cpuStart_;
    Wall::duration total{};
    for (const Wall::duration& d : wall_) total += d;
    if (total.count() <= 0) return;
    for (int s = 0; s < kRunStageCount; ++s) {
      const double share = static_cast<double>(wall_[s].count()) / static_cast<double>(total.count());
      noteStageCpu(progress_, static_cast<RunStage>(s), static_cast<long>(share * static_cast<double>(cpu)));
    }
  }
  InterleavedStages(const InterleavedStages&) = delete;
  InterleavedStages& operator=(const InterleavedStages&) = delete;

 private:
  RunProgress* progress_;
  long cpuStart_;
  Wall::time_point last_;
  Wall::duration wall_[kRunStageCount] = {};
};

}  // namespace

FrameParts::FrameParts(bool downscale, double scale)
    : downscale_(downscale), scale_(scale), detector_(createFrameDetector()) {}

BandReduction& FrameParts::reductionFor(cv::Size frame) {
  if (!reduction_ || frame != reductionFrame_) {
    const ReductionArguments arguments = reductionArguments(frame, scale_, scale_);
    reduction_ = std::make_unique<BandReduction>(frame, CV_8UC3, arguments.size, arguments.fx, arguments.fy);
    reductionFrame_ = frame;
    reductionProven_ = reduction_->reproducesResize() && reductionMatchesResize(frame.width, scale_);
  }
  return *reduction_;
}

void FrameParts::make(PictureConverter& converter, const DecodedPicture& picture, PartsAsked asked,
                      RunProgress* progress) {
  counted_ = false;
  bgr_.release();
  const cv::Size frame = convertedSize(picture);
  if (downscale_ && !asked.colourFrame && !frame.empty()) {
    reductionFor(frame);
    // A conversion that fails part of the way is made again whole, below.
    inBands_ = reductionProven_ && makeInBands(converter, picture, asked.colours, progress);
    if (inBands_) return;
  }
  inBands_ = false;
  const cv::Mat* image = nullptr;
  {
    StageClock clock(progress, RunStage::conversion);
    image = &convertPictureView(converter, picture);
  }
  {
    StageClock clock(progress, RunStage::measure);
    features_ = std::make_shared<const FrameFeatures>(
        computeFrameFeatures(*image, downscale_, scale_, scale_, *detector_, &grey_));
  }
  if (asked.colours) {
    StageClock clock(progress, RunStage::colourCounts);
    counter_.start();
    counter_.addRows(*image);
    colours_ = counter_.counts();
    counted_ = true;
  }
  if (asked.colourFrame) bgr_ = *image;
}

bool FrameParts::makeInBands(PictureConverter& converter, const DecodedPicture& picture, bool countColours,
                             RunProgress* progress) {
  BandReduction& reduction = *reduction_;
  {
    InterleavedStages stages(progress);
    if (countColours) counter_.start();
    reduction.start(reduced_);
    const bool converted = convertPictureInBands(converter, picture, [&](const cv::Mat& band) {
      stages.spent(RunStage::conversion);
      if (countColours) {
        counter_.addRows(band);
        stages.spent(RunStage::colourCounts);
      }
      reduction.addRows(band);
      stages.spent(RunStage::measure);
    });
    stages.spent(RunStage::conversion);
    if (!converted || !reduction.complete()) return false;
  }
  StageClock clock(progress, RunStage::measure);
  // Reduced already: the features are those of the frame reduced as resize reduces it.
  features_ = std::make_shared<const FrameFeatures>(computeFrameFeatures(reduced_, false, 1, 1, *detector_, &grey_));
  if (countColours) {
    colours_ = counter_.counts();
    counted_ = true;
  }
  return true;
}
