#include "shots/frame_pipeline.h"

#include <algorithm>
#include <optional>

#include "measures/colour_counts.h"
#include "shots/boundary_prediction.h"
#include "shots/early_checks.h"
#include "shots/frame_loop.h"
#include "shots/keyframe_plan.h"
#include "shots/transition_reads.h"
#include "video/frame_source.h"
#include "video/thread_budget.h"

namespace shotscene_internal {

PairMeasurements measureVideoPairs(const std::string& videoPath, const FrameReduction& reduction,
                                   int workerCount, float frameRate, RunProgress* progress) {
  FrameSourcePtr source = openFrameSource(videoPath);
  if (!source) return PairMeasurements{};
  PairMeasureOptions options;
  options.workerCount = workerCount;
  options.frameRate = frameRate;
  options.progress = progress;
  return measureVideoPairs(*source, reduction, options);
}

PairMeasurements measureVideoPairs(FrameSource& source, const FrameReduction& reduction,
                                   const PairMeasureOptions& options) {
  PairMeasurements result;
  result.opened = true;
  RunProgress* progress = options.progress;
  const VideoProperties properties = videoProperties(source);
  noteAnalysisPhase(progress, AnalysisPhase::decoding);
  noteFrameEstimate(progress, static_cast<long>(properties.frameCount));
  const int width = static_cast<int>(properties.width);
  const int height = static_cast<int>(properties.height);
  FrameStore& store = result.store;
  store.geometry = windowGeometry(width, height);
  store.pairFeaturesServeBoundaries = floatFactorReducesAlike(width, height, reduction.scale);

  // What the later stages may read of a frame: the features the transition
  // check compares at window ends, the samples its window tests read, the
  // colours of the keyframes.
  const WindowGeometry geometry = store.geometry;
  KeptMeasure<SharedFeatures> features(RunStage::measure, [](const FrameView& frame) { return frame.features; });
  KeptMeasure<WindowSamples> samples(RunStage::measure, [geometry](const FrameView& frame) {
    return sampleWindowFrame(geometry, frame.grey);
  });
  KeptMeasure<SignatureCounts> colours(
      RunStage::colourCounts, [](const FrameView& frame) { return *frame.colours; }, FramePart::colours);

  // The stages that say which of them they may read. Where the pair
  // features are those the check compares, candidates are checked as the
  // decode goes and their frames let go; elsewhere the frames of every
  // likely transition stay for the check after the decode.
  TransitionForecast forecast;
  TransitionReadPlan checkReads(forecast);
  std::optional<EarlyTransitionChecks> early;
  if (options.frameRate > 0 && store.pairFeaturesServeBoundaries) {
    early.emplace(geometry, samples, features, options.frameRate);
  }
  std::optional<KeyframePlan> keyframes;
  if (options.frameRate > 0 && options.keyframeColours) keyframes.emplace(forecast, options.frameRate);
  std::optional<ShotForecast> shots;
  if (options.frameRate > 0 && options.shotsTold) {
    shots.emplace(forecast, early ? &*early : nullptr, options.frameRate, options.shotsTold);
  }

  FrameLoopSetup setup;
  setup.reduction = reduction;
  setup.workerCount = options.workerCount > 0
                          ? options.workerCount
                          : std::max(2, threadsForFrames(runThreadBudget().frameWorkers, properties.frameCount));
  setup.measures = {&features, &samples};
  setup.consumers = {&forecast};
  if (early) {
    setup.consumers.push_back(&*early);
    setup.requests = {{&features, &early->reads}, {&samples, &early->reads}};
  } else {
    setup.consumers.push_back(&checkReads);
    setup.requests = {{&features, &checkReads.boundaries}, {&samples, &checkReads.samples}};
  }
  if (options.keyframeColours) setup.measures.push_back(&colours);
  if (keyframes) {
    setup.consumers.push_back(&*keyframes);
    setup.requests.push_back({&colours, &keyframes->colours});
  }
  // After the checks it reads.
  if (shots) setup.consumers.push_back(&*shots);
  setup.progress = progress;
  setup.stop = options.stop;
  FrameLoopResult loop = runFrameLoop(source, setup);

  result.frameCount = loop.frameCount;
  noteFrameTotal(progress, loop.frameCount);
  result.pairs = std::move(loop.pairs);
  result.isolatedFrames = std::move(loop.isolatedFrames);
  store.colours.readableFrames = std::move(loop.readableFrames);
  store.colours.counts = colours.takeKept();
  store.samples = samples.takeKept();
  store.features = features.takeKept();
  if (early) result.earlyVerdicts = early->takeVerdicts();
  return result;
}

}  // namespace shotscene_internal
