#include "video/media_open.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include <opencv2/core/utils/logger.hpp>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace shotscene_internal {

namespace fs = std::filesystem;

namespace {

// Demuxers that read further files or the network on the file's say-so:
// file lists, streaming manifests, compositions of other files, session
// descriptions and network sources.
constexpr const char* kRefusedDemuxers[] = {"concat", "hls", "dash", "imf", "sdp", "rtp", "rtsp", "sap"};

constexpr const char* kRefusedContainer = "refused: playlist or other non-media container";


// Whether any name of a demuxer's comma-separated list ("mov,mp4,...") is a refused one.
bool nameRefused(const char* names) {
  const std::string list = names;
  std::size_t from = 0;
  while (from <= list.size()) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    const std::string name = list.substr(from, comma - from);
    for (const char* refused : kRefusedDemuxers) {
      if (name == refused) return true;
    }
    from = comma + 1;
  }
  return false;
}

// Capture devices read no file at all.
bool isDevice(const AVInputFormat& format) {
  if (format.priv_class == nullptr) return false;
  const AVClassCategory category = format.priv_class->category;
  return category >= AV_CLASS_CATEGORY_DEVICE_VIDEO_OUTPUT && category <= AV_CLASS_CATEGORY_DEVICE_INPUT;
}

bool demuxerRefused(const AVInputFormat& format) { return isDevice(format) || nameRefused(format.name); }

// Every demuxer of this FFmpeg but the refused ones, as FFmpeg's
// format_whitelist reads them: the container is probed as always, then
// refused unless it is one of these.
std::string acceptedDemuxers() {
  std::string names;
  void* iterator = nullptr;
  while (const AVInputFormat* format = av_demuxer_iterate(&iterator)) {
    if (demuxerRefused(*format)) continue;
    if (!names.empty()) names += ',';
    names += format->name;
  }
  return names;
}

// What every open hands to FFmpeg: local files only, accepted demuxers only,
// and an image file read as itself, never as the pattern of a numbered series.
struct OpenRules {
  std::string protocols = "file";
  std::string demuxers = acceptedDemuxers();
  std::string imagePattern = "none";
};

const OpenRules& openRules() {
  static const OpenRules rules;
  return rules;
}

AVDictionary* containerOptions() {
  const OpenRules& rules = openRules();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", rules.protocols.c_str(), 0);
  av_dict_set(&options, "format_whitelist", rules.demuxers.c_str(), 0);
  av_dict_set(&options, "pattern_type", rules.imagePattern.c_str(), 0);
  return options;
}

// The same rules in the form OpenCV's FFmpeg backend reads from its
// environment at every open ("key;value|key;value").
std::string readerOptions() {
  const OpenRules& rules = openRules();
  return "protocol_whitelist;" + rules.protocols + "|format_whitelist;" + rules.demuxers +
         "|pattern_type;" + rules.imagePattern;
}

void silentLog(void*, int, const char*, va_list) {}

constexpr const char* kReaderOptionsVariable = "OPENCV_FFMPEG_CAPTURE_OPTIONS";

// Held around every reader open: no open of ours reads the environment while
// another of ours puts the rules back into it.
std::mutex& readerOpenLock() {
  static std::mutex lock;
  return lock;
}

// The reader reads its options from the environment at each open. A program
// that embeds the analysis may set them for a use of its own after the first
// open; every open puts the rules back first.
void keepReaderOptions() {
  static const std::string rules = readerOptions();
  const char* now = std::getenv(kReaderOptionsVariable);
  if (now == nullptr || rules != now) setenv(kReaderOptionsVariable, rules.c_str(), 1);
}

// Once per process, before the first open: every later open, on any thread,
// finds the libraries ready.
void prepareMediaLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_callback(silentLog);
    av_max_alloc(kLargestMediaBuffer);
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  });
}

// The name FFmpeg is handed: "file:" in front, so that a name that reads
// like an address ("concat:clip.mp4", "file:y.mp4", "10:30 meeting.mp4") is
// the local file of that very name.
std::string localFileName(const std::string& path) { return "file:" + path; }

std::string errorText(int error) {
  // FFmpeg's words for a file cut inside its header say only where reading stopped.
  if (error == AVERROR_EOF) return "the file ends too early";
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// Whether the demuxer FFmpeg chooses for the file is a refused one, probed as
// an open probes: first by the name alone, among the demuxers that open
// their sources themselves, then by the file's first bytes.
bool demuxerRefusedFor(const std::string& path) {
  const std::string name = localFileName(path);
  AVProbeData byName{};
  byName.filename = name.c_str();
  int score = AVPROBE_SCORE_RETRY;
  if (const AVInputFormat* format = av_probe_input_format2(&byName, 0, &score)) return demuxerRefused(*format);
  AVDictionary* options = containerOptions();
  AVIOContext* io = nullptr;
  const int opened = avio_open2(&io, name.c_str(), AVIO_FLAG_READ, nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return false;
  const AVInputFormat* format = nullptr;
  const bool probed = av_probe_input_buffer2(io, &format, name.c_str(), nullptr, 0, 0) >= 0;
  avio_closep(&io);
  return probed && format != nullptr && demuxerRefused(*format);
}

}  // namespace

void prepareMediaOpening() {
  prepareMediaLibraries();
  static std::once_flag once;
  std::call_once(once, [] {
    const std::lock_guard<std::mutex> guard(readerOpenLock());
    keepReaderOptions();
  });
}

std::string mediaFileProblem(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) return error.message();
  if (!fs::is_regular_file(status)) return "not a regular file";
  return "";
}

AVFormatContext* openMediaContainer(const std::string& path, std::string* problem) {
  std::string why = mediaFileProblem(path);
  if (why.empty()) {
    prepareMediaLibraries();
    AVDictionary* options = containerOptions();
    AVFormatContext* format = nullptr;
    const int opened = avformat_open_input(&format, localFileName(path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened >= 0) return format;
    why = demuxerRefusedFor(path) ? kRefusedContainer : errorText(opened);
  }
  if (problem) *problem = why;
  return nullptr;
}

bool openMediaReader(const std::string& path, MediaReader& reader) {
  reader.release();
  if (!mediaFileProblem(path).empty()) return false;
  prepareMediaLibraries();
  bool opened = false;
  {
    const std::lock_guard<std::mutex> guard(readerOpenLock());
    keepReaderOptions();
    try {
      opened = reader.open(localFileName(path));
    } catch (const cv::Exception&) {
      opened = false;
    }
  }
  // The backend sets up FFmpeg's log on its own first open; it stays silent.
  static std::once_flag afterFirstReader;
  std::call_once(afterFirstReader, [] { av_log_set_callback(silentLog); });
  return opened;
}

std::string mediaOpenProblem(const std::string& path) {
  std::string why;
  AVFormatContext* format = openMediaContainer(path, &why);
  if (format == nullptr) return why;
  const int found = avformat_find_stream_info(format, nullptr);
  if (found < 0) {
    why = errorText(found);
  } else {
    why = "no video stream";
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        why = "its video stream cannot be decoded";
        break;
      }
    }
  }
  avformat_close_input(&format);
  return why;
}

}  // namespace shotscene_internal
