// shotscene-export: the shots (or scenes) that shotscene found, in the forms
// editors and pipelines read, written next to the video from its result tables.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/failure_line.h"
#include "output/export_csv.h"
#include "output/export_edl.h"
#include "output/export_otio.h"
#include "output/export_stop.h"
#include "output/export_table.h"
#include "output/export_targets.h"
#include "output/export_transitions.h"
#include "output/result_names.h"
#include "output/result_set.h"
#include "output/shot_split.h"
#include "video/video_probe.h"
#include "video/video_rate.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = -1;
const char* const kProgram = "shotscene-export";
const char* const kFormats[] = {"csv", "edl", "otio", "split"};
// The formats that carry gradual transitions between their clips.
const char* const kTransitionFormats[] = {"otio"};

void printUsage(std::ostream& out, const char* invocationName) {
  out << " Example of execution:\n"
      << invocationName << " [VideoFile] [csv|edl|otio|split]... (--scenes) (--copy)\n"
      << std::endl;
}

void printHelp(const char* invocationName) {
  printUsage(std::cout, invocationName);
  std::cout
      << "Writes the shots that shotscene left in <base>_shots.txt beside the video:\n"
         "  csv        <base>_shots.csv, one row per shot\n"
         "  edl        <base>_shots.edl, a CMX 3600 list of cuts\n"
         "  otio       <base>_shots.otio, an OpenTimelineIO timeline\n"
         "  split      <base>_Shots/shot<K>.mp4, one file per shot, frame for frame\n"
         "  --scenes   the scenes of <base>_scenes.txt instead (<base>_scenes.*, <base>_Scenes/)\n"
         "  --copy     split by copying the streams: quick, but cut at key frames only\n"
         "  --help, -h this text; --version the version; -- first: the next word is the video\n"
         "Each result is written whole or not at all; standard output names each one.\n"
      << std::flush;
}

struct ExportRequest {
  std::string videoPath;
  std::vector<std::string> formats;  // each once, in the order asked
  bool scenes = false;
  bool streamCopy = false;
};

bool knownFormat(const std::string& name) {
  return std::find(std::begin(kFormats), std::end(kFormats), name) != std::end(kFormats);
}

bool carriesTransitions(const ExportRequest& request) {
  return std::any_of(request.formats.begin(), request.formats.end(), [](const std::string& format) {
    return std::find(std::begin(kTransitionFormats), std::end(kTransitionFormats), format) !=
           std::end(kTransitionFormats);
  });
}

std::string textFor(const std::string& format, const ExportTable& table, const ExportVideo& video) {
  if (format == "csv") return exportCsv(table, video);
  if (format == "edl") return exportEdl(table, video);
  return exportOtio(table, video);
}

int fail(const ExportProblem& problem) {
  printFailureLine(problem.subject, problem.reason);
  return kExitFailure;
}

int failCommandLine(const char* invocationName, const std::string& reason) {
  printUsage(std::cerr, invocationName);
  printFailureLine(kProgram, reason);
  return kExitFailure;
}

// Where each format goes; split's is its folder.
std::string targetOf(const ExportRequest& request, const ExportTable& table,
                     const std::string& format) {
  if (format == "split") return splitFolderName(request.videoPath, table);
  return resultName(request.videoPath, (request.scenes ? "_scenes." : "_shots.") + format);
}

}  // namespace

int main(int argc, char** argv) {
  const char* invocationName = argc > 0 ? argv[0] : kProgram;
  // "--" first takes the next word as the video, whatever it looks like.
  const int videoAt = argc > 1 && std::string(argv[1]) == "--" ? 2 : 1;
  for (int a = 1; a < argc; ++a) {
    if (videoAt == 2 && a <= 2) continue;
    const std::string argument = argv[a];
    if (argument == "--help" || argument == "-h") {
      printHelp(invocationName);
      return kExitSuccess;
    }
    if (argument == "--version") {
      std::cout << kProgram << " " << SHOTSCENE_VERSION << std::endl;
      return kExitSuccess;
    }
  }
  if (argc < videoAt + 2) {
    printUsage(std::cerr, invocationName);
    return kExitFailure;
  }
  ExportRequest request;
  request.videoPath = argv[videoAt];
  for (int a = videoAt + 1; a < argc; ++a) {
    const std::string argument = argv[a];
    if (argument == "--scenes") {
      request.scenes = true;
    } else if (argument == "--copy") {
      request.streamCopy = true;
    } else if (knownFormat(argument)) {
      if (std::find(request.formats.begin(), request.formats.end(), argument) ==
          request.formats.end()) {
        request.formats.push_back(argument);
      }
    } else {
      return failCommandLine(invocationName, "unknown format or switch \"" + argument +
                                                 "\" (formats: csv, edl, otio, split)");
    }
  }
  if (request.formats.empty()) {
    return failCommandLine(invocationName, "no format named (formats: csv, edl, otio, split)");
  }

  // Everything that can be checked is checked before anything is written.
  ExportTable table;
  const ExportProblem tableProblem = loadExportTable(request.videoPath, request.scenes, table);
  if (!tableProblem.empty()) return fail(tableProblem);
  ExportVideo video;
  video.fileName = std::filesystem::path(request.videoPath).filename().string();
  video.fps = videoFrameRate(request.videoPath);
  if (video.fps == 0) return fail({request.videoPath, videoUnusableReason(request.videoPath)});
  if (!(video.fps > 0) || !std::isfinite(video.fps)) {
    return fail({request.videoPath, "has no usable frame rate"});
  }
  video.timing = constantRateTiming(video.fps);
  if (carriesTransitions(request)) loadExportTransitions(request.videoPath, table);
  for (const std::string& format : request.formats) {
    const ExportProblem problem =
        checkExportTarget(targetOf(request, table, format),
                          format == "split" ? TargetKind::folder : TargetKind::file);
    if (!problem.empty()) return fail(problem);
  }

  // The files are made first and put in place last: an interrupt, a table
  // longer than the video or a failing ffmpeg leaves nothing behind.
  const ExportStopSignals stopSignals;
  const bool split =
      std::find(request.formats.begin(), request.formats.end(), "split") != request.formats.end();
  SplitResult made;
  if (split) {
    if (request.streamCopy) {
      std::cerr << kProgram
                << ": --copy cuts at key frames only: a file may start before "
                   "its first frame and run past its last"
                << std::endl;
    }
    SplitRequest splitRequest;
    splitRequest.videoPath = request.videoPath;
    splitRequest.streamCopy = request.streamCopy;
    splitRequest.showProgress = isatty(STDERR_FILENO) == 1;
    made = makeSplitFiles(splitRequest, table, video);
    if (made.refused) return fail(made.problems.front());
  }

  // The text files are put in place together, then the split's folder.
  ResultSet texts;
  for (const std::string& format : request.formats) {
    if (format != "split")
      stageResult(texts, targetOf(request, table, format), textFor(format, table, video));
  }
  if (exportStopRequested()) {
    discardSplitFiles(made);
    return fail({targetOf(request, table, request.formats.front()), "stopped by a signal"});
  }
  if (!placeResults(texts)) {
    discardSplitFiles(made);
    return fail({texts.problem->path, texts.problem->reason});
  }
  // Once the timelines are in place: where their gradual transitions came from, or why none did.
  if (!table.transitions.note.empty()) std::cerr << kProgram << ": " << table.transitions.note << std::endl;
  int exitCode = kExitSuccess;
  const ExportProblem splitProblem =
      split ? placeSplitFolder(made, splitFolderName(request.videoPath, table)) : ExportProblem{};
  if (!splitProblem.empty()) exitCode = fail(splitProblem);
  for (const std::string& format : request.formats) {
    if (format == "split" && !splitProblem.empty()) continue;
    std::cout << targetOf(request, table, format) << std::endl;
  }
  // A shot that could not be cut exactly has no file; the others are in place.
  for (const ExportProblem& leftOut : made.problems) exitCode = fail(leftOut);
  return exitCode;
}
