#include "shots/frame_parts.h"

#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "records/stage_clocks.h"
#include "shots/frame_similarity.h"

namespace shotscene_internal {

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

#if defined(SHOTSCENE_STAGE_CLOCKS)
using Wall = std::chrono::steady_clock;

// The thread's CPU time over a stretch that goes back and forth between
// stages band by band, shared among them by the wall time each took inside
// it: the thread's CPU clock is a system call, read twice a stretch rather
// than twice a band.
class InterleavedStages {
 public:
  InterleavedStages() : cpuStart_(threadCpuNanoseconds()), last_(Wall::now()) {}
  // The time since the last call went to this stage.
  void spent(RunStage stage) {
    const Wall::time_point now = Wall::now();
    wall_[static_cast<int>(stage)] += now - last_;
    last_ = now;
  }
  ~InterleavedStages() {
    const long cpu = threadCpuNanoseconds() - cpuStart_;
    Wall::duration total{};
    for (const Wall::duration& d : wall_) total += d;
    if (total.count() <= 0) return;
    for (int s = 0; s < kRunStageCount; ++s) {
      const double share = static_cast<double>(wall_[s].count()) / static_cast<double>(total.count());
      noteStageCpu(static_cast<RunStage>(s), static_cast<long>(share * static_cast<double>(cpu)));
    }
  }
  InterleavedStages(const InterleavedStages&) = delete;
  InterleavedStages& operator=(const InterleavedStages&) = delete;

 private:
  long cpuStart_;
  Wall::time_point last_;
  Wall::duration wall_[kRunStageCount] = {};
};
#else
// Without stage clocks: nothing read, nothing kept.
class InterleavedStages {
 public:
  void spent(RunStage) {}
};
#endif

}  // namespace

FrameParts::FrameParts(FrameReduction reduction) : reduction_(reduction), detector_(createFrameDetector()) {}

BandReduction& FrameParts::reductionFor(cv::Size frame) {
  if (!bands_ || frame != bandsFrame_) {
    const double scale = reduction_.scale;
    const ReductionArguments arguments = reductionArguments(frame, scale, scale);
    bands_ = std::make_unique<BandReduction>(frame, CV_8UC3, arguments.size, arguments.fx, arguments.fy);
    bandsFrame_ = frame;
    bandsProven_ = bands_->reproducesResize() && reductionMatchesResize(frame.width, scale);
  }
  return *bands_;
}

void FrameParts::make(PictureConverter& converter, const DecodedPicture& picture, PartsAsked asked) {
  counted_ = false;
  bgr_.release();
  const cv::Size frame = convertedSize(picture);
  if (reduction_.reduced && !asked.colourFrame && !frame.empty()) {
    reductionFor(frame);
    // A conversion that fails part of the way is made again whole, below.
    inBands_ = bandsProven_ && makeInBands(converter, picture, asked.colours);
    if (inBands_) return;
  }
  inBands_ = false;
  const cv::Mat* image = nullptr;
  {
    StageClock clock(RunStage::conversion);
    image = &convertPictureView(converter, picture);
  }
  {
    StageClock clock(RunStage::measure);
    features_ = std::make_shared<const FrameFeatures>(
        computeFrameFeatures(*image, reduction_.reduced, reduction_.scale, reduction_.scale, *detector_, &grey_));
  }
  if (asked.colours) {
    StageClock clock(RunStage::colourCounts);
    counter_.start();
    counter_.addRows(*image);
    colours_ = counter_.counts();
    counted_ = true;
  }
  if (asked.colourFrame) bgr_ = *image;
}

bool FrameParts::makeInBands(PictureConverter& converter, const DecodedPicture& picture, bool countColours) {
  BandReduction& reduction = *bands_;
  {
    InterleavedStages stages;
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
  StageClock clock(RunStage::measure);
  // Reduced already: the features are those of the frame reduced as resize reduces it.
  features_ = std::make_shared<const FrameFeatures>(computeFrameFeatures(reduced_, false, 1, 1, *detector_, &grey_));
  if (countColours) {
    colours_ = counter_.counts();
    counted_ = true;
  }
  return true;
}

}  // namespace shotscene_internal
