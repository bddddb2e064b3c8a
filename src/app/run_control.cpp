// Run control: runs the shot side and then the scene side, stages their
// results, puts the set in place, and turns the outcome into the exit code.
#include "app/run_control.h"

#include <malloc.h>

#include <iostream>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "app/failure_line.h"
#include "app/progress_line.h"
#include "app/video_file_identity.h"
#include "output/keyframe_writer.h"
#include "output/result_names.h"
#include "output/scene_keyframes.h"
#include "output/scene_table.h"
#include "output/shot_keyframes.h"
#include "output/shot_table.h"
#include "output/subtitle_timeline.h"
#include "records/run_outcome.h"
#include "records/run_progress.h"
#include "scenes/keyframe_signatures.h"
#include "scenes/scene_grouping.h"
#include "video/frame_source.h"
#include "shots/shot_segmentation.h"
#include "video/thread_budget.h"
#include "video/video_probe.h"

namespace {

constexpr int kExitFailure = -1;

// The shot table names the set: it goes first in the list, and is placed last.
std::vector<std::string> resultFiles(const RunRequest& request) {
  std::vector<std::string> files;
  for (const char* suffix : {"_shots.txt", "_shots.srt", "_scenes.txt", "_scenes.srt"}) {
    files.push_back(resultName(request.videoPath, suffix));
  }
  files.insert(files.end(), request.morePaths.begin(), request.morePaths.end());
  return files;
}

std::vector<ImageFolderRequest> imageFolders(const RunRequest& request) {
  std::vector<ImageFolderRequest> folders;
  if (request.shotKeyframes) folders.push_back({shotKeyframeFolder(request.videoPath), "shot"});
  if (request.sceneKeyframes) folders.push_back({sceneKeyframeFolder(request.videoPath), "scene"});
  return folders;
}

int resultsNotWritten(const ResultSet& results) {
  std::cout << "Can not write result files" << std::endl;
  if (results.problem) printFailureLine(results.problem->path, results.problem->reason);
  return kExitFailure;
}

int videoLost(const std::string& videoPath, const std::string& reason) {
  std::cout << "Can not load video file" << std::endl;
  printFailureLine(videoPath, reason);
  return kExitFailure;
}

// A frame the analysis read that cannot be read now belongs to another video.
bool readableThenUnreadableNow(const std::vector<int>& unreadableNow, const std::vector<std::uint8_t>& readable) {
  for (int position : unreadableNow) {
    if (position >= 0 && position < static_cast<int>(readable.size()) && readable[position] != 0) return true;
  }
  return false;
}

bool stageShotResults(ResultSet& results, const std::string& videoPath, const ShotFindings& shots,
                      const std::vector<ShotRecord>& tableRows, bool shotKeyframes, PendingImages& images) {
  // The timeline lists every shot, also when the table merged the last two.
  std::vector<TimelineSpan> spans;
  spans.reserve(shots.shots.size());
  for (const ShotRecord& shot : shots.shots) spans.push_back({double(shot.firstFrame), double(shot.lastFrame)});
  if (!stageResult(results, resultName(videoPath, "_shots.txt"), shotTableText(tableRows)) ||
      !stageResult(results, resultName(videoPath, "_shots.srt"),
                   subtitleTimelineText("Shot", spans, shots.frameRate))) {
    return false;
  }
  if (shotKeyframes) nameShotKeyframeImages(videoPath, shots.shots, images);
  return true;
}

bool stageSceneResults(ResultSet& results, const std::string& videoPath, float fps,
                       const std::vector<GroupedScene>& grouped, bool sceneKeyframes, PendingImages& images) {
  const std::vector<SceneRecord> scenes = sceneRecords(grouped);
  const std::string tableName = resultName(videoPath, "_scenes.txt");
  if (!stageResult(results, tableName, sceneTableText(scenes)) ||
      !stageResult(results, sceneTimelineName(tableName),
                   subtitleTimelineText("Scene", sceneTimelineSpans(scenes), fps))) {
    return false;
  }
  if (sceneKeyframes) nameSceneKeyframeImages(sceneKeyframeFolder(videoPath), sceneImages(grouped), images);
  return true;
}

}  // namespace

int runShotscene(const RunRequest& request) {
  const std::string& videoPath = request.videoPath;
  const auto reach = [&](RunPoint point) {
    if (request.atPoint) request.atPoint(point);
  };
  // Decoded frames are allocated and freed by many threads; a few shared heaps,
  // trimmed between phases, keep the freed megabytes from piling up per thread.
  mallopt(M_ARENA_MAX, 2);
  // OpenCV's own parallel loops would compete with the analysis threads for
  // the same cores.
  cv::setNumThreads(runThreadBudget().openCvThreads);
  RunProgress ownProgress;
  RunProgress* progress = request.progress ? request.progress : &ownProgress;
  // On a terminal only: scripts and pipes see standard error empty.
  ProgressLine progressLine(*progress);

  // Every later pass must read the very file the analysis read.
  const VideoFileIdentity identity = videoFileIdentity(videoPath);
  const auto videoUnchanged = [&] { return sameVideoFile(identity, videoFileIdentity(videoPath)); };
  VideoProbe probe;
  bool usable = false;
  {
    PhaseClock clock(progress, RunStage::setup);
    usable = probeShotVideo(videoPath, probe);
  }
  if (!usable) {
    printFailureLine(videoPath, probe.problem);
    return kExitFailure;
  }

  // Nothing is written until every name of the set is known to take its result.
  ResultSet results;
  if (!prepareResults(results, resultFiles(request), imageFolders(request))) return resultsNotWritten(results);

  ShotFindings shots;
  // With images, the one image pass counts the keyframes' colours: the
  // decode need not count every frame's.
  const bool images = request.shotKeyframes || request.sceneKeyframes;
  // Any other outcome has already been told on standard output.
  if (runShotSegmentation(videoPath, probe, request.shotKeyframes, !images, shots, request.record, progress) !=
      RunOutcome::completed) {
    printFailureLine(videoPath, videoUnusableReason(videoPath));
    return kExitFailure;
  }
  reach(RunPoint::shotsFound);
  if (!videoUnchanged()) return videoLost(videoPath, "changed during the run");
  malloc_trim(0);

  const std::vector<ShotRecord> tableRows = shotTableRows(shots.shots, shots.keyframeUnreadable);
  PendingImages shotImages;
  if (!stageShotResults(results, videoPath, shots, tableRows, request.shotKeyframes, shotImages)) {
    return resultsNotWritten(results);
  }

  std::cout << "Scene segmentation analysis..." << std::endl;
  // Exactly what the table holds, as it would read back.
  const std::vector<ShotRow> rows = shotRowsAsRead(tableRows);
  reach(RunPoint::imagesAhead);
  KeyframePass pass;
  if (images) {
    noteAnalysisPhase(progress, AnalysisPhase::images);
    if (!videoUnchanged()) return videoLost(videoPath, "changed during the run");
    KeyframePassRequest asked;
    asked.images = shotImages;
    // Scene keyframes are chosen among the shot keyframes whose colours are
    // counted here: each is encoded as a draft, named once the scenes are known.
    asked.colourPositions = keyframeSignaturePositions(rows);
    if (request.sceneKeyframes) {
      asked.draftPositions = asked.colourPositions;
      asked.draftFolder = sceneKeyframeFolder(videoPath);
    }
    pass = runKeyframePass(probe.opening, asked, results, [progress](long done, long total) {
      noteImagesWritten(progress, done, total);
    }, progress);
    if (!pass.read.videoOpened) return videoLost(videoPath, "can no longer be opened");
    if (!videoUnchanged() || readableThenUnreadableNow(pass.read.unreadablePositions, shots.readableFrames)) {
      return videoLost(videoPath, "changed during the run");
    }
    if (results.problem) return resultsNotWritten(results);
    shots.colours.counts = std::move(pass.colours);
  }

  noteAnalysisPhase(progress, AnalysisPhase::scenes);
  std::vector<GroupedScene> grouped;
  {
    PhaseClock clock(progress, RunStage::scenes);
    bool videoOpened = true;
    const std::vector<KeyframeSignature> signatures =
        computeKeyframeSignatures(videoPath, rows, &shots.colours, &videoOpened, progress);
    shots.colours = KeptColours();
    if (!videoOpened) return videoLost(videoPath, "can no longer be opened");
    if (!videoUnchanged()) return videoLost(videoPath, "changed during the run");
    grouped = runSceneSegmentation(rows, signatures);
  }
  PendingImages sceneImages;
  if (!stageSceneResults(results, videoPath, shots.frameRate, grouped, request.sceneKeyframes, sceneImages) ||
      !nameDraftedImages(results, pass, sceneImages)) {
    return resultsNotWritten(results);
  }
  reach(RunPoint::scenesFound);
  reach(RunPoint::imagesWritten);

  if (request.moreResults) {
    const std::vector<SceneRecord> scenes = sceneRecords(grouped);
    const RunOutcome outcome =
        request.moreResults(RunFindings{scenes, shots.readableFrames, probe.opening, progress}, results);
    if (!videoUnchanged()) return videoLost(videoPath, "changed during the run");
    if (outcome == RunOutcome::videoUnusable) return videoLost(videoPath, "can no longer be read as it was");
    if (results.problem) return resultsNotWritten(results);
  }
  reach(RunPoint::beforePlacing);

  if (!placeResults(results, [&](const std::string&) { reach(RunPoint::resultPlaced); })) {
    return resultsNotWritten(results);
  }
  reach(RunPoint::setPlaced);
  std::cout << "Completed!" << std::endl;
  if (request.counts) {
    // As the tables hold them, which may merge the last two shots.
    request.counts->shots = static_cast<int>(tableRows.size());
    request.counts->frames = tableRows.empty() ? 0 : tableRows.back().lastFrame;
    request.counts->scenes = static_cast<int>(grouped.size());
  }
  return 0;
}
