#include "shots/frame_loop.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>

#include "records/stage_clocks.h"
#include "shots/flash_look_back.h"
#include "shots/frame_hand_offs.h"
#include "shots/frame_parts.h"
#include "shots/frame_similarity.h"
#include "video/converter_pool.h"
#include "video/thread_budget.h"

namespace shotscene_internal {

namespace {

// Decoded pictures waiting for a worker, in bytes: bounds memory whatever the
// frame size (about ten 1080p frames).
constexpr double kQueuedPictureBytes = 64.0 * 1024 * 1024;

// A decoded frame on its way to a worker. previousReadable is the frame it
// is compared with: the last one before it that could be read.
struct FrameJob {
  int frame = 0;
  int previousReadable = -1;
  DecodedPicture picture;  // empty: unreadable
};

// One frame slot as the in-order stage takes it.
struct MeasuredFrame {
  bool readable = false;
  SharedFeatures features;
  PairScores pair;  // with the last readable frame before it; zeros without one
};

// What the decoder works with: its source, the queue it fills, the credits
// it takes, and where it says how many frames there were. Which frames could
// be read it alone knows, and tells each job.
struct Decoder {
  FrameSource& source;
  HandOffQueue<FrameJob>& jobs;
  InOrderHandOff<MeasuredFrame>& measured;
  FrameCredits& credits;
  std::size_t mostQueued;  // pictures waiting for a worker, whatever their size
  const RunStop* stop;     // asked: the decode ends where it is
};

void decodeFrames(Decoder d) {
  int lastReadable = -1;
  int frame = 0;
  for (;; ++frame) {
    if (stopAsked(d.stop)) break;
    FrameJob job{frame, lastReadable, DecodedPicture{}};
    const PictureResult result = nextPicture(d.source, job.picture);
    if (result == PictureResult::end) break;
    const bool readable = result == PictureResult::picture;
    // Nothing to compare with: every pair stays zero, as a chunk whose first
    // frame cannot be read leaves them.
    if (frame == 0 && !readable) break;
    if (frame == 0) {
      const double bytes = std::max<double>(1.0, static_cast<double>(pictureBytes(job.picture)));
      d.jobs.setCapacity(static_cast<std::size_t>(
          std::clamp(kQueuedPictureBytes / bytes, 2.0, static_cast<double>(d.mostQueued))));
    }
    if (readable) lastReadable = frame;
    d.credits.take();
    d.jobs.push(std::move(job));
  }
  d.measured.endAt(frame);
  d.jobs.close();
}

// What a worker takes from and gives to; its detector is its own, its
// converter lent from the pool for one frame at a time, and every frame it
// takes is converted, reduced and measured on its thread. A pair is measured by the worker of whichever of its two frames is
// ready second.
struct Worker {
  HandOffQueue<FrameJob>& jobs;
  ConverterPool& converters;
  PairPartners& partners;
  InOrderHandOff<MeasuredFrame>& measured;
  const FrameLoopSetup& setup;
  PassClock& clock;
};

void measureFrames(Worker w) {
  prepareAnalysisThread();
  FrameParts parts(w.setup.reduction);
  std::vector<FrameMeasure*> wanted;
  while (std::optional<FrameJob> job = w.jobs.pop()) {
    if (!job->picture.data) {
      w.measured.deliver(job->frame, MeasuredFrame{});
      continue;
    }
    // The measures that want this frame say which parts of it to make.
    wanted.clear();
    PartsAsked asked;
    for (FrameMeasure* measure : w.setup.measures) {
      if (!measure->wants(job->frame)) continue;
      wanted.push_back(measure);
      asked.colours = asked.colours || measure->reads() == FramePart::colours;
      asked.colourFrame = asked.colourFrame || measure->reads() == FramePart::colourFrame;
    }
    ConverterPool::Lease converter = w.converters.take();
    // Worked on in the converter's own buffers: no full-size copy per frame.
    parts.make(converter.converter(), job->picture, asked);
    job->picture.data.reset();
    const SharedFeatures& features = parts.features();
    // Measured before the frame can reach the in-order stage: a stage that
    // follows the pairs finds every frame it has passed measured.
    const FrameView view{job->frame, parts.bgr(), parts.grey(), features, parts.colours()};
    for (FrameMeasure* measure : wanted) {
      StageClock clock(measure->stage());
      measure->measure(view);
    }
    if (job->previousReadable < 0) w.measured.deliver(job->frame, MeasuredFrame{true, features, PairScores{}});
    for (PairPartners::Meeting& meeting : w.partners.arrive(job->frame, job->previousReadable, features)) {
      MeasuredFrame result{true, std::move(meeting.later), PairScores{}};
      {
        StageClock clock(RunStage::matching);
        result.pair = measurePair(*meeting.earlier, *result.features);
      }
      w.measured.deliver(meeting.laterFrame, std::move(result));
    }
  }
  w.clock.threadEnds();
}

// What the in-order stage has passed on of each stage's requests.
struct RequestsPassed {
  const FrameLoopSetup& setup;
  std::vector<std::size_t> passed;
};

// The new positions each stage asked for go to their measure; a measure lets
// go of what none of its stages can still ask for.
void passRequests(RequestsPassed& r) {
  r.passed.resize(r.setup.requests.size(), 0);
  for (FrameMeasure* measure : r.setup.measures) {
    int settled = INT_MAX;
    bool asked = false;
    for (std::size_t i = 0; i < r.setup.requests.size(); ++i) {
      const MeasureRequests& request = r.setup.requests[i];
      if (request.measure != measure) continue;
      const std::vector<int>& positions = request.requests->positions();
      if (r.passed[i] < positions.size()) {
        measure->keep(std::vector<int>(positions.begin() + static_cast<long>(r.passed[i]), positions.end()));
        r.passed[i] = positions.size();
      }
      settled = std::min(settled, request.requests->settledBefore());
      asked = true;
    }
    if (asked) measure->releaseBefore(settled);
  }
}

// The in-order stage: takes each frame slot in frame order, adds its pair,
// lets the stages follow the pairs and passes on what they ask for. Then the
// flash look-back: a drop arms it with the frame before the drop; the next
// readable frame tells whether the dropped one was a flash.
void followInOrder(InOrderHandOff<MeasuredFrame>& measured, FrameCredits& credits, const FrameLoopSetup& setup,
                   FrameLoopResult& result) {
  prepareAnalysisThread();
  FlashLookBack lookBack;
  SharedFeatures previous;
  RequestsPassed requests{setup, {}};
  int lastReadable = -1;
  for (int frame = 0;; ++frame) {
    std::optional<MeasuredFrame> slot = measured.next();
    if (!slot) break;
    credits.giveBack();
    noteFramesDecoded(setup.progress, frame + 1);
    result.readableFrames.push_back(slot->readable ? 1 : 0);
    if (frame > 0) result.pairs.push_back(slot->pair);
    if (!slot->readable) continue;
    lastReadable = frame;
    if (frame > 0) {
      StageClock clock(RunStage::check);
      for (FrameConsumer* consumer : setup.consumers) consumer->followPairs(result.pairs, result.isolatedFrames);
      passRequests(requests);
    }
    bool flash = false;
    if (previous) {
      StageClock clock(RunStage::matching);
      flash = followFlash(lookBack, previous, *slot->features, slot->pair);
    }
    if (flash) result.isolatedFrames.push_back(frame - 1);
    previous = std::move(slot->features);
  }
  // Unreadable slots after the last readable frame are not part of the video.
  result.frameCount = lastReadable + 1;
  result.pairs.resize(static_cast<std::size_t>(std::max(0, result.frameCount - 1)));
  result.readableFrames.resize(static_cast<std::size_t>(result.frameCount));
}

}  // namespace

FrameLoopResult runFrameLoop(FrameSource& source, const FrameLoopSetup& setup) {
  FrameLoopResult result;
  const int workers = std::max(1, setup.workerCount);
  // Frames the decoder may run ahead of the in-order stage.
  const int aheadLimit = 2 * workers + 2;
  HandOffQueue<FrameJob> jobs(2);
  InOrderHandOff<MeasuredFrame> measured;
  FrameCredits credits(aheadLimit);
  PairPartners partners;
  const VideoProperties properties = videoProperties(source);
  ConverterPool converters(
      convertedPicturesInFlight(properties.width, properties.height, static_cast<std::size_t>(workers)));
  // The in-order stage runs on this thread; the decode's own time is the
  // decoding thread's and the codec's.
  PassClock clock(RunStage::decode, true);
  std::thread decoder(decodeFrames, Decoder{source, jobs, measured, credits, static_cast<std::size_t>(aheadLimit),
                                            setup.stop});
  std::vector<std::thread> pool;
  for (int w = 0; w < workers; ++w) pool.emplace_back(measureFrames, Worker{jobs, converters, partners, measured, setup, clock});
  followInOrder(measured, credits, setup, result);
  decoder.join();
  for (std::thread& worker : pool) worker.join();
  return result;
}

}  // namespace shotscene_internal
