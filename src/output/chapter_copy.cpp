#include "output/chapter_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "output/result_names.h"
#include "output/shot_split_ffmpeg.h"

namespace fs = std::filesystem;

namespace {

// The brands of ISO media files that are not MP4: QuickTime's own and 3GPP's,
// whose codecs an MP4 may not hold.
bool mp4Brand(const std::string& brand) { return brand != "qt  " && brand.rfind("3g", 0) != 0; }

std::vector<std::string> copyArguments(const ChapterCopyRequest& request, const std::string& ffmeta) {
  // The video is read by the demuxer the analysis read it with, from this
  // file alone: no playlist or reference in it can make ffmpeg read another.
  // AVI and MPEG program streams leave some packets without a presentation
  // time, which the new container needs: they are filled in, the packets
  // stay as they are.
  std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                        "-protocol_whitelist", "file", "-fflags", "+genpts",
                                        "-f", request.container.demuxer};
  if (request.container.demuxer == "image2") arguments.insert(arguments.end(), {"-pattern_type", "none"});
  arguments.insert(arguments.end(),
                   {"-i", kFfmpegSource, "-protocol_whitelist", "file", "-f", "ffmetadata",
                    "-i", "file:" + ffmeta, "-map", "0", "-map", "-0:d", "-ignore_unknown", "-map_metadata",
                    "0", "-map_chapters", "1", "-c", "copy"});
  if (request.showProgress) {
    arguments.insert(arguments.end(), {"-progress", "pipe:1", "-stats_period", "0.2", "-nostats"});
  }
  arguments.insert(arguments.end(),
                   {"-f", chapterCopyExtension(request.container) == "mp4" ? "mp4" : "matroska", kFfmpegOutput});
  return arguments;
}

void showProgress(const ChapterCopyRequest& request, long long framesDone) {
  std::fprintf(stderr, "\rCopying the video with its chapters: %lld/%lld frames", framesDone, request.frames);
  std::fflush(stderr);
}

bool writeScratch(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// The files ffmpeg is handed open: the copy and its log, new in the set's
// folder for it, and the video, opened once, so that no name is read twice.
std::string openCopyFiles(const std::string& videoPath, const std::string& output, const std::string& log,
                          FfmpegFiles& files) {
  files.source = open(videoPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (files.source < 0) return std::strerror(errno);
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  files.output = open(output.c_str(), flags, 0666);
  if (files.output < 0) return std::strerror(errno);
  // Read back for the last line ffmpeg wrote when it fails.
  files.log = open(log.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (files.log < 0) return std::strerror(errno);
  return "";
}

void closeCopyFiles(const FfmpegFiles& files) {
  if (files.source >= 0) close(files.source);
  if (files.output >= 0) close(files.output);
}

}  // namespace

std::string chapterCopyExtension(const ContainerFacts& container) {
  return container.demuxer == "mov" && mp4Brand(container.brand) ? "mp4" : "mkv";
}

std::string chapterCopyName(const std::string& videoPath, const ContainerFacts& container) {
  return resultName(videoPath, "_chapters." + chapterCopyExtension(container));
}

bool stageChapterCopy(ResultSet& set, const ChapterCopyRequest& request) {
  const std::string name = chapterCopyName(request.videoPath, request.container);
  const std::string output = stageForProgram(set, name);
  if (output.empty()) return false;
  const std::string work = fs::path(output).parent_path().string();
  const std::string ffmeta = work + "/chapters.ffmeta";
  if (!writeScratch(ffmeta, request.ffmeta)) return failResult(set, name, "cannot write the chapters for ffmpeg");
  FfmpegFiles files;
  const std::string opened = openCopyFiles(request.videoPath, output, work + "/ffmpeg.log", files);
  if (!opened.empty()) {
    closeCopyFiles(files);
    if (files.log >= 0) close(files.log);
    return failResult(set, name, opened);
  }
  FfmpegChild child;
  const std::string started = startFfmpeg(copyArguments(request, ffmeta), false, request.showProgress, files, child);
  closeCopyFiles(files);
  if (!started.empty()) return failResult(set, name, started);
  if (request.showProgress) {
    showProgress(request, 0);
    followFfmpegProgress(child, [&](long long frames) { showProgress(request, frames); });
    std::fprintf(stderr, "\n");
  }
  const std::string ended = finishFfmpeg(child);
  if (request.stop != nullptr && request.stop->load()) return failResult(set, name, "stopped by a signal");
  if (!ended.empty()) return failResult(set, name, ended);
  std::error_code error;
  if (!fs::is_regular_file(output, error) || fs::file_size(output, error) == 0) {
    return failResult(set, name, "ffmpeg wrote no file");
  }
  return true;
}
