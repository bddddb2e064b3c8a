/*
 * Decides, entry by entry, what becomes of the gradual-transition candidates in a curve.
 * verifyGradualTransitions admits or skips an entry, takes the outcome of an equal early check if
 * there is one, and otherwise hands the entry to decideTransition. That function sees no frames
 * itself: checksOverFrames wraps the kept samples and the boundary features into the questions it
 * asks. Entries are shared out among threads, which works because an iteration writes only to its
 * own index of curve, verdicts and figures.
 */
#include "shots/transition_check.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "shots/slice_lines.h"
#include "shots/transition_admission.h"
#include "shots/transition_window.h"
#include "video/thread_budget.h"

namespace shotscene_internal {

namespace {

const WindowSamples& unreadableSamples() {
  static const WindowSamples none;
  return none;
}

// Bit for bit: a candidate found again with a score one rounding away is another candidate.
bool sameCandidate(const CurvePoint& a, const CurvePoint& b) {
  return std::memcmp(&a.transitionScore, &b.transitionScore, sizeof(float)) == 0 &&
         std::memcmp(&a.transitionStart, &b.transitionStart, sizeof(float)) == 0 &&
         std::memcmp(&a.transitionEnd, &b.transitionEnd, sizeof(float)) == 0;
}

}  // namespace

CandidateChecks checksOverFrames(const WindowGeometry& geometry, const WindowFrameAt& frameAt,
                                 const BoundaryFeaturesAt& boundaryFeatures) {
  CandidateChecks checks;
  // The closures hold their own copies of geometry and of the function objects, but whatever
  // frameAt itself refers to must still be alive when a check is called.
  checks.monotonicFraction = [geometry, frameAt](int a, int b) {
    return monotonicPixelFraction(geometry, frameAt, a, b);
  };
  checks.slantedLine = [geometry, frameAt](int a, int b) { return hasSlantedSliceLine(geometry, frameAt, a, b); };
  checks.boundarySimilarity = [boundaryFeatures](float s, float e) -> std::optional<float> {
    // Window ends are stored as floats and cut to a whole position, so 41.9 asks for frame 41.
    const SharedFeatures startFeatures = boundaryFeatures(static_cast<int>(s));
    const SharedFeatures endFeatures = boundaryFeatures(static_cast<int>(e));
    if (!startFeatures || !endFeatures) return std::nullopt;
    return boundarySimilarity(*startFeatures, *endFeatures);
  };
  return checks;
}

// The index alone is not enough, since the curve value there may have moved after the early check;
// score, start and end must match as well. The pointer leads into the map and holds as long as
// that entry stays.
const CheckedCandidate* earlyVerdictFor(const EarlyVerdicts* early, int curveIndex, const CurvePoint& point) {
  if (!early) return nullptr;
  auto found = early->find(curveIndex);
  if (found == early->end() || !sameCandidate(found->second.found, point)) return nullptr;
  return &found->second;
}

void verifyGradualTransitions(std::vector<CurvePoint>& curve,
                              const std::vector<ShotRecord>& abruptShots, int frameCount,
                              const FrameStore& store, const BoundaryFeaturesAt& boundaryFeatures,
                              std::vector<TransitionVerdict>* verdicts,
                              std::vector<TransitionFigures>* figures, const EarlyVerdicts* early) {
  // Can be negative for an empty video, hence the clamp to 0 where the result vectors are sized;
  // the loop then runs no iteration.
  const int entries = std::min(frameCount - 1, static_cast<int>(curve.size()));
  const WindowFrameAt frameAt = [&](int position) -> const WindowSamples& {
    // Positions past the decoded frames read as unreadable, as past the end of a video.
    auto kept = store.samples.find(position);
    return kept == store.samples.end() || !frameReadable(store, position) ? unreadableSamples()
                                                                           : kept->second;
  };
  if (verdicts) verdicts->assign(std::max(entries, 0), TransitionVerdict::kNoCandidate);
  if (figures) figures->assign(std::max(entries, 0), TransitionFigures());
#pragma omp parallel num_threads(runThreadBudget().checkThreads)
  {
    prepareAnalysisThread();
    const CandidateChecks frames = checksOverFrames(store.geometry, frameAt, boundaryFeatures);
#pragma omp for schedule(static)
    for (int i = 0; i < entries; ++i) {
      TransitionVerdict verdict = admitCandidate(curve[i], i, abruptShots);
      if (verdict == TransitionVerdict::kExamined) {
        if (const CheckedCandidate* done = earlyVerdictFor(early, i, curve[i])) {
          // Just these three fields are copied, so the entry's other curve values stay as they are
          // now.
          curve[i].transitionScore = done->checked.transitionScore;
          curve[i].transitionStart = done->checked.transitionStart;
          curve[i].transitionEnd = done->checked.transitionEnd;
          verdict = done->verdict;
          if (figures) (*figures)[i] = done->figures;
        } else {
          verdict = decideTransition(curve[i], frames, figures ? &(*figures)[i] : nullptr);
        }
      }
      if (verdicts) (*verdicts)[i] = verdict;
    }
  }
}

}  // namespace shotscene_internal
