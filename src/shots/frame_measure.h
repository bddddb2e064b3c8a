#pragma once
// The frame loop's two small interfaces. A per-frame measure keeps what it
// finds of each frame until no later stage can still ask for it; a later
// stage follows the pairs as they come in and publishes, from its own rule,
// the positions it will ask of a measure. The loop only passes the one to
// the other. Positions are 0-based decoding positions.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "measures/colour_counts.h"
#include "records/stage_clocks.h"
#include "shots/frame_similarity.h"

namespace shotscene_internal {

// One readable frame as the measures see it, each part made once. The
// full-size parts are made only for a frame that a measure reading them
// wants: the full-size frame itself is the costly one, as reducing and
// counting a frame band by band never writes it out whole.
struct FrameView {
  int position;
  const cv::Mat& bgr;              // as decoded, 8-bit BGR; empty unless a measure reads FramePart::colourFrame
  const cv::Mat& grey;             // reduced and grey, as the pair features found their keypoints on
  const SharedFeatures& features;  // the pair features
  const SignatureCounts* colours;  // the full-size frame's; null unless a measure reads FramePart::colours
};

// What of a frame a measure reads beyond the grey image and the pair features.
enum class FramePart {
  reduced,      // nothing more
  colours,      // the colour counts of the full-size frame
  colourFrame,  // the full-size frame itself
};

class FrameMeasure {
 public:
  virtual ~FrameMeasure() = default;
  // The stage of the run its time counts to.
  virtual RunStage stage() const = 0;
  virtual FramePart reads() const { return FramePart::reduced; }
  // Whether the frame at this position is still worth measuring.
  virtual bool wants(int position) const = 0;
  // Measures one readable frame and keeps the result; called on any worker,
  // for different positions at once.
  virtual void measure(const FrameView& frame) = 0;
  // Positions a later stage asked for: kept whenever they are measured.
  virtual void keep(const std::vector<int>& positions) = 0;
  // Nobody asks for a new position below this one any more: what is kept
  // there and was not asked for goes.
  virtual void releaseBefore(int position) = 0;
};

// A measure whose result for a frame is one Value, kept by position.
template <class Value>
class KeptMeasure : public FrameMeasure {
 public:
  using Measure = std::function<Value(const FrameView&)>;
  KeptMeasure(RunStage stage, Measure measure, FramePart reads = FramePart::reduced)
      : stage_(stage), reads_(reads), measure_(std::move(measure)) {}

  RunStage stage() const override { return stage_; }
  FramePart reads() const override { return reads_; }

  bool wants(int position) const override {
    std::lock_guard<std::mutex> guard(lock_);
    return position >= settledBefore_ || asked(position);
  }

  void measure(const FrameView& frame) override {
    if (!wants(frame.position)) return;
    Value value = measure_(frame);
    std::lock_guard<std::mutex> guard(lock_);
    kept_.insert_or_assign(frame.position, std::move(value));
  }

  void keep(const std::vector<int>& positions) override {
    std::lock_guard<std::mutex> guard(lock_);
    for (int position : positions) {
      if (position < 0) continue;
      if (static_cast<std::size_t>(position) >= asked_.size()) asked_.resize(static_cast<std::size_t>(position) + 1, 0);
      asked_[position] = 1;
    }
  }

  void releaseBefore(int position) override {
    std::lock_guard<std::mutex> guard(lock_);
    // Entries below the earlier bound were judged then; only the new stretch is.
    for (auto k = kept_.lower_bound(settledBefore_); k != kept_.end() && k->first < position;) {
      k = asked(k->first) ? std::next(k) : kept_.erase(k);
    }
    settledBefore_ = std::max(settledBefore_, position);
  }

  // The value kept at a position, while the loop runs: nothing where none is
  // (the frame could not be read, or what it held was let go).
  std::optional<Value> find(int position) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto kept = kept_.find(position);
    if (kept == kept_.end()) return std::nullopt;
    return kept->second;
  }

  // Below this position only what was asked for is still kept.
  int settledBefore() const {
    std::lock_guard<std::mutex> guard(lock_);
    return settledBefore_;
  }

  // What is kept, once the loop has ended.
  std::map<int, Value> takeKept() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::move(kept_);
  }

 private:
  bool asked(int position) const {
    return position >= 0 && static_cast<std::size_t>(position) < asked_.size() && asked_[position] != 0;
  }

  RunStage stage_;
  FramePart reads_;
  Measure measure_;
  mutable std::mutex lock_;
  std::map<int, Value> kept_;
  std::vector<std::uint8_t> asked_;  // by position
  int settledBefore_ = 0;
};

// What one later stage asks of one measure, as the pairs come in.
class FrameRequests {
 public:
  // Each position is published once however often it is asked for.
  void ask(int position) {
    if (position < 0) return;
    if (static_cast<std::size_t>(position) >= asked_.size()) asked_.resize(static_cast<std::size_t>(position) + 1, 0);
    if (asked_[position]) return;
    asked_[position] = 1;
    positions_.push_back(position);
  }
  // Nothing below this position will be asked for any more.
  void settle(int before) { settledBefore_ = std::max(settledBefore_, before); }

  const std::vector<int>& positions() const { return positions_; }  // in the order asked, appended to only
  int settledBefore() const { return settledBefore_; }

 private:
  std::vector<int> positions_;
  std::vector<std::uint8_t> asked_;  // by position
  int settledBefore_ = 0;
};

// A later stage that follows the pairs as the loop measures them.
class FrameConsumer {
 public:
  virtual ~FrameConsumer() = default;
  // pairs: every pair measured so far, final, in frame order (pair k joins
  // the frames k and k + 1); isolatedFrames: the flashes found among them.
  virtual void followPairs(const std::vector<PairScores>& pairs, const std::vector<int>& isolatedFrames) = 0;
};

// Which measure a stage's requests are for.
struct MeasureRequests {
  FrameMeasure* measure;
  const FrameRequests* requests;
};

}  // namespace shotscene_internal
