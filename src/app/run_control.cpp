// Run control: the run as its phases in order, the shot side, the scene side
// and the writing of their results, with the stop and the video checked
// between any two of them (run_steps).
#include "app/run_control.h"

#include <malloc.h>

#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "app/keyframe_pass.h"
#include "app/page_and_statistics.h"
#include "app/run_steps.h"
#include "output/result_set.h"
#include "output/scene_keyframes.h"
#include "output/scene_table.h"
#include "output/shot_keyframes.h"
#include "output/shot_table.h"
#include "output/subtitle_timeline.h"
#include "records/run_outcome.h"
#include "records/run_progress.h"
#include "records/run_stop.h"
#include "records/stage_clocks.h"
#include "scenes/keyframe_signatures.h"
#include "scenes/scene_grouping.h"
#include "shots/shot_segmentation.h"
#include "shots/shot_table_rows.h"
#include "video/analysed_video.h"
#include "video/media_open.h"
#include "video/thread_budget.h"
#include "video/video_probe.h"

namespace shotscene_internal {

void prepareProcess() {
  prepareAnalysisThread();
  prepareMediaOpening();
  static std::once_flag once;
  std::call_once(once, [] {
    // Decoded frames are allocated and freed by many threads; a few shared
    // heaps, trimmed between phases, keep the freed megabytes from piling up
    // per thread.
    mallopt(M_ARENA_MAX, 2);
    // OpenCV's own parallel loops would compete with the analysis threads
    // for the same cores.
    cv::setNumThreads(runThreadBudget().openCvThreads);
  });
}

namespace {

RunFailure resultsNotWritten(const ResultSet& results) {
  RunFailure failure{RunFailureKind::resultNotWritten, "", ""};
  if (const std::optional<ResultProblem> problem = results.problem()) {
    failure.subject = problem->path;
    failure.reason = problem->reason;
  }
  return failure;
}

// The shot table names the set: it goes first in the list, and is placed last.
std::vector<std::string> resultFiles(const std::string& base, const MoreResults& more) {
  std::vector<std::string> files;
  for (const char* suffix : {"_shots.txt", "_shots.srt", "_scenes.txt", "_scenes.srt"}) files.push_back(base + suffix);
  const std::vector<std::string> extra = moreResultFiles(base, more);
  files.insert(files.end(), extra.begin(), extra.end());
  return files;
}

std::vector<ImageFolderRequest> imageFolders(const std::string& base, const RunAnalysis& found) {
  std::vector<ImageFolderRequest> folders;
  if (found.shotKeyframes) folders.push_back({shotKeyframeFolder(base), "shot"});
  if (found.sceneKeyframes) folders.push_back({sceneKeyframeFolder(base), "scene"});
  return folders;
}

// The results of one run on their way into place.
struct ResultWriting {
  const RunAnalysis& found;
  const RunSteps& steps;
  std::string base;
  MoreResults more;
  ResultSet results;
  PendingImages images;
  RunProgress* progress;
  const RunStop* stop;
  RunPointHook reach;

  void at(RunPoint point) const {
    if (reach) reach(point);
  }
};

std::optional<RunFailure> prepare(ResultWriting& w) {
  if (!w.results.prepare(resultFiles(w.base, w.more), imageFolders(w.base, w.found))) {
    return resultsNotWritten(w.results);
  }
  return std::nullopt;
}

std::optional<RunFailure> stageShotSide(ResultWriting& w) {
  const RunAnalysis& found = w.found;
  // The timeline lists every shot, also when the table merged the last two.
  std::vector<TimelineSpan> spans;
  spans.reserve(found.shots.size());
  for (const ShotRecord& shot : found.shots) spans.push_back({double(shot.firstFrame), double(shot.lastFrame)});
  if (!w.results.stage(w.base + "_shots.txt", shotTableText(found.tableRows)) ||
      !w.results.stage(w.base + "_shots.srt", subtitleTimelineText("Shot", spans, found.frameRate))) {
    return resultsNotWritten(w.results);
  }
  if (found.shotKeyframes) nameShotKeyframeImages(shotKeyframeFolder(w.base), found.shots, w.images);
  return std::nullopt;
}

std::optional<RunFailure> stageSceneSide(ResultWriting& w) {
  const RunAnalysis& found = w.found;
  const std::vector<SceneRecord> scenes = sceneRecords(found.scenes);
  const std::string tableName = w.base + "_scenes.txt";
  if (!w.results.stage(tableName, sceneTableText(scenes)) ||
      !w.results.stage(sceneTimelineName(tableName),
                   subtitleTimelineText("Scene", sceneTimelineSpans(scenes), found.frameRate))) {
    return resultsNotWritten(w.results);
  }
  if (found.sceneKeyframes) {
    nameSceneKeyframeImages(sceneKeyframeFolder(w.base), sceneImages(found.scenes), w.images);
  }
  w.at(RunPoint::scenesFound);
  return std::nullopt;
}

// What a pass that read the video again for images leaves to tell: a video
// gone or changed, a result that could not be written.
std::optional<RunFailure> afterImagePass(const ResultWriting& w, const ImagesRead& read) {
  if (std::optional<RunFailure> lost = w.steps.lost(read.standing)) return lost;
  if (w.results.failed()) return resultsNotWritten(w.results);
  return std::nullopt;
}

// The keyframes of a run that writes its images, read as its decode told
// the shots (keyframe_pass.h): the shot images named now, and the frames a
// scene image may show (the frame after each shot keyframe) drafted, to be
// named once the scenes are; the same frames' colours make the keyframe
// signatures. What the decode did not foresee is read here.
std::optional<RunFailure> completeKeyframes(ResultWriting& w, const std::vector<ShotRow>& rows,
                                            KeyframeReading& keyframes) {
  w.at(RunPoint::imagesAhead);
  // Grouping the scenes, which follows within this phase, takes a moment.
  noteAnalysisPhase(w.progress, AnalysisPhase::images);
  ImagesRead read;
  read.standing = keyframes.complete(w.images, keyframeSignaturePositions(rows));
  w.images.clear();
  return afterImagePass(w, read);
}

// The scene images, from the drafts of the frames they show or from those
// frames read now.
std::optional<RunFailure> nameSceneImages(ResultWriting& w, KeyframeReading& keyframes) {
  if (w.images.empty()) return std::nullopt;
  noteAnalysisPhase(w.progress, AnalysisPhase::images);
  ImagesRead read;
  read.standing = keyframes.nameSceneImages(w.images);
  w.images.clear();
  return afterImagePass(w, read);
}

// The images no earlier pass wrote.
std::optional<RunFailure> writeImages(ResultWriting& w) {
  if (!w.images.empty()) {
    RunProgress* progress = w.progress;
    noteAnalysisPhase(progress, AnalysisPhase::images);
    const ImagesRead read = writeFramesAsImages(w.found.video, w.images, w.results, [progress](long done, long total) {
      noteImagesWritten(progress, done, total);
    }, [&w] { return stopAsked(w.stop); });
    if (std::optional<RunFailure> failure = afterImagePass(w, read)) return failure;
    // A frame the analysis read none of is left out as the decode left it;
    // without a decode behind the analysis every image named is one asked for.
    if (w.found.video.readableFrames.empty() && !read.unreadablePositions.empty()) {
      const int position = read.unreadablePositions.front();
      w.results.fail(w.images.at(position).front(),
                     "shows frame " + std::to_string(position + 1) + ", which the video does not give");
      return resultsNotWritten(w.results);
    }
  }
  w.at(RunPoint::imagesWritten);
  return std::nullopt;
}

// The page, the statistics and the transitions table, when asked.
std::optional<RunFailure> stageMore(ResultWriting& w) {
  if (w.more.reportPage || w.more.statistics || w.more.transitions) {
    if (w.more.reportPage) noteAnalysisPhase(w.progress, AnalysisPhase::thumbnails);
    const VideoStanding read = stageMoreResults(w.found, w.base, w.more, w.results, [&w] { return stopAsked(w.stop); });
    if (std::optional<RunFailure> lost = w.steps.lost(read)) return lost;
    if (w.results.failed()) return resultsNotWritten(w.results);
  }
  w.at(RunPoint::beforePlacing);
  return std::nullopt;
}

// The whole set in place.
std::optional<RunFailure> place(ResultWriting& w) {
  // Another run placing a set of this base path is let finish first: the
  // folder then holds its set whole, and then this run's.
  const PlacingWait wait{[&] { w.at(RunPoint::placingWaits); }, [&w] { return stopAsked(w.stop); }};
  if (!w.results.place([&](const std::string&) { w.at(RunPoint::resultPlaced); }, wait)) {
    if (stopAsked(w.stop)) return w.steps.stopped();
    return resultsNotWritten(w.results);
  }
  w.at(RunPoint::setPlaced);
  return std::nullopt;
}

// The phases that write the results of a run whose scenes are found.
std::optional<RunFailure> writeTheRest(RunSteps& steps, ResultWriting& w, KeyframeReading* keyframes) {
  if (auto failure = steps.run([&] { return stageSceneSide(w); })) return failure;
  if (keyframes) {
    if (auto failure = steps.run([&] { return nameSceneImages(w, *keyframes); })) return failure;
  }
  if (auto failure = steps.run([&] { return writeImages(w); })) return failure;
  if (auto failure = steps.run([&] { return stageMore(w); })) return failure;
  return steps.run([&] { return place(w); });
}

}  // namespace

std::optional<RunFailure> runShotscene(const RunRequest& request, RunAnalysis& found) {
  const std::string& videoPath = request.videoPath;
  prepareProcess();
  RunProgress* progress = request.progress;
  const RunStop* stop = request.stop;
  const auto reach = [&](RunPoint point) {
    if (request.atPoint) request.atPoint(point);
  };

  found = RunAnalysis{};
  found.videoPath = videoPath;
  found.shotKeyframes = request.shotKeyframes;
  found.sceneKeyframes = request.sceneKeyframes;
  RunSteps steps(videoPath, progress, stop, false);
  std::unique_ptr<ResultWriting> writing;
  if (request.resultBase) {
    writing.reset(new ResultWriting{found, steps, *request.resultBase, request.more, {}, {}, progress, stop,
                                    request.atPoint});
  }
  // Written with the results, the keyframe images come from one pass that
  // also counts the keyframes' colours, as the decode tells the shots: the
  // decode need not count every frame's.
  const bool onePass = writing && (request.shotKeyframes || request.sceneKeyframes);

  VideoProbe probe;
  {
    PhaseClock clock(RunStage::setup);
    probe = probeVideo(videoPath);
  }
  if (!probe.problem.empty()) return steps.unusable(probe.problem);
  found.video = std::move(probe.video);
  // From here on every pass must read the very file the probe opened.
  steps.hold(found.video);

  // The video is usable: the shot side begins ("Shot segmentation analysis...").
  // Nothing is written until every name of the set is known to take its result.
  if (auto failure = steps.run(AnalysisPhase::decoding, [&]() -> std::optional<RunFailure> {
        return writing ? prepare(*writing) : std::nullopt;
      })) {
    return failure;
  }

  std::unique_ptr<KeyframeReading> keyframes;
  std::function<void(const ForecastShots&)> shotsTold;
  if (onePass) {
    keyframes.reset(new KeyframeReading(
        found.video, followFrameIndex(*probe.source), writing->results,
        request.shotKeyframes ? shotKeyframeFolder(writing->base) : std::string(),
        request.sceneKeyframes ? sceneKeyframeFolder(writing->base) : std::string(), progress, stop));
    shotsTold = [&keyframes](const ForecastShots& told) { keyframes->told(told); };
  }
  ShotFindings shots;
  if (auto failure = steps.run([&]() -> std::optional<RunFailure> {
        const RunOutcome outcome = runShotSegmentation(probe, found.video, request.shotKeyframes, !onePass, shots,
                                                       &found.record, progress, stop, shotsTold);
        if (keyframes) keyframes->decodeEnded();
        if (outcome == RunOutcome::stopped) return steps.stopped();
        if (outcome != RunOutcome::completed) return steps.unusable(shots.videoProblem);
        reach(RunPoint::shotsFound);
        malloc_trim(0);
        found.frameRate = shots.frameRate;
        found.frameCount = shots.frameCount;
        found.shots = std::move(shots.shots);
        found.tableRows = std::move(shots.tableRows);
        found.frameTicks = std::move(shots.frameTicks);
        return std::nullopt;
      })) {
    return failure;
  }

  if (!shots.frameTicksExact) {
    // The reader tells no times: the packets, or a decode for the times alone, tell the same slots'.
    if (auto failure = steps.run([&]() -> std::optional<RunFailure> {
          found.frameTicks =
              analysedFrameTimestamps(found.video, found.frameCount, [stop] { return stopAsked(stop); }).ticks;
          found.frameTicks.resize(static_cast<std::size_t>(found.frameCount), kNoFrameTime);
          return std::nullopt;
        })) {
      return failure;
    }
  }
  if (writing) {
    if (auto failure = steps.run([&] { return stageShotSide(*writing); })) return failure;
  }

  // The scene side begins ("Scene segmentation analysis..."), on exactly what
  // the table holds, as it would read back.
  const std::vector<ShotRow> rows = shotRowsAsRead(found.tableRows);
  if (keyframes) {
    if (auto failure = steps.run(AnalysisPhase::scenes, [&] { return completeKeyframes(*writing, rows, *keyframes); })) {
      return failure;
    }
    shots.colours.counts = keyframes->takeColours();
  } else {
    noteAnalysisPhase(progress, AnalysisPhase::scenes);
  }
  std::vector<KeyframeSignature> signatures;
  if (auto failure = steps.run([&] {
        PhaseClock clock(RunStage::scenes);
        VideoStanding standing = VideoStanding::same;
        signatures = computeKeyframeSignatures(found.video, rows, &shots.colours, &standing, progress, stop);
        shots.colours = KeptColours();
        return steps.lost(standing);
      })) {
    return failure;
  }
  if (auto failure = steps.run([&]() -> std::optional<RunFailure> {
        PhaseClock clock(RunStage::scenes);
        found.scenes = runSceneSegmentation(rows, signatures, &found.sceneVotes);
        return std::nullopt;
      })) {
    return failure;
  }
  if (!writing) return steps.between();
  return writeTheRest(steps, *writing, keyframes.get());
}

std::optional<RunFailure> writeRunResults(const RunAnalysis& found, const std::string& base,
                                          const MoreResults& more, RunProgress* progress, const RunStop* stop,
                                          const RunPointHook& atPoint) {
  prepareProcess();
  RunSteps steps(found.videoPath, progress, stop, true);
  // Only images and the page read the video again: the tables are the analysis's own.
  if (found.shotKeyframes || found.sceneKeyframes || more.reportPage) steps.hold(found.video);
  ResultWriting writing{found, steps, base, more, {}, {}, progress, stop, atPoint};
  if (auto failure = steps.run([&] { return prepare(writing); })) return failure;
  if (auto failure = steps.run([&] { return stageShotSide(writing); })) return failure;
  return writeTheRest(steps, writing, nullptr);
}

}  // namespace shotscene_internal
