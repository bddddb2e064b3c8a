// shotscene-export: the shots (or scenes) that shotscene found, in the forms
// editors and pipelines read, written next to the video from its result tables.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/command_usage.h"
#include "app/console_signals.h"
#include "app/export_progress.h"
#include "app/failure_line.h"
#include "app/terminal_text.h"
#include "output/chapter_copy.h"
#include "output/chapter_list.h"
#include "output/export_csv.h"
#include "output/export_cut_lists.h"
#include "output/export_edl.h"
#include "output/export_fcpxml.h"
#include "output/export_media.h"
#include "output/export_mlt.h"
#include "output/export_ffmeta.h"
#include "output/export_matroska_chapters.h"
#include "output/export_otio.h"
#include "output/export_site_chapters.h"
#include "output/export_table.h"
#include "output/export_targets.h"
#include "output/export_transitions.h"
#include "output/export_webvtt_chapters.h"
#include "output/export_xmeml.h"
#include "output/project_grid.h"
#include "output/result_names.h"
#include "output/result_set.h"
#include "output/shot_split.h"
#include "output/xml_text.h"
#include "video/container_facts.h"
#include "video/frame_times.h"
#include "video/media_open.h"
#include "video/video_probe.h"
#include "video/video_rate.h"

using namespace shotscene_internal;

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = -1;
const char* const kProgram = "shotscene-export";
const char* const kFormats[] = {"csv",   "edl",      "markers", "otio",      "fcpxml",     "xmeml",
                                "mlt",   "split",    "chapters", "qpfile", "keyframes", "scenes-json"};
const char* const kFormatList =
    "formats: csv, edl, markers, otio, fcpxml, xmeml, mlt, split, chapters, qpfile, keyframes, scenes-json";
// The formats that carry gradual transitions between their clips.
const char* const kTransitionFormats[] = {"otio", "fcpxml", "xmeml"};

const std::string& usage() {
  static const std::string text = [] {
    std::string lines = usageText(kProgram, {"[--] VIDEO FORMAT... [--scenes] [--copy] [--shots] [--mux] [--reel]"
                                             " [--start-timecode HH:MM:SS:FF]",
                                             "--help | --version"});
    // The formats on a line of their own, under the form that takes them.
    return lines.insert(lines.find('\n') + 1,
                        "           FORMAT: csv edl markers otio fcpxml xmeml mlt split chapters qpfile keyframes"
                        " scenes-json\n");
  }();
  return text;
}

const char* const kHelp =
    "Writes the shots that shotscene left in <base>_shots.txt beside the video, in\n"
    "each FORMAT asked for:\n"
    "\n"
    "  csv          <base>_shots.csv, one row per shot\n"
    "  edl          <base>_shots.edl, a CMX 3600 list of cuts on reel AX\n"
    "  markers      <base>_scenes_markers.edl, a marker list with one marker per scene\n"
    "  otio         <base>_shots.otio, an OpenTimelineIO timeline\n"
    "  fcpxml       <base>_shots.fcpxml, an FCPXML 1.9 project\n"
    "  xmeml        <base>_shots.xml, an FCP 7 XML (xmeml 5) sequence\n"
    "  mlt          <base>_shots.mlt, an MLT XML playlist (melt, Shotcut, Kdenlive)\n"
    "  split        <base>_Shots/shot<K>.mp4, one file per shot, frame for frame\n"
    "  chapters     a chapter per scene: <base>_chapters.ffmeta (ffmpeg), .xml\n"
    "               (Matroska), .vtt (WebVTT) and .txt (a video site's list)\n"
    "  qpfile       <base>_shots.qp, a key frame at every shot for x264 and x265\n"
    "  keyframes    <base>_keyframes.txt, the shot starts for subtitle editors\n"
    "  scenes-json  <base>_scenes.json, the cuts and shots for encoders that split\n"
    "               at them\n"
    "\n"
    "  --scenes     csv, edl, otio, fcpxml, xmeml, mlt, split: the scenes of\n"
    "               <base>_scenes.txt instead (<base>_scenes.*, <base>_Scenes/)\n"
    "  --copy       split by copying the streams: quick, but cut at key frames only\n"
    "  --shots      chapters: a chapter per shot instead of per scene\n"
    "  --mux        a copy of the video with the chapters in it, streams copied:\n"
    "               <base>_chapters.mp4 from an MP4, <base>_chapters.mkv from any other\n"
    "  --reel       edl: the reel named from the file name, as before, instead of AX\n"
    "  --start-timecode HH:MM:SS:FF\n"
    "               the first frame's timecode (HH:MM:SS;FF: drop-frame), instead of\n"
    "               the video's own or 00:00:00:00\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "  --           the next argument is the video, even when it starts with '-'\n"
    "\n"
    "Each result is written whole or not at all; standard output names each one.\n"
    "Exit status 0 when every format asked for was written, -1 (255 in a shell)\n"
    "otherwise. See shotscene-export(1) and shotscene(1).\n";

struct ExportRequest {
  std::string videoPath;
  std::vector<std::string> formats;  // each once, in the order asked
  bool scenes = false;               // csv, edl, otio and split of the scenes
  bool streamCopy = false;
  bool shotChapters = false;         // a chapter per shot
  bool mux = false;                  // a copy of the video with the chapters
  bool fileReel = false;             // the EDL's reel from the file name
  std::string startTimecode;         // empty: the video's own
};

// The match is exact, so "CSV" is refused.
bool knownFormat(const std::string& name) {
  return std::find(std::begin(kFormats), std::end(kFormats), name) != std::end(kFormats);
}

bool carriesTransitions(const ExportRequest& request) {
  return std::any_of(request.formats.begin(), request.formats.end(), [](const std::string& format) {
    return std::find(std::begin(kTransitionFormats), std::end(kTransitionFormats), format) !=
           std::end(kTransitionFormats);
  });
}

bool projectFormat(const std::string& format) { return format == "fcpxml" || format == "xmeml" || format == "mlt"; }

bool asked(const ExportRequest& request, const std::string& format) {
  return std::find(request.formats.begin(), request.formats.end(), format) != request.formats.end();
}

// The cut lists are the shots' starts, whatever else is asked.
bool cutList(const std::string& format) {
  return format == "qpfile" || format == "keyframes" || format == "scenes-json";
}

const char* const kChapterSuffixes[] = {"_chapters.ffmeta", "_chapters.xml", "_chapters.vtt", "_chapters.txt"};

// What the export reads: the tables each format asks for, each read once.
struct ExportInputs {
  ExportTable table;         // csv, edl, otio, the projects and split: shots, or scenes with --scenes
  ExportTable chapterTable;  // scenes, or shots with --shots
  ExportTable shotTable;     // the cut lists
  ExportVideo video;
  ProjectGrid grid;          // fcpxml, xmeml and mlt: the table on the editors' grid
  ExportMedia media;         // and what they say of the video's streams
  ContainerFacts container;  // with --mux
  std::vector<Chapter> chapters;
};

ExportProblem loadInputs(const ExportRequest& request, ExportInputs& inputs) {
  bool tableFormat = false;
  bool cuts = false;
  for (const std::string& format : request.formats) {
    tableFormat = tableFormat || format == "csv" || format == "edl" || format == "markers" || format == "otio" ||
                  projectFormat(format) || format == "split";
    cuts = cuts || cutList(format);
  }
  if (tableFormat) {
    const ExportProblem problem = loadExportTable(request.videoPath, request.scenes, inputs.table);
    if (!problem.empty()) return problem;
  }
  if (asked(request, "chapters") || request.mux) {
    const ExportProblem problem = loadExportTable(request.videoPath, !request.shotChapters, inputs.chapterTable);
    if (!problem.empty()) return problem;
  }
  if (cuts) {
    const ExportProblem problem = loadExportTable(request.videoPath, false, inputs.shotTable);
    if (!problem.empty()) return problem;
  }
  return {};
}

// The text files of one format, each with its bytes.
std::vector<std::pair<std::string, std::string>> textsFor(const ExportRequest& request, const std::string& format,
                                                          const ExportInputs& inputs) {
  const auto name = [&](const std::string& suffix) { return resultName(request.videoPath, suffix); };
  const std::string tableSuffix = request.scenes ? "_scenes." : "_shots.";
  if (format == "csv") return {{name(tableSuffix + format), exportCsv(inputs.table, inputs.video)}};
  if (format == "edl") return {{name(tableSuffix + format), exportEdl(inputs.table, inputs.video)}};
  if (format == "markers") return {{name("_scenes_markers.edl"), exportSceneMarkers(inputs.table, inputs.video)}};
  if (format == "otio") return {{name(tableSuffix + format), exportOtio(inputs.table, inputs.video)}};
  if (format == "fcpxml") {
    return {{name(tableSuffix + format), exportFcpxml(inputs.table, inputs.video, inputs.grid, inputs.media)}};
  }
  if (format == "xmeml") {
    return {{name(tableSuffix + "xml"), exportXmeml(inputs.table, inputs.video, inputs.grid, inputs.media)}};
  }
  if (format == "mlt") {
    return {{name(tableSuffix + format), exportMlt(inputs.table, inputs.video, inputs.grid, inputs.media)}};
  }
  if (format == "qpfile") return {{name("_shots.qp"), exportQpfile(inputs.shotTable)}};
  if (format == "keyframes") return {{name("_keyframes.txt"), exportKeyframeList(inputs.shotTable)}};
  if (format == "scenes-json") return {{name("_scenes.json"), exportScenesJson(inputs.shotTable, inputs.video)}};
  if (format == "chapters") {
    return {{name(kChapterSuffixes[0]), exportFfmeta(inputs.chapters)},
            {name(kChapterSuffixes[1]), exportMatroskaChapters(inputs.chapters)},
            {name(kChapterSuffixes[2]), exportWebvttChapters(inputs.chapters)},
            {name(kChapterSuffixes[3]), exportSiteChapters(inputs.chapters)}};
  }
  return {};
}

// Returns the exit code, so a caller can report and leave in one statement.
int fail(const ExportProblem& problem) {
  printFailureLine(problem.subject, problem.reason);
  return kExitFailure;
}

int failCommandLine(const std::string& reason) { return refuseCommandLine(kProgram, usage(), reason); }

}  // namespace

int main(int argc, char** argv) {
  keepStandardStreamsTaken();
  // "--" first takes the next word as the video, whatever it looks like.
  const int videoAt = argc > 1 && std::string(argv[1]) == "--" ? 2 : 1;
  for (int a = 1; a < argc; ++a) {
    if (videoAt == 2 && a <= 2) continue;
    const std::string argument = argv[a];
    if (argument == "--help" || argument == "-h") {
      printHelp(usage(), kHelp);
      return kExitSuccess;
    }
    if (argument == "--version") {
      std::cout << kProgram << " " << SHOTSCENE_VERSION << std::endl;
      return kExitSuccess;
    }
  }
  if (argc < videoAt + 1) return failCommandLine("no video named");
  const std::string formatList = std::string(" (") + kFormatList + ")";
  if (argc < videoAt + 2) return failCommandLine("no format named" + formatList);
  ExportRequest request;
  request.videoPath = argv[videoAt];
  for (int a = videoAt + 1; a < argc; ++a) {
    const std::string argument = argv[a];
    if (argument == "--scenes") {
      request.scenes = true;
    } else if (argument == "--copy") {
      request.streamCopy = true;
    } else if (argument == "--shots") {
      request.shotChapters = true;
    } else if (argument == "--mux") {
      request.mux = true;
    } else if (argument == "--reel") {
      request.fileReel = true;
    } else if (argument == "--start-timecode") {
      if (a + 1 >= argc) return failCommandLine("--start-timecode needs a timecode HH:MM:SS:FF");
      request.startTimecode = argv[++a];
    } else if (knownFormat(argument)) {
      if (std::find(request.formats.begin(), request.formats.end(), argument) ==
          request.formats.end()) {
        request.formats.push_back(argument);
      }
    } else {
      return failCommandLine("unknown format or switch \"" + argument + "\"" + formatList);
    }
  }
  if (request.formats.empty() && !request.mux) {
    return failCommandLine("no format named" + formatList);
  }

  // Everything that can be checked is checked before anything is written,
  // the video first: a mistyped name is no missing table.
  const std::string videoProblem = mediaFileProblem(request.videoPath);
  if (!videoProblem.empty()) return fail({request.videoPath, videoProblem});
  ExportInputs inputs;
  const ExportProblem tableProblem = loadInputs(request, inputs);
  if (!tableProblem.empty()) return fail(tableProblem);
  ExportVideo& video = inputs.video;
  video.fileName = std::filesystem::path(request.videoPath).filename().string();
  video.fps = videoFrameRate(request.videoPath);
  if (video.fps == 0) return fail({request.videoPath, videoUnusableReason(request.videoPath)});
  if (!(video.fps > 0) || !std::isfinite(video.fps)) {
    return fail({request.videoPath, "has no usable frame rate"});
  }
  if (asked(request, "markers") && sceneItemsOf(inputs.table).empty()) {
    return fail({resultName(request.videoPath, "_scenes.txt"), "no scene table here (run shotscene first)"});
  }
  // Each frame's own time, for as many frames as the table counts.
  const ExportTable& counted = !inputs.table.items.empty()          ? inputs.table
                               : !inputs.chapterTable.items.empty() ? inputs.chapterTable
                                                                    : inputs.shotTable;
  const VideoClock clock = videoClock(request.videoPath);
  const long long tableFrames = counted.items.empty() ? 0 : counted.items.back().lastFrame;
  video.timing = videoTiming(clock, frameTimestamps(request.videoPath, tableFrames).ticks, video.fps);
  if (!request.startTimecode.empty() && !setStartTimecode(video.timing, request.startTimecode)) {
    return failCommandLine("--start-timecode \"" + request.startTimecode +
                           "\" is no timecode at the video's rate (HH:MM:SS:FF, or HH:MM:SS;FF for drop-frame at "
                           "29.97 or 59.94)");
  }
  video.hasSound = clock.hasSound;
  if (request.fileReel) video.reel = edlReelName(video.fileName);
  if (carriesTransitions(request)) loadExportTransitions(request.videoPath, inputs.table);
  if (std::any_of(request.formats.begin(), request.formats.end(), projectFormat)) {
    inputs.grid = projectGrid(inputs.table, video.timing);
    inputs.media = exportMedia(request.videoPath);
  }
  // The player opens the path itself: one that XML cannot carry byte for byte
  // would name another file, or none.
  if (asked(request, "mlt") && !xmlCarriesExactly(inputs.media.absolutePath)) {
    return fail({request.videoPath,
                 "its path holds a control character or a byte that is not UTF-8, which MLT "
                 "XML cannot hold"});
  }
  inputs.chapters = chapterList(inputs.chapterTable.items, itemLabel(inputs.chapterTable), video);
  const bool split = asked(request, "split");
  const std::string splitFolder = split ? splitFolderName(request.videoPath, inputs.table) : "";
  // Standard output names the results in the order asked, the copy last.
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::string> resultNames;
  for (const std::string& format : request.formats) {
    if (format == "split") resultNames.push_back(splitFolder);
    for (auto& text : textsFor(request, format, inputs)) {
      resultNames.push_back(text.first);
      texts.push_back(std::move(text));
    }
  }
  std::string copyName;
  if (request.mux) {
    inputs.container = containerFacts(request.videoPath);
    if (!inputs.container.opened) return fail({request.videoPath, videoUnusableReason(request.videoPath)});
    copyName = chapterCopyName(request.videoPath, inputs.container);
    resultNames.push_back(copyName);
  }
  for (const auto& text : texts) {
    const ExportProblem problem = checkExportTarget(text.first, ResultKind::file);
    if (!problem.empty()) return fail(problem);
  }
  if (split) {
    const ExportProblem problem = checkExportTarget(splitFolder, ResultKind::folder);
    if (!problem.empty()) return fail(problem);
  }
  if (request.mux) {
    const ExportProblem problem = checkExportTarget(copyName, ResultKind::file);
    if (!problem.empty()) return fail(problem);
  }

  // The files are made first and put in place last, together: an interrupt,
  // a table longer than the video or a failing ffmpeg leaves nothing behind.
  ConsoleSignals signals;
  const bool terminal = isatty(STDERR_FILENO) == 1;
  // Held apart, so that a stop takes the staged files away before the signal ends the export.
  auto staged = std::make_unique<ResultSet>();
  ResultSet& results = *staged;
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
    if (terminal) splitRequest.progress = splitProgressLine(itemLabel(inputs.table), inputs.table.items.size());
    splitRequest.stop = &signals.stop();
    made = makeSplitFiles(splitRequest, inputs.table, video, results);
    if (made.refused) {
      fail(made.problems.front());
      staged.reset();
      // Stopped, the export ends as the signal would have ended it: 130 or 143 in a shell.
      if (signals.stop()) signals.endByTheSignal();
      return kExitFailure;
    }
  }

  for (const auto& text : texts) results.stage(text.first, text.second);
  if (request.mux && !results.failed()) {
    ChapterCopyRequest copy;
    copy.videoPath = request.videoPath;
    copy.container = inputs.container;
    copy.ffmeta = exportFfmeta(inputs.chapters);
    if (terminal) {
      copy.progress =
          copyProgressLine(inputs.chapterTable.items.empty() ? 0 : inputs.chapterTable.items.back().lastFrame);
    }
    copy.stop = &signals.stop();
    stageChapterCopy(results, copy);
  }
  if (signals.stop()) {
    // Named where the stop found the export: the copy when ffmpeg was making it.
    const std::optional<ResultProblem> problem = results.problem();
    fail({problem ? problem->path : resultNames.front(), "stopped by a signal"});
    staged.reset();
    signals.endByTheSignal();
  }
  if (!results.place()) return fail({results.problem()->path, results.problem()->reason});
  // Once the timelines are in place: where their gradual transitions came from, or why none did.
  if (!inputs.table.transitions.note.empty()) std::cerr << kProgram << ": " << inputs.table.transitions.note << std::endl;
  int exitCode = kExitSuccess;
  errno = 0;
  for (const std::string& name : resultNames) std::cout << name << std::endl;
  if (request.mux && inputs.container.dataStreams > 0) {
    for (const std::string& note : dataStreamNotes(inputs.container, containerFacts(copyName))) {
      std::cerr << kProgram << ": " << shownOnTerminal(copyName + ": " + note) << std::endl;
    }
  }
  // The video sites' list is written as asked even where a site would not show it.
  if (asked(request, "chapters")) {
    const std::string problem = siteChaptersProblem(inputs.chapters);
    if (!problem.empty()) {
      std::cerr << kProgram << ": " << resultName(request.videoPath, kChapterSuffixes[3]) << ": " << problem
                << std::endl;
    }
  }
  // A name the caller never got is a failed export, though the files are in place.
  if (!std::cout) exitCode = fail({"standard output", std::strerror(errno != 0 ? errno : EIO)});
  // A shot that could not be cut exactly has no file; the others are in place.
  for (const ExportProblem& leftOut : made.problems) exitCode = fail(leftOut);
  return exitCode;
}
