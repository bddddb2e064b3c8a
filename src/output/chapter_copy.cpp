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

namespace shotscene_internal {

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
  if (request.progress) {
    arguments.insert(arguments.end(), {"-progress", "pipe:1", "-stats_period", "0.2", "-nostats"});
  }
  arguments.insert(arguments.end(),
                   {"-f", chapterCopyExtension(request.container) == "mp4" ? "mp4" : "matroska", kFfmpegOutput});
  return arguments;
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
  const std::string output = set.stageForProgram(name);
  if (output.empty()) return false;
  const std::string work = fs::path(output).parent_path().string();
  const std::string ffmeta = work + "/chapters.ffmeta";
  if (!writeScratch(ffmeta, request.ffmeta)) return set.fail(name, "cannot write the chapters for ffmpeg");
  FfmpegFiles files;
  const std::string opened = openCopyFiles(request.videoPath, output, work + "/ffmpeg.log", files);
  if (!opened.empty()) {
    closeCopyFiles(files);
    if (files.log >= 0) close(files.log);
    return set.fail(name, opened);
  }
  FfmpegChild child;
  const std::string started =
      startFfmpeg(copyArguments(request, ffmeta), false, static_cast<bool>(request.progress), files, child);
  closeCopyFiles(files);
  if (!started.empty()) return set.fail(name, started);
  if (request.progress) {
    request.progress(0, false);
    followFfmpegProgress(child, [&](long long frames) { request.progress(frames, false); });
    request.progress(0, true);
  }
  const std::string ended = finishFfmpeg(child);
  if (request.stop != nullptr && request.stop->load()) return set.fail(name, "stopped by a signal");
  if (!ended.empty()) return set.fail(name, ended);
  std::error_code error;
  if (!fs::is_regular_file(output, error) || fs::file_size(output, error) == 0) {
    return set.fail(name, "ffmpeg wrote no file");
  }
  return true;
}

std::vector<std::string> dataStreamNotes(const ContainerFacts& video, const ContainerFacts& copy) {
  std::vector<std::string> notes;
  const int timecodes = video.timecodeTracks;
  if (timecodes > 0) {
    std::string note = timecodes == 1 ? "the video's timecode track is not copied"
                                      : "the video's " + std::to_string(timecodes) + " timecode tracks are not copied";
    const std::string timecode = copy.pictureTimecode.empty() ? "" : ", " + copy.pictureTimecode;
    if (copy.timecodeTracks > 0) {
      note += (copy.timecodeTracks == 1 ? "; ffmpeg writes a new one" : "; ffmpeg writes new ones") +
              std::string(" from the picture stream's timecode") + timecode;
    } else if (!timecode.empty()) {
      note += "; its timecode" + timecode + ", stays a tag of the picture stream";
    }
    notes.push_back(note);
  }
  const int others = video.dataStreams - timecodes;
  if (others > 0) {
    notes.push_back(std::to_string(others) + (timecodes > 0 ? " other" : "") +
                    (others == 1 ? " data stream of the video is" : " data streams of the video are") +
                    " not copied (a chapter or sensor track)");
  }
  return notes;
}

}  // namespace shotscene_internal
