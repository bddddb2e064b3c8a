#include "shots/transition_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include <opencv2/videoio.hpp>

#include "shots/frame_similarity.h"
#include "shots/grey_frames.h"
#include "shots/slice_lines.h"
#include "shots/transition_window.h"
#include "video/media_open.h"

namespace {

constexpr int kCutDistance = 12;  // frames from an abrupt shot end
constexpr int kShortWindow = 12;  // frames tested in one piece
constexpr int kMonotonicStep = 2;
constexpr int kMonotonicLength = 10;
constexpr int kLineStep = 10;
constexpr int kLineLength = 20;

bool nearAbruptCut(const std::vector<ShotRecord>& abruptShots, int curveIndex) {
  // A shot's lastFrame (1-based) is compared with the curve index (0-based)
  // as it stands: the proximity rule was set in these terms.
  for (const ShotRecord& shot : abruptShots) {
    if (std::abs(shot.lastFrame - curveIndex) < kCutDistance) return true;
  }
  return false;
}

// Why the check does not look at this entry, or kExamined when it does.
TransitionVerdict admission(const CurvePoint& point, int curveIndex, const std::vector<ShotRecord>& abruptShots) {
  if (!(point.transitionScore >= kCandidateScore)) return TransitionVerdict::kNoCandidate;
  // Candidates beside an abrupt cut are left to the shot list, which prefers the cut.
  if (nearAbruptCut(abruptShots, curveIndex)) return TransitionVerdict::kBesideAbruptCut;
  if (static_cast<int>(point.transitionEnd) - static_cast<int>(point.transitionStart) < 0) {
    return TransitionVerdict::kNoCandidate;
  }
  return TransitionVerdict::kExamined;
}

bool examined(const CurvePoint& point, int curveIndex, const std::vector<ShotRecord>& abruptShots) {
  return admission(point, curveIndex, abruptShots) == TransitionVerdict::kExamined;
}

// Long windows are tried in overlapping ten-frame pieces, the first steady one
// deciding. share receives that piece's share, or the largest when none is steady.
bool hasMonotonicChange(const CandidateChecks& frames, int first, int last, float& share) {
  const int length = last - first;
  if (length <= kShortWindow) {
    share = frames.monotonicFraction(first, last);
    return share > kMonotonicShare;
  }
  const int pieces = (length - kMonotonicLength) / kMonotonicStep;
  for (int j = 0; j < pieces; ++j) {
    const int start = first + kMonotonicStep * j;
    const float piece = frames.monotonicFraction(start, start + kMonotonicLength);
    if (j == 0 || piece > share) share = piece;
    if (piece > kMonotonicShare) {
      share = piece;
      return true;
    }
  }
  return false;
}

// Likeness of the frames at the two ends of the transition. The histogram
// term is not cubed here, unlike between adjacent frames.
float boundarySimilarity(cv::DescriptorMatcher& matcher, const FrameFeatures& start,
                         const FrameFeatures& end) {
  const std::pair<float, float> hist = histogramTerms(start, end);
  const std::pair<float, float> match = matchRatios(matcher, start, end, kMatchRatio);
  const double correlation = hist.first;
  const double bhattSimilarity = hist.second;
  const double histTerm = std::fabs((correlation + bhattSimilarity) / 2);
  return static_cast<float>(histTerm * (match.first + match.second) / 2);
}

void reject(CurvePoint& point) {
  point.transitionScore = 0.0f;
  point.transitionStart = -1.0f;
  point.transitionEnd = -1.0f;
}

// One verification thread's own reader, detector and matcher.
struct VerifierTools {
  cv::VideoCapture reader;
  cv::Ptr<cv::ORB> detector;
  cv::Ptr<cv::BFMatcher> matcher;
  bool downscale;
  float horizontalFactor;
  float verticalFactor;
};

cv::Mat readFrameAt(cv::VideoCapture& reader, float position) {
  reader.set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(position));
  cv::Mat frame;
  reader.read(frame);
  return frame;
}

void verifyFromReader(CurvePoint& point, VerifierTools& tools) {
  // Overlapping windows share their frames: the stretch is decoded once, front to back.
  GreyFrames grey = startGreyFrames(tools.reader, static_cast<int>(point.transitionStart));
  const WindowFrameAt frameAt = greyFramesAt(grey);
  CandidateChecks frames;
  frames.monotonicFraction = [&](int a, int b) { return monotonicPixelFraction(grey.geometry, frameAt, a, b); };
  frames.slantedLine = [&](int a, int b) { return hasSlantedSliceLine(grey.geometry, frameAt, a, b); };
  frames.boundarySimilarity = [&](float s, float e) -> std::optional<float> {
    const cv::Mat startFrame = readFrameAt(tools.reader, s);
    const cv::Mat endFrame = readFrameAt(tools.reader, e);
    if (startFrame.empty() || endFrame.empty()) return std::nullopt;
    const FrameFeatures start = computeFrameFeatures(startFrame, tools.downscale, tools.horizontalFactor,
                                                     tools.verticalFactor, *tools.detector);
    const FrameFeatures end = computeFrameFeatures(endFrame, tools.downscale, tools.horizontalFactor,
                                                   tools.verticalFactor, *tools.detector);
    return boundarySimilarity(*tools.matcher, start, end);
  };
  decideTransition(point, frames);
}

const WindowSamples& unreadableSamples() {
  static const WindowSamples none;
  return none;
}

}  // namespace

TransitionVerdict decideTransition(CurvePoint& point, const CandidateChecks& frames,
                                   TransitionFigures* figures) {
  TransitionFigures measured;
  if (figures == nullptr) figures = &measured;
  const int first = static_cast<int>(point.transitionStart);
  const int last = static_cast<int>(point.transitionEnd);
  TransitionVerdict confirmed = TransitionVerdict::kGradualChange;
  if (!hasMonotonicChange(frames, first, last, figures->steadyShare)) {
    // Without a steady brightness change only a strong candidate may still be a wipe.
    if (!(point.transitionScore > kStrongCandidateScore)) {
      reject(point);
      return TransitionVerdict::kNoSteadyChange;
    }
    bool wipe = false;
    for (int window = first; window < last && !wipe; window += kLineStep) {
      if (frames.slantedLine(window, window + kLineLength)) {
        point.transitionStart = static_cast<float>(window);
        point.transitionEnd = static_cast<float>(window + kLineLength);
        wipe = true;
      }
    }
    if (!wipe) {
      reject(point);
      return TransitionVerdict::kNoSweepingLine;
    }
    confirmed = TransitionVerdict::kWipe;
  }

  const std::optional<float> endsAlike = frames.boundarySimilarity(point.transitionStart, point.transitionEnd);
  if (!endsAlike) return TransitionVerdict::kEndsUnreadable;
  figures->endsLikeness = *endsAlike;
  // A transition has to lead somewhere else: alike end frames mean a passing disturbance.
  if (*endsAlike >= kBoundarySimilarity) {
    reject(point);
    return TransitionVerdict::kAlikeEnds;
  }
  return confirmed;
}

TransitionReads windowReads(int first, int last, bool strong) {
  TransitionReads reads;
  reads.boundaryPositions = {first, last};
  int sampleEnd = last;
  if (strong) {
    for (int window = first; window < last; window += kLineStep) {
      reads.boundaryPositions.push_back(window);
      reads.boundaryPositions.push_back(window + kLineLength);
      sampleEnd = std::max(sampleEnd, window + kLineLength);
    }
  }
  for (int position = first; position < sampleEnd; ++position) reads.samplePositions.push_back(position);
  return reads;
}

TransitionReads transitionReads(const std::vector<CurvePoint>& curve,
                                const std::vector<ShotRecord>& abruptShots, int frameCount) {
  std::vector<int> positions;
  std::vector<int> samples;
  const int entries = std::min(frameCount - 1, static_cast<int>(curve.size()));
  for (int i = 0; i < entries; ++i) {
    const CurvePoint& point = curve[i];
    if (!examined(point, i, abruptShots)) continue;
    const TransitionReads reads =
        windowReads(static_cast<int>(point.transitionStart), static_cast<int>(point.transitionEnd),
                    point.transitionScore > kStrongCandidateScore);
    positions.insert(positions.end(), reads.boundaryPositions.begin(), reads.boundaryPositions.end());
    samples.insert(samples.end(), reads.samplePositions.begin(), reads.samplePositions.end());
  }
  for (std::vector<int>* list : {&positions, &samples}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  return {samples, positions};
}

void verifyGradualTransitions(std::vector<CurvePoint>& curve,
                              const std::vector<ShotRecord>& abruptShots, int frameCount,
                              const FrameStore& store,
                              const std::function<SharedFeatures(int position)>& boundaryFeatures,
                              std::vector<TransitionVerdict>* verdicts,
                              std::vector<TransitionFigures>* figures) {
  const int entries = std::min(frameCount - 1, static_cast<int>(curve.size()));
  const WindowFrameAt frameAt = [&](int position) -> const WindowSamples& {
    // Positions past the decoded frames read as unreadable, as past the end of a video.
    auto kept = store.samples.find(position);
    return kept == store.samples.end() || !frameReadable(store, position) ? unreadableSamples()
                                                                           : kept->second;
  };
  if (verdicts) verdicts->assign(std::max(entries, 0), TransitionVerdict::kNoCandidate);
  if (figures) figures->assign(std::max(entries, 0), TransitionFigures());
#pragma omp parallel num_threads(2)
  {
    cv::Ptr<cv::BFMatcher> matcher = createFrameMatcher();
    CandidateChecks frames;
    frames.monotonicFraction = [&](int a, int b) { return monotonicPixelFraction(store.geometry, frameAt, a, b); };
    frames.slantedLine = [&](int a, int b) { return hasSlantedSliceLine(store.geometry, frameAt, a, b); };
    frames.boundarySimilarity = [&](float s, float e) -> std::optional<float> {
      const SharedFeatures startFeatures = boundaryFeatures(static_cast<int>(s));
      const SharedFeatures endFeatures = boundaryFeatures(static_cast<int>(e));
      if (!startFeatures || !endFeatures) return std::nullopt;
      return boundarySimilarity(*matcher, *startFeatures, *endFeatures);
    };
#pragma omp for schedule(static)
    for (int i = 0; i < entries; ++i) {
      TransitionVerdict verdict = admission(curve[i], i, abruptShots);
      if (verdict == TransitionVerdict::kExamined) {
        verdict = decideTransition(curve[i], frames, figures ? &(*figures)[i] : nullptr);
      }
      if (verdicts) (*verdicts)[i] = verdict;
    }
  }
}

void verifyGradualTransitions(std::vector<CurvePoint>& curve,
                              const std::vector<ShotRecord>& abruptShots, int frameCount,
                              const std::string& videoPath, bool downscale,
                              float horizontalFactor, float verticalFactor) {
  const int entries = std::min(frameCount - 1, static_cast<int>(curve.size()));
#pragma omp parallel num_threads(2)
  {
    VerifierTools tools{cv::VideoCapture(), createFrameDetector(), createFrameMatcher(), downscale,
                        horizontalFactor, verticalFactor};
    openMediaReader(videoPath, tools.reader);
#pragma omp for schedule(static)
    for (int i = 0; i < entries; ++i) {
      if (examined(curve[i], i, abruptShots)) verifyFromReader(curve[i], tools);
    }
  }
}
