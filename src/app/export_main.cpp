// shotscene-export: the shots (or scenes) that shotscene found, in the forms
// editors and pipelines read, written next to the video from its result tables.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "output/export_csv.h"
#include "output/export_edl.h"
#include "output/export_otio.h"
#include "output/export_table.h"
#include "output/replace_file.h"
#include "output/result_names.h"
#include "output/shot_split.h"
#include "video/video_probe.h"
#include "video/video_rate.h"

namespace {

constexpr int kExitFailure = -1;
const char* const kFormats[] = {"csv", "edl", "otio", "split"};

void printUsage(const char* invocationName) {
  std::cerr << " Example of execution:\n"
            << invocationName << " [VideoFile] [csv|edl|otio|split]... (--scenes) (--copy)\n"
            << std::endl;
}

int fail(const std::string& message) {
  std::cerr << "shotscene-export: " << message << std::endl;
  return kExitFailure;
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

std::string textFor(const std::string& format, const ExportTable& table, const ExportVideo& video) {
  if (format == "csv") return exportCsv(table, video);
  if (format == "edl") return exportEdl(table, video);
  return exportOtio(table, video);
}

}  // namespace

int main(int argc, char** argv) {
  const char* invocationName = argc > 0 ? argv[0] : "shotscene-export";
  if (argc < 3) {
    printUsage(invocationName);
    return kExitFailure;
  }
  ExportRequest request;
  request.videoPath = argv[1];
  for (int a = 2; a < argc; ++a) {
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
      printUsage(invocationName);
      return fail("unknown format or switch \"" + argument + "\" (formats: csv, edl, otio, split)");
    }
  }
  if (request.formats.empty()) {
    printUsage(invocationName);
    return fail("no format named (formats: csv, edl, otio, split)");
  }

  // Everything is checked before anything is written.
  ExportTable table;
  const std::string problem = loadExportTable(request.videoPath, request.scenes, table);
  if (!problem.empty()) return fail(problem);
  ExportVideo video;
  video.fileName = std::filesystem::path(request.videoPath).filename().string();
  video.fps = videoFrameRate(request.videoPath);
  if (video.fps == 0) {
    return fail("cannot open video " + request.videoPath + ": " + videoUnusableReason(request.videoPath));
  }
  if (!(video.fps > 0) || !std::isfinite(video.fps)) {
    return fail("video " + request.videoPath + " has no usable frame rate");
  }

  const std::string kind = request.scenes ? "_scenes." : "_shots.";
  for (const std::string& format : request.formats) {
    if (format == "split") {
      if (request.streamCopy) {
        std::cerr << "shotscene-export: --copy cuts at key frames only: a file may start before "
                     "its first frame and run past its last"
                  << std::endl;
      }
      SplitRequest split;
      split.videoPath = request.videoPath;
      split.streamCopy = request.streamCopy;
      split.showProgress = isatty(STDERR_FILENO) == 1;
      const std::string failed = splitVideo(split, table, video);
      if (!failed.empty()) return fail(failed);
      std::cout << splitFolderName(request.videoPath, table) << std::endl;
      continue;
    }
    const std::string path = resultName(request.videoPath, kind + format);
    const std::string failed = replaceFile(path, textFor(format, table, video));
    if (!failed.empty()) return fail(failed);
    std::cout << path << std::endl;
  }
  return 0;
}
