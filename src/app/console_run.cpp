#include "app/console_run.h"

#include <iostream>

#include "app/failure_line.h"
#include "app/progress_line.h"
#include "app/run_summary.h"
#include "records/run_progress.h"

namespace {

constexpr int kExitFailure = -1;

AnalysisPhase shownPhase(shotscene::Phase phase, AnalysisPhase before) {
  switch (phase) {
    case shotscene::Phase::opening:
      return AnalysisPhase::starting;
    case shotscene::Phase::readingFrames:
      return AnalysisPhase::decoding;
    case shotscene::Phase::checkingTransitions:
      return AnalysisPhase::transitions;
    case shotscene::Phase::groupingScenes:
      return AnalysisPhase::scenes;
    case shotscene::Phase::writingImages:
      return AnalysisPhase::images;
    case shotscene::Phase::makingThumbnails:
      return AnalysisPhase::thumbnails;
    case shotscene::Phase::finished:
      break;
  }
  return before;
}

// What the progress line shows, as the library told it last.
void show(RunProgress& shown, const shotscene::Progress& told) {
  const AnalysisPhase before = static_cast<AnalysisPhase>(shown.phase.load(std::memory_order_relaxed));
  noteAnalysisPhase(&shown, shownPhase(told.phase, before));
  shown.framesDecoded.store(told.framesDone, std::memory_order_relaxed);
  shown.frameTotal.store(told.framesTotal, std::memory_order_relaxed);
  shown.totalFinal.store(told.totalFinal, std::memory_order_relaxed);
  noteImagesWritten(&shown, told.imagesDone, told.imagesTotal);
}

// Each console line once, as soon as the run has come as far as it tells.
struct ConsoleLines {
  bool shotsTold = false;
  bool scenesTold = false;

  void reach(shotscene::Phase phase) {
    if (!shotsTold && phase >= shotscene::Phase::readingFrames) {
      std::cout << "Shot segmentation analysis..." << std::endl;
      shotsTold = true;
    }
    if (!scenesTold && phase >= shotscene::Phase::groupingScenes) {
      std::cout << "Scene segmentation analysis..." << std::endl;
      scenesTold = true;
    }
  }
};

// What a completed run wrote: the frames, shots and scenes of its tables,
// which may merge the last two shots.
RunCounts tableCounts(const shotscene::Analysis& analysis) {
  RunCounts counts;
  counts.shots = static_cast<int>(analysis.shots.size()) - (analysis.tableMergesLastShots ? 1 : 0);
  counts.frames = counts.shots > 0 ? analysis.shots.back().lastFrame : 0;
  counts.scenes = static_cast<int>(analysis.scenes.size());
  return counts;
}

}  // namespace

int runOnConsole(const std::string& videoPath, const ConsoleRun& run, std::chrono::steady_clock::time_point start,
                 const std::string& pageName) {
  RunCounts counts;
  {
    RunProgress shown;
    // On a terminal only: scripts and pipes see standard error empty.
    ProgressLine progressLine(shown);
    ConsoleLines lines;
    shotscene::Monitor monitor;
    monitor.progress = [&](const shotscene::Progress& told) {
      show(shown, told);
      lines.reach(told.phase);
    };
    try {
      counts = tableCounts(run(monitor));
      std::cout << "Completed!" << std::endl;
    } catch (const shotscene::VideoUnusable& failure) {
      std::cout << "Can not load video file" << std::endl;
      printFailureLine(failure.subject(), failure.reason());
      return kExitFailure;
    } catch (const shotscene::ResultNotWritten& failure) {
      std::cout << "Can not write result files" << std::endl;
      if (!failure.subject().empty()) printFailureLine(failure.subject(), failure.reason());
      return kExitFailure;
    }
  }
  printRunSummary(videoPath, counts, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  pageName);
  return 0;
}
