#include "shots/frame_pipeline.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "measures/colour_counts.h"
#include "shots/abrupt_cuts.h"
#include "shots/analysis_progress.h"
#include "shots/boundary_prediction.h"
#include "shots/frame_similarity.h"
#include "shots/transition_check.h"
#include "video/frame_source.h"
#include "video/usable_cores.h"

namespace {

constexpr int kMaxWorkers = 16;
constexpr int kWorkerNiceness = 10;
// Decoded pictures waiting for a worker, in bytes: bounds memory whatever the
// frame size (about ten 1080p frames).
constexpr double kQueuedPictureBytes = 64.0 * 1024 * 1024;
// What the most recent frames leave stays at hand until the curve around them
// is known well enough to tell whether a transition or a keyframe may fall there.
constexpr int kRecentFrames = 200;
// How often, and over how many pairs, the curve so far is judged.
constexpr int kPredictionEvery = 32;
constexpr int kPredictionReach = 480;
// An abrupt cut this many frames behind the measured pairs can no longer change.
constexpr int kSettledFrames = 64;

// A decoded frame waiting for a worker. previousReadable is the frame it is
// compared with: the last one before it that could be read.
struct FrameJob {
  int frame;
  int previousReadable;
  DecodedPicture picture;  // empty: unreadable
};

// Everything the three stages share, behind one lock. Per-frame work takes
// milliseconds, so one lock is never the bottleneck.
struct Pipeline {
  FrameSource& source;
  bool downscale;
  double scale;
  float frameRate;
  std::size_t aheadLimit;      // frames the decoder may run ahead of the in-order stage
  std::size_t queueLimit = 2;  // decoded pictures waiting for a worker

  std::mutex lock;
  // One signal per kind of progress, so a change wakes only those who wait for it.
  std::condition_variable jobQueued;      // workers wait for frames
  std::condition_variable featuresReady;  // a worker waits for the earlier frame of its pair
  std::condition_variable frameMeasured;  // the in-order stage waits for the next pair
  std::condition_variable roomAhead;      // the decoder waits for a free place
  std::deque<FrameJob> jobs;
  bool decodingDone = false;
  bool firstFrameUnreadable = false;
  int decodedFrames = 0;                   // frame slots handed out so far
  int lastReadable = -1;
  int inOrderFrame = 1;                    // next frame the in-order stage looks at
  std::map<int, SharedFeatures> features;  // live features of readable frames
  std::vector<unsigned char> measured;     // per frame: its pair is final
  std::vector<int> previousReadable;       // per frame, set by the decoder
  std::vector<PairScores> pairs;
  FrameStore& store;

  Pipeline(FrameSource& s, bool down, double factor, float rate, std::size_t ahead, FrameStore& kept)
      : source(s), downscale(down), scale(factor), frameRate(rate), aheadLimit(ahead), store(kept) {}
};

void decodeFrames(Pipeline& p) {
  for (int frame = 0;; ++frame) {
    FrameJob job{frame, -1, DecodedPicture{}};
    const PictureResult result = nextPicture(p.source, job.picture);
    if (result == PictureResult::end) break;
    const bool readable = result == PictureResult::picture;
    std::unique_lock<std::mutex> guard(p.lock);
    if (frame == 0 && !readable) {
      // Nothing to compare with: every pair stays zero, as a chunk whose
      // first frame cannot be read leaves them.
      p.firstFrameUnreadable = true;
      break;
    }
    if (frame == 0) {
      const double bytes = std::max<double>(1.0, static_cast<double>(pictureBytes(job.picture)));
      p.queueLimit = static_cast<std::size_t>(
          std::clamp(kQueuedPictureBytes / bytes, 2.0, static_cast<double>(p.aheadLimit)));
    }
    p.roomAhead.wait(guard, [&] {
      const bool nearInOrder =
          frame < p.inOrderFrame || static_cast<std::size_t>(frame - p.inOrderFrame) < p.aheadLimit;
      return nearInOrder && p.jobs.size() < p.queueLimit;
    });
    // Arrays grow as frames arrive: the container's count is never trusted.
    job.previousReadable = p.lastReadable;
    p.previousReadable.push_back(p.lastReadable);
    p.measured.push_back(0);
    if (frame > 0) p.pairs.emplace_back();
    p.store.colours.readable.push_back(readable ? 1 : 0);
    p.decodedFrames = frame + 1;
    if (readable) p.lastReadable = frame;
    p.jobs.push_back(std::move(job));
    p.jobQueued.notify_one();
  }
  std::lock_guard<std::mutex> guard(p.lock);
  p.decodingDone = true;
  p.jobQueued.notify_all();
  p.frameMeasured.notify_all();
}

void measureFrames(Pipeline& p) {
  // The decode is the one stage that cannot be spread wider: when cores are
  // short, its threads go first and the workers take what is left.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNiceness);
  cv::Ptr<cv::ORB> detector = createFrameDetector();
  cv::Ptr<cv::BFMatcher> matcher = createFrameMatcher();
  PictureConverterPtr converter = createPictureConverter();
  cv::Mat grey;
  for (;;) {
    FrameJob job;
    {
      std::unique_lock<std::mutex> guard(p.lock);
      p.jobQueued.wait(guard, [&] { return !p.jobs.empty() || p.decodingDone; });
      if (p.jobs.empty()) return;
      job = std::move(p.jobs.front());
      p.jobs.pop_front();
      p.roomAhead.notify_one();
    }
    if (!job.picture.data) {
      std::lock_guard<std::mutex> guard(p.lock);
      p.measured[job.frame] = 1;
      p.frameMeasured.notify_all();
      continue;
    }
    // Worked on in the converter's own buffer: no full-size copy per frame.
    const cv::Mat& image = convertPictureView(*converter, job.picture);
    job.picture.data.reset();
    auto current = std::make_shared<const FrameFeatures>(
        computeFrameFeatures(image, p.downscale, p.scale, p.scale, *detector, &grey));
    WindowSamples samples = sampleWindowFrame(p.store.geometry, grey);
    SignatureCounts colours = frameSignatureCounts(image);
    SharedFeatures previous;
    {
      std::unique_lock<std::mutex> guard(p.lock);
      p.store.samples[job.frame] = std::move(samples);
      p.store.colours.counts[job.frame] = colours;
      p.features[job.frame] = current;
      p.featuresReady.notify_all();
      if (job.previousReadable >= 0) {
        // The earlier frame was handed out before this one; it is being reduced now.
        p.featuresReady.wait(guard, [&] { return p.features.count(job.previousReadable) > 0; });
        previous = p.features[job.previousReadable];
      }
    }
    const PairScores pair = previous ? measurePair(*matcher, *previous, *current) : PairScores{};
    std::lock_guard<std::mutex> guard(p.lock);
    if (job.frame > 0) p.pairs[job.frame - 1] = pair;
    p.measured[job.frame] = 1;
    p.frameMeasured.notify_all();
  }
}

// Decides, as the pairs come in, what of each frame the later stages may
// still need, and lets the rest go: the memory of a run stays flat however
// long the video. Only a guess; what it lets go wrongly is read again later.
struct FrameKeeper {
  std::vector<PairScores> pairs;               // the final pairs so far, a copy
  std::deque<std::pair<int, SharedFeatures>> recentFeatures;
  std::vector<std::uint8_t> likelyBoundary;    // per frame: features may be compared there
  std::vector<std::uint8_t> likelySamples;     // per frame: a window test may read it
  std::set<int> likelyGradualCuts;             // shot ends a gradual transition may give
  int judgedUpTo = 0;                          // pairs judged so far
  int samplesSettledUpTo = 0;                  // frames whose samples were decided
  int nextScan = 0;                            // where the abrupt-cut scan goes on
  int lastCut = 0;                             // last frame of the last settled shot
};

void flag(std::vector<std::uint8_t>& flags, int position) {
  if (position < 0) return;
  if (flags.size() <= static_cast<std::size_t>(position)) flags.resize(static_cast<std::size_t>(position) + 1, 0);
  flags[position] = 1;
}

bool flagged(const std::vector<std::uint8_t>& flags, int position) {
  return position >= 0 && static_cast<std::size_t>(position) < flags.size() && flags[position];
}

// The shots from firstFrame to lastFrame (1-based) are settled, but for the
// gradual transitions that may still split them: only the colours of frames
// that can be their keyframes (the quarter points) are kept.
void settleShots(Pipeline& p, const FrameKeeper& keeper, int afterFrame, int lastFrame) {
  std::vector<int> ends = {afterFrame};
  for (auto g = keeper.likelyGradualCuts.upper_bound(afterFrame);
       g != keeper.likelyGradualCuts.end() && *g < lastFrame; ++g) {
    ends.push_back(*g);
  }
  ends.push_back(lastFrame);
  std::set<int> keyframes;
  for (std::size_t x = 0; x < ends.size(); ++x) {
    for (std::size_t y = x + 1; y < ends.size(); ++y) {
      const int first = ends[x] + 1;
      const int quarter = (ends[y] - first) / 4;
      for (int k = 1; k <= 3; ++k) keyframes.insert(first + k * quarter);
    }
  }
  // A keyframe number is itself the position whose colours describe it.
  std::lock_guard<std::mutex> guard(p.lock);
  auto& counts = p.store.colours.counts;
  for (auto c = counts.lower_bound(afterFrame + 1); c != counts.end() && c->first <= lastFrame;) {
    c = keyframes.count(c->first) ? std::next(c) : counts.erase(c);
  }
}

void judgeSoFar(Pipeline& p, FrameKeeper& keeper, int pairsKnown, const std::vector<int>& isolatedFrames) {
  {
    std::lock_guard<std::mutex> guard(p.lock);
    keeper.pairs.insert(keeper.pairs.end(), p.pairs.begin() + static_cast<long>(keeper.pairs.size()),
                        p.pairs.begin() + pairsKnown);
  }
  for (const LikelyTransition& t : likelyTransitions(keeper.pairs, pairsKnown - kPredictionReach, pairsKnown)) {
    // Read as the check would read a strong candidate's window: the most it may ask for.
    const TransitionReads reads = windowReads(t.firstPosition, t.lastPosition, true);
    for (int position : reads.boundaryPositions) flag(keeper.likelyBoundary, position);
    for (int position : reads.samplePositions) flag(keeper.likelySamples, position);
    keeper.likelyGradualCuts.insert(t.centre + 1);
  }
  keeper.judgedUpTo = pairsKnown;

  // Samples of frames no window is likely to read go.
  const int settled = pairsKnown - kRecentFrames;
  {
    std::lock_guard<std::mutex> guard(p.lock);
    for (int position = keeper.samplesSettledUpTo; position < settled; ++position) {
      if (!flagged(keeper.likelySamples, position)) p.store.samples.erase(position);
    }
  }
  keeper.samplesSettledUpTo = std::max(keeper.samplesSettledUpTo, settled);

  // Abrupt cuts far enough behind cannot change: the shots before them are settled.
  if (!(p.frameRate > 0)) return;
  const std::vector<ShotRecord> cuts =
      detectAbruptCuts(keeper.pairs, pairsKnown + 1, p.frameRate, isolatedFrames, keeper.nextScan);
  for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
    const int cut = cuts[c].lastFrame;
    if (cut > pairsKnown - kSettledFrames) break;
    settleShots(p, keeper, keeper.lastCut, cut);
    keeper.lastCut = cut;
    keeper.nextScan = scanAfterCut(cut, p.frameRate);
  }
}

void keepIfLikely(FrameKeeper& keeper, FrameStore& store, std::pair<int, SharedFeatures> entry) {
  if (flagged(keeper.likelyBoundary, entry.first)) store.features.insert(std::move(entry));
}

void rememberFeatures(Pipeline& p, FrameKeeper& keeper, int frame, SharedFeatures features,
                      int pairsKnown, const std::vector<int>& isolatedFrames) {
  keeper.recentFeatures.emplace_back(frame, std::move(features));
  if (pairsKnown - keeper.judgedUpTo >= kPredictionEvery) judgeSoFar(p, keeper, pairsKnown, isolatedFrames);
  while (static_cast<int>(keeper.recentFeatures.size()) > kRecentFrames) {
    keepIfLikely(keeper, p.store, std::move(keeper.recentFeatures.front()));
    keeper.recentFeatures.pop_front();
  }
}

// The flash look-back, in frame order: a drop arms it with the frame before
// the drop; the next readable frame tells whether the dropped one was a flash.
void followInOrder(Pipeline& p, std::vector<int>& isolatedFrames) {
  cv::Ptr<cv::BFMatcher> matcher = createFrameMatcher();
  FrameKeeper keeper;
  FlashLookBack lookBack;
  SharedFeatures last;
  int lastFrame = -1;
  for (int frame = 1;; ++frame) {
    SharedFeatures current;
    SharedFeatures previous;
    PairScores pair;
    int previousFrame = -1;
    {
      std::unique_lock<std::mutex> guard(p.lock);
      p.frameMeasured.wait(guard, [&] {
        return p.firstFrameUnreadable || (frame < p.decodedFrames && p.measured[frame] != 0) ||
               (p.decodingDone && frame >= p.decodedFrames);
      });
      if (p.firstFrameUnreadable || frame >= p.decodedFrames) break;
      auto found = p.features.find(frame);
      if (found != p.features.end()) {
        current = found->second;
        previousFrame = p.previousReadable[frame];
        previous = p.features[previousFrame];
        pair = p.pairs[frame - 1];
        // The earlier frame has served its one pair; only the look-back may keep it.
        p.features.erase(previousFrame);
      }
      p.inOrderFrame = frame + 1;
      p.roomAhead.notify_one();
    }
    noteFramesDecoded(frame + 1);
    if (!current) continue;
    rememberFeatures(p, keeper, previousFrame, previous, frame, isolatedFrames);
    last = current;
    lastFrame = frame;
    if (followFlash(lookBack, *matcher, previous, *current, pair)) isolatedFrames.push_back(frame - 1);
  }
  // The last frames are near the end of the curve, where anything may still
  // turn into a transition: all of them are kept.
  for (auto& entry : keeper.recentFeatures) p.store.features.insert(std::move(entry));
  if (last) p.store.features.emplace(lastFrame, last);
}

}  // namespace

int defaultWorkerCount() {
  // The cores this process may use, less one for the decoder; on two cores
  // the decoder waits often enough that two workers still gain.
  return std::clamp(usableCores() - 1, 2, kMaxWorkers);
}

PairMeasurements measureVideoPairs(const std::string& videoPath, bool downscale, double scale,
                                   int workerCount, float frameRate) {
  PairMeasurements result;
  FrameSourcePtr source = openFrameSource(videoPath);
  if (!source) return result;
  result.opened = true;
  if (workerCount <= 0) workerCount = defaultWorkerCount();
  const VideoProperties properties = videoProperties(*source);
  noteAnalysisPhase(AnalysisPhase::decoding);
  noteFrameEstimate(static_cast<long>(properties.frameCount));
  result.store.geometry =
      windowGeometry(static_cast<int>(properties.width), static_cast<int>(properties.height));
  result.store.pairFeaturesServeBoundaries = floatFactorReducesAlike(
      static_cast<int>(properties.width), static_cast<int>(properties.height), scale);
  Pipeline pipeline(*source, downscale, scale, frameRate, static_cast<std::size_t>(2 * workerCount + 2),
                    result.store);
  {
    std::thread decoder(decodeFrames, std::ref(pipeline));
    std::vector<std::thread> workers;
    for (int w = 0; w < workerCount; ++w) workers.emplace_back(measureFrames, std::ref(pipeline));
    followInOrder(pipeline, result.isolatedFrames);
    decoder.join();
    for (std::thread& worker : workers) worker.join();
  }
  // Unreadable slots after the last readable frame are not part of the video.
  const int frames = pipeline.firstFrameUnreadable ? 0 : pipeline.lastReadable + 1;
  result.frameCount = frames;
  noteFrameTotal(frames);
  result.pairs = std::move(pipeline.pairs);
  result.pairs.resize(static_cast<std::size_t>(std::max(0, frames - 1)));
  result.store.colours.readable.resize(static_cast<std::size_t>(frames));
  return result;
}
