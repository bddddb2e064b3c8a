/*
 * Reads when frames are shown and what the stream says of its clock, from the container's packets
 * and headers where these suffice. Each public call opens the container from its path and closes
 * it before returning, so calls share no state and may come in any order. Reading packets consumes
 * the container, so the decode that frameTimestamps falls back on opens the video afresh. Failure
 * is told by an empty list or a clock left at its defaults, not by an exception of this code's
 * own.
 */
#include "video/frame_times.h"

#include <algorithm>
#include <memory>

#include "video/direct_decode.h"
#include "video/media_open.h"
#include "video/thread_budget.h"
#include "video/unreadable_slots.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace shotscene_internal {

std::vector<double> framePresentationSeconds(const std::string& videoPath) {
  std::vector<double> seconds;
  AVFormatContext* format = openMediaContainer(videoPath);
  if (format == nullptr) return seconds;
  int stream = -1;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        stream = static_cast<int>(i);
        break;
      }
    }
  }
  // Without a video stream the packet stays null, so timed starts false and the result is empty.
  AVPacket* packet = stream >= 0 ? av_packet_alloc() : nullptr;
  bool timed = packet != nullptr;
  if (packet != nullptr) {
    const AVRational base = format->streams[stream]->time_base;
    // The seek counts from the file's start, the earliest time of any stream.
    const double fileStart =
        format->start_time == AV_NOPTS_VALUE ? 0.0 : format->start_time / double(AV_TIME_BASE);
    while (av_read_frame(format, packet) >= 0) {
      // Packets the container marks for discarding (edit lists) give no frame.
      if (packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
        // The decode time stands in for a missing presentation time. With neither, the value
        // pushed next means nothing, but timed is now false and the whole list is dropped.
        const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (time == AV_NOPTS_VALUE) timed = false;
        // With a time base of 1/90000, time 135000 is 1.5 s; in a file starting at 1.4 s the frame
        // is at 0.1 s.
        seconds.push_back(time * av_q2d(base) - fileStart);
      }
      av_packet_unref(packet);
    }
    av_packet_free(&packet);
  }
  avformat_close_input(&format);
  if (!timed) seconds.clear();
  // Packets come in decoding order, which differs from the order shown when frames refer to later
  // ones.
  std::sort(seconds.begin(), seconds.end());
  return seconds;
}

namespace {

int firstVideoStream(const AVFormatContext& format) {
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    if (format.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return static_cast<int>(i);
  }
  return -1;
}

std::string timecodeTag(const AVDictionary* metadata) {
  const AVDictionaryEntry* entry = av_dict_get(metadata, "timecode", nullptr, 0);
  return entry != nullptr && entry->value != nullptr ? entry->value : "";
}

// Packet times when they tell the decode's: empty otherwise.
std::vector<int64_t> trustedPacketTimes(AVFormatContext& format, int stream, long long expectedFrames) {
  std::vector<int64_t> times;
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) return times;
  bool trusted = true;
  while (av_read_frame(&format, packet) >= 0) {
    // Packets the container marks for discarding (edit lists) give no frame.
    if (packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
      // A decode time is no substitute here, unlike in framePresentationSeconds: one packet
      // without a presentation time discards the whole list.
      if (packet->pts == AV_NOPTS_VALUE) trusted = false;
      times.push_back(packet->pts);
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  std::sort(times.begin(), times.end());
  // Equal times are neighbours only after the sort: 0, 512, 512 is refused.
  if (std::adjacent_find(times.begin(), times.end()) != times.end()) trusted = false;
  // With 250 frames expected, 249 packets are refused; 0 skips the check.
  if (expectedFrames > 0 && static_cast<long long>(times.size()) != expectedFrames) trusted = false;
  if (!trusted) times.clear();
  return times;
}

// The decode's own times, slot by slot as the analysis reads them.
std::vector<int64_t> decodedTimes(const std::string& videoPath, const std::function<bool()>& stop) {
  std::vector<int64_t> times;
  std::unique_ptr<DirectDecode> decode = openDirectDecode(videoPath, runThreadBudget().decoderThreads, true, true);
  if (decode == nullptr) return times;
  // The pictures are never looked at: the loop filter only changes their
  // pixels, and a decoder that can decode them smaller (MPEG-1, 2 and 4)
  // does so, giving the same frames at the same times.
  decode->codec->skip_loop_filter = AVDISCARD_ALL;
  UnreadableSlots slots;
  const ReadNext read = [&](DecodedPicture& picture) {
    const ReadOutcome outcome = readDirect(*decode);
    if (outcome == ReadOutcome::picture) {
      auto data = std::make_shared<PictureData>();
      data->frame.reset(av_frame_alloc());
      if (data->frame == nullptr) return ReadOutcome::ended;
      // Moves the reference out without copying pixels and leaves the decoder's frame blank for
      // the next read, so the picture owns its data independently of it.
      av_frame_move_ref(data->frame.get(), decode->frame.get());
      picture.data = std::move(data);
    }
    return outcome;
  };
  for (DecodedPicture picture; !(stop && stop());) {
    const PictureResult result = nextSlot(slots, read, picture);
    if (result == PictureResult::end) break;
    // An unreadable slot still takes an entry, so an index into times stays the slot's position.
    times.push_back(result == PictureResult::picture ? picture.data->frame->best_effort_timestamp : kNoFrameTime);
  }
  // A video's last slots that no picture follows are no frames.
  return times;
}

}  // namespace

VideoClock videoClock(const std::string& videoPath) {
  VideoClock clock;
  AVFormatContext* format = openMediaContainer(videoPath);
  if (format == nullptr) return clock;
  const int stream = avformat_find_stream_info(format, nullptr) >= 0 ? firstVideoStream(*format) : -1;
  if (stream >= 0) {
    const AVStream& video = *format->streams[stream];
    clock.timeBaseNumerator = video.time_base.num;
    clock.timeBaseDenominator = video.time_base.den;
    // A rate is copied only when both parts are positive; otherwise 0/1 stays and tells that none
    // is given.
    if (video.r_frame_rate.num > 0 && video.r_frame_rate.den > 0) {
      clock.rateNumerator = video.r_frame_rate.num;
      clock.rateDenominator = video.r_frame_rate.den;
    }
    clock.timecode = timecodeTag(video.metadata);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
      const AVStream& other = *format->streams[i];
      // The video stream's own timecode goes first, then the first data stream that has one; the
      // file's is asked last.
      if (clock.timecode.empty() && other.codecpar->codec_type == AVMEDIA_TYPE_DATA) {
        clock.timecode = timecodeTag(other.metadata);
      }
      if (other.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) clock.hasSound = true;
    }
    if (clock.timecode.empty()) clock.timecode = timecodeTag(format->metadata);
  }
  avformat_close_input(&format);
  return clock;
}

FrameTimestamps frameTimestamps(const std::string& videoPath, long long expectedFrames,
                                const std::function<bool()>& stop) {
  FrameTimestamps found;
  AVFormatContext* format = openMediaContainer(videoPath);
  if (format == nullptr) return found;
  const int stream = avformat_find_stream_info(format, nullptr) >= 0 ? firstVideoStream(*format) : -1;
  if (stream >= 0) found.ticks = trustedPacketTimes(*format, stream, expectedFrames);
  avformat_close_input(&format);
  // Empty ticks with a video stream mean the packet times were refused or there were no packets,
  // so the decode is asked.
  if (stream < 0 || !found.ticks.empty()) return found;
  found.ticks = decodedTimes(videoPath, stop);
  // Tells the route taken, even when stop cut the decode short or it gave no times.
  found.decoded = true;
  return found;
}

}  // namespace shotscene_internal
