// The library's calls over the run: each on a thread of its own, followed
// from the calling thread, its failures thrown as the library's errors, its
// findings handed over as the library's plain records.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <opencv2/core.hpp>
#include <shotscene/shotscene.h>

#include "app/library_run.h"
#include "app/library_state.h"
#include "app/monitored_run.h"
#include "app/run_control.h"
#include "output/export_timing.h"
#include "output/report_boundaries.h"
#include "output/result_names.h"
#include "records/run_progress.h"
#include "records/run_stop.h"
#include "shots/shot_table_rows.h"
#include "video/frame_source.h"
#include "video/frame_times.h"
#include "video/video_probe.h"
#include "video/video_rate.h"

using namespace shotscene_internal;

namespace shotscene {

namespace {

// Turns a failure the run returned into the library's exception. Each path ends in a throw, as
// [[noreturn]] demands: a kind the switch does not catch falls through to VideoUnusable, so a new
// kind needs its own case to be told apart. A stop is given the fixed reason "cancelled", whatever
// reason the failure carries.
[[noreturn]] void throwFailure(const RunFailure& failure) {
  switch (failure.kind) {
    case RunFailureKind::resultNotWritten:
      throw ResultNotWritten(failure.subject, failure.reason);
    case RunFailureKind::stopped:
      throw Cancelled(failure.subject, "cancelled");
    case RunFailureKind::videoUnusable:
      break;
  }
  throw VideoUnusable(failure.subject, failure.reason);
}

// Each verdict of the check beside the library's; its words are the report's.
constexpr std::pair<TransitionVerdict, Verdict> kVerdicts[] = {
    {TransitionVerdict::kGradualChange, Verdict::gradualChange},
    {TransitionVerdict::kWipe, Verdict::wipe},
    {TransitionVerdict::kEndsUnreadable, Verdict::endsUnreadable},
    {TransitionVerdict::kNoSteadyChange, Verdict::noSteadyChange},
    {TransitionVerdict::kNoSweepingLine, Verdict::noSweepingLine},
    {TransitionVerdict::kAlikeEnds, Verdict::alikeEnds},
    {TransitionVerdict::kBesideAbruptCut, Verdict::besideAbruptCut},
};

// Looks the verdict up in kVerdicts; one without a row there gives none, and publicCandidates then
// leaves that candidate out.
std::optional<Verdict> publicVerdict(TransitionVerdict verdict) {
  for (const auto& [checked, shown] : kVerdicts) {
    if (checked == verdict) return shown;
  }
  return std::nullopt;
}

// The scores are matched by position, not by name, so their order here must follow the order of
// the public struct's fields.
PairScores publicPair(const shotscene_internal::PairScores& pair) {
  return {pair.histCorrelation, pair.histBhattSimilarity, pair.matchRatioEarlier, pair.matchRatioLater,
          pair.similarity};
}

std::vector<CurvePoint> publicCurve(const std::vector<shotscene_internal::CurvePoint>& curve) {
  std::vector<CurvePoint> points;
  points.reserve(curve.size());
  for (const shotscene_internal::CurvePoint& p : curve) {
    points.push_back({p.smoothedSimilarity, p.slope, p.minimumDepth, p.leftBound, p.rightBound, p.transitionScore,
                      p.transitionStart, p.transitionEnd});
  }
  return points;
}

// The pair's number is the index into verdicts, candidateCurve and figures alike. Any of them may
// be shorter than the pair numbers reach, so each is checked against its own size before it is
// read.
std::vector<Candidate> publicCandidates(const AnalysisRecord& record) {
  std::vector<Candidate> candidates;
  for (const shotscene_internal::Candidate& found : candidatesOf(record)) {
    const std::size_t i = static_cast<std::size_t>(found.pair);
    const std::optional<Verdict> verdict = i < record.verdicts.size() ? publicVerdict(record.verdicts[i]) : std::nullopt;
    // Without a verdict to show, the candidate is dropped, so the list may be shorter than the one
    // candidatesOf gives.
    if (!verdict) continue;
    Candidate candidate;
    candidate.pair = found.pair;
    candidate.firstFrame = windowFirstFrame(found);
    candidate.lastFrame = windowLastFrame(found);
    candidate.score = i < record.candidateCurve.size() ? record.candidateCurve[i].transitionScore : 0;
    candidate.verdict = *verdict;
    candidate.confirmed = found.verdict.confirmed;
    // Where no figures reach this pair, both fields keep the values a new Candidate has.
    if (i < record.figures.size()) {
      candidate.steadyShare = record.figures[i].steadyShare;
      candidate.endsLikeness = record.figures[i].endsLikeness;
    }
    candidate.decision = found.decision;
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

// When each frame is shown, the grid's rate and the start timecode, from the
// video's clock and its frames' ticks: the same for an analysis and for the
// timing read without one.
template <class Timed>
void setFrameTimes(Timed& timed, const VideoClock& clock, const std::vector<int64_t>& ticks, float frameRate,
                   int frameCount) {
  // The ticks are turned into seconds with the clock's time base; the nominal rate comes out of
  // the same timing, so the grid and the frame times rest on one reading.
  const ExportTiming timing = videoTiming(clock, ticks, frameRate);
  timed.nominalRateNumerator = timing.nominalRate.numerator;
  timed.nominalRateDenominator = timing.nominalRate.denominator;
  timed.frameTimes = secondsFromTicks(ticks, {clock.timeBaseNumerator, clock.timeBaseDenominator}, timing.nominalRate);
  // A stream without timestamps keeps to its rate.
  if (timed.frameTimes.empty()) {
    // Frames count from 1 while the vector counts from 0: frame 25 lands at index 24, which is
    // where frameSeconds looks for it. A frame count of 0 leaves the vector empty.
    for (int f = 1; f <= frameCount; ++f) timed.frameTimes.push_back(frameStartSeconds(timing, f));
  }
  // Without a start timecode, both fields stay as the caller's object had them.
  if (timing.start.given) {
    timed.startTimecode = timing.start.text;
    timed.startTimecodeFrames = timing.start.frames;
  }
}

// Copies the run's findings into public fields and keeps the run itself beside them, so that write
// can later compare the two and FrameReader can open the same video again.
Analysis publicAnalysis(std::shared_ptr<const detail::RunState> state) {
  const RunAnalysis& found = state->found;
  const AnalysisRecord& record = found.record;
  Analysis analysis;
  analysis.videoPath = found.videoPath;
  analysis.frameRate = found.frameRate;
  analysis.frameRateNumerator = found.video.statedRate.numerator;
  analysis.frameRateDenominator = found.video.statedRate.denominator;
  analysis.frameCount = found.frameCount;
  for (const ShotRecord& shot : found.shots) {
    analysis.shots.push_back({shot.firstFrame, shot.lastFrame, {shot.keyframe1, shot.keyframe2, shot.keyframe3}});
  }
  // Fewer table rows than shots means the table joined the last ones. Only this flag is kept;
  // analysisToWrite hands it to shotTableRows to build the rows again.
  analysis.tableMergesLastShots = found.tableRows.size() < found.shots.size();
  for (const GroupedScene& grouped : found.scenes) {
    const SceneRecord& r = grouped.record;
    // The record holds five fixed slots, of which the first keyframeCount are in use: a count of 3
    // copies keyframe1 to keyframe3. The min keeps the copy inside the array should the count be
    // larger.
    const int keyframes[] = {r.keyframe1, r.keyframe2, r.keyframe3, r.keyframe4, r.keyframe5};
    analysis.scenes.push_back({r.firstFrame, r.lastFrame,
                               std::vector<int>(keyframes, keyframes + std::min(grouped.keyframeCount, 5))});
  }
  analysis.pairs.reserve(record.pairs.size());
  for (const shotscene_internal::PairScores& pair : record.pairs) analysis.pairs.push_back(publicPair(pair));
  analysis.candidateCurve = publicCurve(record.candidateCurve);
  analysis.curve = publicCurve(record.checkedCurve);
  // The last shot of the abrupt cuts alone ends with the video, not at a cut.
  for (std::size_t s = 0; s + 1 < record.abruptShots.size(); ++s) analysis.cuts.push_back(record.abruptShots[s].lastFrame);
  // These positions count from 0 and public frames from 1, so position 0 is told as frame 1.
  for (int position : record.isolatedFrames) analysis.flashes.push_back(position + 1);
  analysis.candidates = publicCandidates(record);
  analysis.shotKeyframes = found.shotKeyframes;
  analysis.sceneKeyframes = found.sceneKeyframes;
  setFrameTimes(analysis, found.video.clock, found.frameTicks, found.frameRate, found.frameCount);
  // The move hands over the pointer and leaves the RunState where it is, so the references found
  // and record above stay valid up to here.
  analysis.run = std::move(state);
  return analysis;
}

// The sizes must be compared first: this form of std::equal is given no end for b and would read
// past a shorter one.
bool sameShots(const std::vector<ShotRecord>& a, const std::vector<ShotRecord>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const ShotRecord& x, const ShotRecord& y) {
           return x.firstFrame == y.firstFrame && x.lastFrame == y.lastFrame && x.keyframe1 == y.keyframe1 &&
                  x.keyframe2 == y.keyframe2 && x.keyframe3 == y.keyframe3;
         });
}

// All five keyframe slots are compared, whatever the count, so slots not in use must also hold
// equal values on both sides for the scenes to match.
bool sameScenes(const std::vector<GroupedScene>& a, const std::vector<GroupedScene>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const GroupedScene& x, const GroupedScene& y) {
           const SceneRecord& p = x.record;
           const SceneRecord& q = y.record;
           return x.keyframeCount == y.keyframeCount && p.firstFrame == q.firstFrame && p.lastFrame == q.lastFrame &&
                  p.keyframe1 == q.keyframe1 && p.keyframe2 == q.keyframe2 && p.keyframe3 == q.keyframe3 &&
                  p.keyframe4 == q.keyframe4 && p.keyframe5 == q.keyframe5;
         });
}

// Must agree with the keyframe fields of SceneRecord and with the pointer array in
// analysisToWrite, which is indexed up to this number.
constexpr int kSceneRecordKeyframes = 5;

// What write makes of an analysis: the results of its own shots and scenes,
// the images of the frames they name from the video it names, and, where it
// still holds just what analyse found, that run's measures and video.
// Throws what it cannot write, before anything is.
RunAnalysis analysisToWrite(const Analysis& analysis, const std::string& base, const ResultOptions& results) {
  RunAnalysis found;
  found.videoPath = analysis.videoPath;
  found.shotKeyframes = analysis.shotKeyframes;
  found.sceneKeyframes = analysis.sceneKeyframes;
  found.frameRate = analysis.frameRate;
  found.frameCount = analysis.frameCount;
  for (const Shot& shot : analysis.shots) {
    found.shots.push_back({shot.firstFrame, shot.lastFrame, shot.keyframes[0], shot.keyframes[1], shot.keyframes[2]});
  }
  // The rows are built from the analysis's present shots, not taken from the run, so that shots
  // the caller changed reach the table too.
  found.tableRows = shotTableRows(found.shots, analysis.tableMergesLastShots);
  for (std::size_t s = 0; s < analysis.scenes.size(); ++s) {
    const Scene& scene = analysis.scenes[s];
    // This has to come before the copy below: a sixth keyframe would index past the array of five
    // pointers.
    if (scene.keyframes.size() > static_cast<std::size_t>(kSceneRecordKeyframes)) {
      throw ResultNotWritten(base + "_scenes.txt", "scene " + std::to_string(s + 1) + " has " +
                                                       std::to_string(scene.keyframes.size()) +
                                                       " keyframes; a scene holds at most five");
    }
    GroupedScene grouped;
    grouped.record.firstFrame = scene.firstFrame;
    grouped.record.lastFrame = scene.lastFrame;
    int* keyframes[] = {&grouped.record.keyframe1, &grouped.record.keyframe2, &grouped.record.keyframe3,
                        &grouped.record.keyframe4, &grouped.record.keyframe5};
    // Slots beyond the scene's own keyframes keep the values a new GroupedScene has; keyframeCount
    // tells how many count.
    for (std::size_t k = 0; k < scene.keyframes.size(); ++k) *keyframes[k] = scene.keyframes[k];
    grouped.keyframeCount = static_cast<int>(scene.keyframes.size());
    found.scenes.push_back(grouped);
  }
  const bool timed = !found.shots.empty() || !found.scenes.empty();
  // Written as a negated test so that NaN is refused along with infinity, 0 and negative rates. An
  // analysis with neither shots nor scenes has nothing to time and passes with any rate.
  if (timed && !(std::isfinite(found.frameRate) && found.frameRate > 0)) {
    throw ResultNotWritten(base + (found.shots.empty() ? "_scenes.srt" : "_shots.srt"),
                           "needs a frame rate above 0, not " + std::to_string(found.frameRate));
  }

  // The run counts only while the analysis still names the video it read. With another path the
  // analysis is treated as if it had no run, and its measures and video are not used.
  const RunAnalysis* run = analysis.run && analysis.run->found.videoPath == analysis.videoPath
                               ? &analysis.run->found
                               : nullptr;
  // One changed field in a shot, row or scene is enough to make this false. The rates can be
  // compared exactly because publicAnalysis copied the one from the other.
  const bool asFound = run && run->frameRate == found.frameRate && run->frameCount == found.frameCount &&
                       sameShots(run->shots, found.shots) && sameShots(run->tableRows, found.tableRows) &&
                       sameScenes(run->scenes, found.scenes);
  if (asFound) {
    found.record = run->record;
    found.sceneVotes = run->sceneVotes;
    found.frameTicks = run->frameTicks;
  } else {
    // The page, the statistics and the transitions tell the measures behind these very shots.
    const std::pair<bool, const char*> measured[] = {
        {results.reportPage, "_report.html"}, {results.statistics, "_stats.csv"}, {results.transitions, "_transitions.csv"}};
    // The first result asked for, in the order of the table above, is the one named in the error;
    // with none asked for, changed shots and scenes are written without the measures.
    for (const auto& [asked, suffix] : measured) {
      if (!asked) continue;
      throw ResultNotWritten(base + suffix, run ? "needs the measures analyse found for these very shots and scenes"
                                                : "needs the measures analyse found, which this analysis does not hold");
    }
  }
  // The path alone decides here: shots the caller changed still get their images from the video as
  // the run knew it.
  if (run) {
    found.video = run->video;
  } else if (found.shotKeyframes || found.sceneKeyframes) {
    // A video no run read: its images come from the file as it is now.
    VideoProbe probe = probeVideo(found.videoPath);
    if (!probe.problem.empty()) throw VideoUnusable(found.videoPath, probe.problem);
    found.video = std::move(probe.video);
  }
  return found;
}

// The common path of analyse, analyseAndWrite and analyseAndWriteAt. The request points at
// progress and stop on this stack, which holds because runMonitored joins its thread before it
// returns or throws. The findings live in a shared state instead, since the returned analysis goes
// on holding them.
Analysis runAndWrite(const std::string& videoPath, const Options& options,
                     const std::optional<std::string>& resultBase,
                     const ResultOptions& results, const Monitor& monitor, const RunPointHook& atPoint) {
  auto state = std::make_shared<detail::RunState>();
  RunProgress progress;
  RunStop stop;
  RunRequest request;
  request.videoPath = videoPath;
  request.shotKeyframes = options.shotKeyframes;
  request.sceneKeyframes = options.sceneKeyframes;
  request.progress = &progress;
  request.stop = &stop;
  request.resultBase = resultBase;
  request.more = {results.reportPage, results.statistics, results.transitions};
  request.atPoint = atPoint;
  runMonitored(monitor, progress, stop, [&] {
    try {
      // Thrown on the run's thread, the error is carried by runMonitored to the calling thread. It
      // is no cv::Exception, so the handler below lets it pass with its own reason.
      if (std::optional<RunFailure> failure = runShotscene(request, state->found)) throwFailure(*failure);
    } catch (const cv::Exception&) {
      // What OpenCV could not make of the video's pictures: a damaged video, never an abort.
      throw VideoUnusable(videoPath, "its pictures cannot be decoded");
    }
  });
  // Reached only when the run ended without a failure, so state->found is what a completed run
  // left.
  return publicAnalysis(std::move(state));
}

}  // namespace

const char* version() { return SHOTSCENE_VERSION; }

// Works on the calling thread, with no monitor to follow or cancel it. Where the video has no
// timestamps, frameCount decides how many frame times are made from the rate.
VideoTiming readTiming(const std::string& videoPath, int frameCount) {
  prepareProcess();
  FrameSourcePtr source = openFrameSource(videoPath);
  if (!source) throw VideoUnusable(videoPath, videoUnusableReason(videoPath));
  const double readerRate = videoProperties(*source).frameRate;
  // The reader is let go here, as the calls below take the path and not this source.
  source.reset();
  VideoTiming timing;
  timing.frameRate = static_cast<float>(readerRate);
  // Takes the reader's rate as the double it was, not the float stored in timing, so no digits are
  // lost before the fraction is found.
  const StatedRate stated = statedFrameRate(videoPath, readerRate);
  timing.frameRateNumerator = stated.numerator;
  timing.frameRateDenominator = stated.denominator;
  setFrameTimes(timing, videoClock(videoPath), frameTimestamps(videoPath, frameCount).ticks, timing.frameRate,
                frameCount);
  return timing;
}

// With 250 frame times, frame 250 is read at index 249, while 0 and 251 throw. An analysis without
// frame times throws for every frame.
double frameSeconds(const Analysis& analysis, int frame) {
  if (frame < 1 || frame > static_cast<int>(analysis.frameTimes.size())) {
    throw std::out_of_range("shotscene::frameSeconds: frame " + std::to_string(frame) + " is not one of frames 1 to " +
                            std::to_string(analysis.frameTimes.size()));
  }
  return analysis.frameTimes[static_cast<std::size_t>(frame - 1)];
}

// The namespace must be spelt out: a bare basePath would find this function and call itself
// without end.
std::string basePath(const std::string& videoPath) { return shotscene_internal::basePath(videoPath); }

// Reads kVerdicts the other way round from publicVerdict, so one row serves both; a value without
// a row gives an empty name, never null.
const char* verdictName(Verdict verdict) {
  for (const auto& [checked, shown] : kVerdicts) {
    if (shown == verdict) return verdictText(checked).name;
  }
  return "";
}

// A subject "a.mp4" with the reason "cancelled" reads "a.mp4: cancelled"; with an empty subject
// the reason stands alone, without the colon. Both parts are also kept separately.
Error::Error(const std::string& subject, const std::string& reason)
    : std::runtime_error(subject.empty() ? reason : subject + ": " + reason), subject_(subject), reason_(reason) {}
Error::~Error() = default;
VideoUnusable::~VideoUnusable() = default;
ResultNotWritten::~ResultNotWritten() = default;
Cancelled::~Cancelled() = default;

// Passes no result base, no further results and no hook; the returned analysis can be handed to
// write later.
Analysis analyse(const std::string& videoPath, const Options& options, const Monitor& monitor) {
  return runAndWrite(videoPath, options, std::nullopt, {}, monitor, {});
}

Analysis analyseAndWrite(const std::string& videoPath, const Options& options, const ResultOptions& results,
                         const Monitor& monitor) {
  return runAndWrite(videoPath, options, shotscene_internal::basePath(videoPath), results, monitor, {});
}

void write(const Analysis& analysis, const std::string& base, const ResultOptions& results, const Monitor& monitor) {
  // "" or "dir/" would name the results "_shots.txt", ... in a folder the caller never named.
  if (base.empty() || base.back() == '/') {
    throw ResultNotWritten(base, "names no file: the base path ends without a file name");
  }
  prepareProcess();
  // Checked on the calling thread, before the run's thread starts, so a refusal reaches the caller
  // without a single progress call.
  const RunAnalysis found = analysisToWrite(analysis, base, results);
  RunProgress progress;
  RunStop stop;
  runMonitored(monitor, progress, stop, [&] {
    if (std::optional<RunFailure> failure = writeRunResults(
            found, base, {results.reportPage, results.statistics, results.transitions}, &progress, &stop)) {
      throwFailure(*failure);
    }
  });
}

}  // namespace shotscene

namespace shotscene_internal {

// Has to stay in this source file: runAndWrite lies in an unnamed namespace, which other source
// files cannot reach. It differs from analyseAndWrite only in passing atPoint on.
shotscene::Analysis analyseAndWriteAt(const std::string& videoPath, const shotscene::Options& options,
                                      const shotscene::ResultOptions& results, const shotscene::Monitor& monitor,
                                      const RunPointHook& atPoint) {
  return shotscene::runAndWrite(videoPath, options, basePath(videoPath), results, monitor, atPoint);
}

}  // namespace shotscene_internal
