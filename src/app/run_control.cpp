// Run control: runs the shot side and then the scene side, stages their
// results, puts the set in place, and says what stopped it when something did.
#include "app/run_control.h"

#include <malloc.h>

#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "app/keyframe_pass.h"
#include "app/page_and_statistics.h"
#include "output/result_set.h"
#include "output/scene_keyframes.h"
#include "output/scene_table.h"
#include "output/shot_keyframes.h"
#include "output/shot_table.h"
#include "output/subtitle_timeline.h"
#include "records/run_outcome.h"
#include "records/run_progress.h"
#include "scenes/keyframe_signatures.h"
#include "scenes/scene_grouping.h"
#include "shots/shot_segmentation.h"
#include "video/frame_source.h"
#include "video/thread_budget.h"
#include "video/video_probe.h"
#include "video/video_rate.h"

namespace {

constexpr const char* kChangedDuringRun = "changed during the run";

}  // namespace

void prepareProcess() {
  prepareAnalysisThread();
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

RunFailure videoLost(const std::string& videoPath, const std::string& reason) {
  return {RunFailureKind::videoUnusable, videoPath, reason};
}

RunFailure resultsNotWritten(const ResultSet& results) {
  RunFailure failure{RunFailureKind::resultNotWritten, "", ""};
  if (results.problem) {
    failure.subject = results.problem->path;
    failure.reason = results.problem->reason;
  }
  return failure;
}

RunFailure stopped(const std::string& videoPath) { return {RunFailureKind::stopped, videoPath, "stopped"}; }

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

// A frame the analysis read that cannot be read now belongs to another video.
bool readableThenUnreadableNow(const std::vector<int>& unreadableNow, const std::vector<std::uint8_t>& readable) {
  for (int position : unreadableNow) {
    if (position >= 0 && position < static_cast<int>(readable.size()) && readable[position] != 0) return true;
  }
  return false;
}

// The results of one run on their way into place.
struct ResultWriting {
  const RunAnalysis& found;
  std::string base;
  MoreResults more;
  ResultSet results;
  PendingImages images;
  RunProgress* progress;
  RunPointHook reach;
  const char* changedReason;  // what a changed video is told as

  bool videoUnchanged() const { return sameVideoFile(found.identity, videoFileIdentity(found.videoPath)); }
  void at(RunPoint point) const {
    if (reach) reach(point);
  }
};

std::optional<RunFailure> prepare(ResultWriting& w) {
  if (!prepareResults(w.results, resultFiles(w.base, w.more), imageFolders(w.base, w.found))) {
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
  if (!stageResult(w.results, w.base + "_shots.txt", shotTableText(found.tableRows)) ||
      !stageResult(w.results, w.base + "_shots.srt", subtitleTimelineText("Shot", spans, found.frameRate))) {
    return resultsNotWritten(w.results);
  }
  if (found.shotKeyframes) nameShotKeyframeImages(shotKeyframeFolder(w.base), found.shots, w.images);
  return std::nullopt;
}

std::optional<RunFailure> stageSceneSide(ResultWriting& w) {
  const RunAnalysis& found = w.found;
  const std::vector<SceneRecord> scenes = sceneRecords(found.scenes);
  const std::string tableName = w.base + "_scenes.txt";
  if (!stageResult(w.results, tableName, sceneTableText(scenes)) ||
      !stageResult(w.results, sceneTimelineName(tableName),
                   subtitleTimelineText("Scene", sceneTimelineSpans(scenes), found.frameRate))) {
    return resultsNotWritten(w.results);
  }
  if (found.sceneKeyframes) {
    nameSceneKeyframeImages(sceneKeyframeFolder(w.base), sceneImages(found.scenes), w.images);
  }
  w.at(RunPoint::scenesFound);
  return std::nullopt;
}

// What a pass that read the video again for images leaves to tell: a stop,
// a video gone or changed, a result that could not be written.
std::optional<RunFailure> afterImagePass(const ResultWriting& w, const ImagesRead& read) {
  const std::string& videoPath = w.found.videoPath;
  if (runStopAsked(w.progress)) return stopped(videoPath);
  if (!read.videoOpened) return videoLost(videoPath, "can no longer be opened");
  if (!w.videoUnchanged() || readableThenUnreadableNow(read.unreadablePositions, w.found.readableFrames)) {
    return videoLost(videoPath, w.changedReason);
  }
  if (w.results.problem) return resultsNotWritten(w.results);
  return std::nullopt;
}

// The keyframes of a run that writes its images, read as the decode told
// the shots (keyframe_pass.h): the shot images named now, and the frames a
// scene image may show (the frame after each shot keyframe) drafted, to be
// named once the scenes are; the same frames' colours make the keyframe
// signatures. What the decode did not foresee is read here.
std::optional<RunFailure> completeKeyframes(ResultWriting& w, const std::vector<ShotRow>& rows,
                                            KeyframeReading& keyframes) {
  const std::string& videoPath = w.found.videoPath;
  w.at(RunPoint::imagesAhead);
  // Grouping the scenes, which follows within this phase, takes a moment.
  noteAnalysisPhase(w.progress, AnalysisPhase::images);
  if (!w.videoUnchanged()) return videoLost(videoPath, w.changedReason);
  ImagesRead read;
  read.videoOpened = keyframes.complete(w.images, keyframeSignaturePositions(rows));
  w.images.clear();
  read.unreadablePositions = keyframes.unreadablePositions();
  return afterImagePass(w, read);
}

// The scene images, from the drafts of the frames they show or read now.
std::optional<RunFailure> nameSceneImages(ResultWriting& w, KeyframeReading& keyframes) {
  if (w.images.empty()) return std::nullopt;
  noteAnalysisPhase(w.progress, AnalysisPhase::images);
  if (!w.videoUnchanged()) return videoLost(w.found.videoPath, w.changedReason);
  ImagesRead read;
  read.videoOpened = keyframes.nameSceneImages(w.images);
  w.images.clear();
  read.unreadablePositions = keyframes.unreadablePositions();
  return afterImagePass(w, read);
}

// The images, the page and the statistics, then the whole set in place.
std::optional<RunFailure> finishResults(ResultWriting& w) {
  const std::string& videoPath = w.found.videoPath;
  RunProgress* progress = w.progress;
  const auto stop = [progress] { return runStopAsked(progress); };
  if (!w.images.empty()) {
    noteAnalysisPhase(progress, AnalysisPhase::images);
    if (!w.videoUnchanged()) return videoLost(videoPath, w.changedReason);
    const ImagesRead read = writeFramesAsImages(videoPath, w.images, w.results, [progress](long done, long total) {
      noteImagesWritten(progress, done, total);
    }, progress);
    if (std::optional<RunFailure> failure = afterImagePass(w, read)) return failure;
  }
  w.at(RunPoint::imagesWritten);

  if (w.more.reportPage || w.more.statistics || w.more.transitions) {
    if (w.more.reportPage) noteAnalysisPhase(progress, AnalysisPhase::thumbnails);
    const RunOutcome outcome = stageMoreResults(w.found, w.base, w.more, w.results, stop);
    if (stop()) return stopped(videoPath);
    if (w.more.reportPage && !w.videoUnchanged()) return videoLost(videoPath, w.changedReason);
    if (outcome == RunOutcome::videoUnusable) return videoLost(videoPath, "can no longer be read as it was");
    if (w.results.problem) return resultsNotWritten(w.results);
  }
  w.at(RunPoint::beforePlacing);

  if (stop()) return stopped(videoPath);
  // Another run placing a set of this base path is let finish first: the
  // folder then holds its set whole, and then this run's.
  const PlacingWait wait{[&] { w.at(RunPoint::placingWaits); }, stop};
  if (!placeResults(w.results, [&](const std::string&) { w.at(RunPoint::resultPlaced); }, wait)) {
    if (stop()) return stopped(videoPath);
    return resultsNotWritten(w.results);
  }
  w.at(RunPoint::setPlaced);
  return std::nullopt;
}

}  // namespace

std::optional<RunFailure> runShotscene(const RunRequest& request, RunAnalysis& found) {
  const std::string& videoPath = request.videoPath;
  const auto reach = [&](RunPoint point) {
    if (request.atPoint) request.atPoint(point);
  };
  prepareProcess();
  RunProgress ownProgress;
  RunProgress* progress = request.progress ? request.progress : &ownProgress;

  found = RunAnalysis{};
  found.videoPath = videoPath;
  found.shotKeyframes = request.shotKeyframes;
  found.sceneKeyframes = request.sceneKeyframes;
  // Every later pass must read the very file the analysis read.
  found.identity = videoFileIdentity(videoPath);
  const auto videoUnchanged = [&] { return sameVideoFile(found.identity, videoFileIdentity(videoPath)); };
  VideoProbe probe;
  {
    PhaseClock clock(progress, RunStage::setup);
    probe = probeVideo(videoPath);
  }
  if (!probe.problem.empty()) return videoLost(videoPath, probe.problem);
  found.statedRate = statedFrameRate(videoPath, probe.opening.properties.frameRate);
  // The video is usable: the shot side begins ("Shot segmentation analysis...").
  noteAnalysisPhase(progress, AnalysisPhase::decoding);

  // Nothing is written until every name of the set is known to take its result.
  std::unique_ptr<ResultWriting> writing;
  if (request.resultBase) {
    writing.reset(new ResultWriting{found, *request.resultBase, request.more, {}, {}, progress, request.atPoint,
                                    kChangedDuringRun});
    if (std::optional<RunFailure> failure = prepare(*writing)) return failure;
  }

  ShotFindings shots;
  // Written with the results, the keyframe images come from one pass that
  // also counts the keyframes' colours, as the decode tells the shots: the
  // decode need not count every frame's.
  const bool onePass = writing && (request.shotKeyframes || request.sceneKeyframes);
  std::unique_ptr<KeyframeReading> keyframes;
  std::function<void(const ForecastShots&)> shotsTold;
  if (onePass) {
    keyframes.reset(new KeyframeReading(
        probe.opening, followFrameIndex(*probe.source), writing->results,
        request.shotKeyframes ? shotKeyframeFolder(writing->base) : std::string(),
        request.sceneKeyframes ? sceneKeyframeFolder(writing->base) : std::string(), progress));
    shotsTold = [&keyframes](const ForecastShots& told) { keyframes->told(told); };
  }
  const RunOutcome shotOutcome = runShotSegmentation(videoPath, probe, request.shotKeyframes, !onePass, shots,
                                                     &found.record, progress, shotsTold);
  if (keyframes) keyframes->decodeEnded();
  if (shotOutcome == RunOutcome::stopped) return stopped(videoPath);
  if (shotOutcome != RunOutcome::completed) return videoLost(videoPath, videoUnusableReason(videoPath));
  reach(RunPoint::shotsFound);
  if (!videoUnchanged()) return videoLost(videoPath, kChangedDuringRun);
  malloc_trim(0);

  found.frameRate = shots.frameRate;
  found.frameCount = shots.frameCount;
  found.shots = std::move(shots.shots);
  found.tableRows = shotTableRows(found.shots, shots.keyframeUnreadable);
  found.readableFrames = std::move(shots.readableFrames);
  found.clock = videoClock(videoPath);
  found.frameTicks = std::move(shots.frameTicks);
  if (!shots.frameTicksExact) {
    // The reader tells no times: the packets, or a decode for the times alone, tell the same slots'.
    found.frameTicks =
        frameTimestamps(videoPath, found.frameCount, [progress] { return runStopAsked(progress); }).ticks;
    if (runStopAsked(progress)) return stopped(videoPath);
    found.frameTicks.resize(static_cast<std::size_t>(found.frameCount), kNoFrameTime);
  }
  if (writing) {
    if (std::optional<RunFailure> failure = stageShotSide(*writing)) return failure;
  }

  // The scene side begins ("Scene segmentation analysis...").
  noteAnalysisPhase(progress, AnalysisPhase::scenes);
  // Exactly what the table holds, as it would read back.
  const std::vector<ShotRow> rows = shotRowsAsRead(found.tableRows);
  if (keyframes) {
    if (std::optional<RunFailure> failure = completeKeyframes(*writing, rows, *keyframes)) return failure;
    shots.colours.counts = keyframes->takeColours();
  }
  {
    PhaseClock clock(progress, RunStage::scenes);
    bool videoOpened = true;
    const std::vector<KeyframeSignature> signatures =
        computeKeyframeSignatures(videoPath, rows, &shots.colours, &videoOpened, progress);
    shots.colours = KeptColours();
    if (runStopAsked(progress)) return stopped(videoPath);
    if (!videoOpened) return videoLost(videoPath, "can no longer be opened");
    if (!videoUnchanged()) return videoLost(videoPath, kChangedDuringRun);
    found.scenes = runSceneSegmentation(rows, signatures, &found.sceneVotes);
  }
  if (runStopAsked(progress)) return stopped(videoPath);
  if (!writing) return std::nullopt;

  if (std::optional<RunFailure> failure = stageSceneSide(*writing)) return failure;
  if (keyframes) {
    if (std::optional<RunFailure> failure = nameSceneImages(*writing, *keyframes)) return failure;
  }
  return finishResults(*writing);
}

std::optional<RunFailure> writeRunResults(const RunAnalysis& found, const std::string& base,
                                          const MoreResults& more, RunProgress* progress,
                                          const RunPointHook& atPoint) {
  prepareProcess();
  RunProgress ownProgress;
  ResultWriting writing{found, base, more, {}, {}, progress ? progress : &ownProgress, atPoint,
                        kVideoChangedSinceAnalysed};
  if (std::optional<RunFailure> failure = prepare(writing)) return failure;
  if (std::optional<RunFailure> failure = stageShotSide(writing)) return failure;
  if (std::optional<RunFailure> failure = stageSceneSide(writing)) return failure;
  return finishResults(writing);
}
