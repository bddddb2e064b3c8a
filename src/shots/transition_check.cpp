/*
 * Runs the admission test and then the decision on the curve entries in parallel, answering the
 * decision's questions from stored frame samples and from boundaryFeatures. The threads share the
 * store, the shots and frameAt for reading, and each writes only to the elements of the entry it
 * is working on. boundaryFeatures is called from several threads at once, so it has to allow that.
 */
#include "shots/transition_check.h"

#include <algorithm>
#include <optional>

#include "shots/slice_lines.h"
#include "shots/transition_admission.h"
#include "shots/transition_decision.h"
#include "shots/transition_window.h"
#include "video/thread_budget.h"

namespace {

// frameAt returns a reference, so the stand-by value needs static lifetime; a local one would
// dangle.
const WindowSamples& unreadableSamples() {
  static const WindowSamples none;
  return none;
}

}  // namespace

void verifyGradualTransitions(std::vector<CurvePoint>& curve,
                              const std::vector<ShotRecord>& abruptShots, int frameCount,
                              const FrameStore& store,
                              const std::function<SharedFeatures(int position)>& boundaryFeatures,
                              std::vector<TransitionVerdict>* verdicts,
                              std::vector<TransitionFigures>* figures) {
  // A frameCount of 0 makes this -1: the loop then does not run, and the assigns below clamp the
  // size to 0.
  const int entries = std::min(frameCount - 1, static_cast<int>(curve.size()));
  const WindowFrameAt frameAt = [&](int position) -> const WindowSamples& {
    // Positions past the decoded frames read as unreadable, as past the end of a video.
    auto kept = store.samples.find(position);
    return kept == store.samples.end() || !frameReadable(store, position) ? unreadableSamples()
                                                                           : kept->second;
  };
  // Sized before the threads start, so that they can write by index without the vector ever
  // growing. Entries that are not examined keep the default figures.
  if (verdicts) verdicts->assign(std::max(entries, 0), TransitionVerdict::kNoCandidate);
  if (figures) figures->assign(std::max(entries, 0), TransitionFigures());
#pragma omp parallel num_threads(runThreadBudget().checkThreads)
  {
    CandidateChecks frames;
    frames.monotonicFraction = [&](int a, int b) { return monotonicPixelFraction(store.geometry, frameAt, a, b); };
    frames.slantedLine = [&](int a, int b) { return hasSlantedSliceLine(store.geometry, frameAt, a, b); };
    frames.boundarySimilarity = [&](float s, float e) -> std::optional<float> {
      // Window ends are stored as floats and cut to whole positions here, as decideTransition and
      // transitionReads do.
      const SharedFeatures startFeatures = boundaryFeatures(static_cast<int>(s));
      const SharedFeatures endFeatures = boundaryFeatures(static_cast<int>(e));
      if (!startFeatures || !endFeatures) return std::nullopt;
      return boundarySimilarity(*startFeatures, *endFeatures);
    };
#pragma omp for schedule(static)
    for (int i = 0; i < entries; ++i) {
      TransitionVerdict verdict = admitCandidate(curve[i], i, abruptShots);
      if (verdict == TransitionVerdict::kExamined) {
        verdict = decideTransition(curve[i], frames, figures ? &(*figures)[i] : nullptr);
      }
      if (verdicts) (*verdicts)[i] = verdict;
    }
  }
}
