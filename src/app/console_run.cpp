#include "app/console_run.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/console_signals.h"
#include "app/failure_line.h"
#include "app/progress_line.h"
#include "app/run_summary.h"
#include "records/run_progress.h"

namespace shotscene_internal {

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

// Each console line once, as soon as the run has come as far as it tells. A
// line that cannot be written (a closed pipe, a full disk) is a lost run:
// it stops, and the program fails saying so.
struct ConsoleLines {
  std::atomic<bool>& stop;
  bool shotsTold = false;
  bool scenesTold = false;
  int lostError = 0;  // why standard output took no more; 0 while it takes them

  bool say(const char* line) {
    if (lostError != 0) return false;
    errno = 0;
    std::cout << line << std::endl;
    if (std::cout) return true;
    lostError = errno != 0 ? errno : EIO;
    stop.store(true);
    return false;
  }
  void reach(shotscene::Phase phase) {
    if (!shotsTold && phase >= shotscene::Phase::readingFrames) {
      say("Shot segmentation analysis...");
      shotsTold = true;
    }
    if (!scenesTold && phase >= shotscene::Phase::groupingScenes) {
      say("Scene segmentation analysis...");
      scenesTold = true;
    }
  }
};

constexpr const char* kStandardOutput = "standard output";

// What a completed run wrote: the frames, shots and scenes of its tables,
// which may merge the last two shots.
RunCounts tableCounts(const shotscene::Analysis& analysis) {
  RunCounts counts;
  // Twelve shots with the last two merged count as 11, the number of rows in the shot table.
  counts.shots = static_cast<int>(analysis.shots.size()) - (analysis.tableMergesLastShots ? 1 : 0);
  // A count above 0 also guarantees that shots has a last element to read.
  counts.frames = counts.shots > 0 ? analysis.shots.back().lastFrame : 0;
  counts.scenes = static_cast<int>(analysis.scenes.size());
  return counts;
}

}  // namespace

int runOnConsole(const std::string& videoPath, const ConsoleRun& run, std::chrono::steady_clock::time_point start,
                 const std::string& pageName) {
  keepStandardStreamsTaken();
  ConsoleSignals signals;
  RunCounts counts;
  int lostError = 0;
  bool stopped = false;
  {
    RunProgress shown;
    // On a terminal only: scripts and pipes see standard error empty.
    ProgressLine progressLine(shown);
    ConsoleLines lines{signals.stop()};
    shotscene::Monitor monitor;
    monitor.cancel = &signals.stop();
    monitor.progress = [&](const shotscene::Progress& told) {
      show(shown, told);
      lines.reach(told.phase);
    };
    try {
      counts = tableCounts(run(monitor));
      lines.say("Completed!");
    } catch (const shotscene::VideoUnusable& failure) {
      lines.say("Can not load video file");
      printFailureLine(failure.subject(), failure.reason());
      return kExitFailure;
    } catch (const shotscene::ResultNotWritten& failure) {
      lines.say("Can not write result files");
      if (!failure.subject().empty()) printFailureLine(failure.subject(), failure.reason());
      return kExitFailure;
    } catch (const shotscene::Cancelled&) {
      // Stopped by a signal or by a lost standard output; told below.
      stopped = true;
    }
    lostError = lines.lostError;
  }
  if (signals.received() != 0) signals.endByTheSignal();
  if (lostError != 0) {
    printFailureLine(kStandardOutput, std::strerror(lostError));
    return kExitFailure;
  }
  if (stopped) return kExitFailure;
  printRunSummary(videoPath, counts, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  pageName);
  return 0;
}

}  // namespace shotscene_internal
