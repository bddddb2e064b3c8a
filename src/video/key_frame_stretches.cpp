#include "video/key_frame_stretches.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "video/direct_decode.h"
#include "video/proven_formats.h"

namespace shotscene_internal {

struct StretchReader {
  std::unique_ptr<DirectDecode> decode;
  FrameIndexPtr index;
  ConversionShape shape;
};

void StretchReaderDeleter::operator()(StretchReader* reader) const { delete reader; }

namespace {

// Demuxers whose seek goes by an index of the file's packets, each tested to
// land on the very key packet the forward decode read.
constexpr const char* kIndexedContainers[] = {"mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "avi"};

// Packets read past the landing point before the key packet must have come.
constexpr int kPacketsBeforeKey = 4096;
// Key packets a stretch may pass before its last frame has come: the frames
// a key frame gives lie before the second key frame after it.
constexpr int kKeysPassed = 2;

bool indexedContainer(const AVFormatContext& format) {
  for (const char* name : kIndexedContainers) {
    if (std::strcmp(format.iformat->name, name) == 0) return true;
  }
  return false;
}

bool isKeyPacket(const AVPacket& packet, const KeyPacket& key) {
  return packet.pts == key.pts && packet.dts == key.dts && packet.pos == key.filePosition && packet.size == key.size;
}

// The time the decode gives the packet's frame, as FFmpeg's best effort takes it.
int64_t packetTime(const AVPacket& packet) { return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts; }

struct Wanted {
  int position;
  uint64_t fingerprint;
  bool given = false;
};

}  // namespace

StretchReaderPtr openStretchReader(const VideoOpening& opening, FrameIndexPtr index, int codecThreads) {
  if (!opening.direct || index == nullptr || !index->usable()) return nullptr;
  const std::optional<ConversionShape> shape = index->shape();
  if (!shape) return nullptr;
  std::unique_ptr<DirectDecode> decode = openDirectDecode(opening.path, std::max(1, codecThreads));
  if (decode == nullptr || !indexedContainer(*decode->format)) return nullptr;
  StretchReaderPtr reader(new StretchReader);
  reader->decode = std::move(decode);
  reader->index = std::move(index);
  reader->shape = *shape;
  return reader;
}

StretchOutcome readStretch(StretchReader& reader, const KeyFrame& key, const std::vector<int>& positions,
                           const std::function<void(int position, DecodedPicture picture)>& got,
                           const std::function<bool()>& stop) {
  DirectDecode& d = *reader.decode;
  std::map<int64_t, Wanted> wanted;  // by timestamp
  for (int position : positions) {
    const std::optional<SlotRecord> slot = reader.index->slot(position);
    if (!slot || !slot->readable || position < key.position) return StretchOutcome::mismatch;
    wanted.emplace(slot->tick, Wanted{position, slot->fingerprint});
  }
  avcodec_flush_buffers(d.codec);
  // Aimed at the key packet's decoding time, a seek lands on it or on an
  // earlier key packet (the packets up to it are then read past).
  const int64_t aim = key.packet.dts != AV_NOPTS_VALUE ? key.packet.dts : key.packet.pts;
  if (av_seek_frame(d.format, d.stream, aim, AVSEEK_FLAG_BACKWARD) < 0) return StretchOutcome::mismatch;

  std::size_t sent = 0;    // wanted frames' packets sent
  std::size_t given = 0;
  bool mismatch = false;
  // Every frame the decoder gives: a wanted one must be the forward decode's own.
  const auto takeFrames = [&] {
    while (avcodec_receive_frame(d.codec, d.frame.get()) >= 0) {
      auto found = wanted.find(d.frame->best_effort_timestamp);
      if (found == wanted.end() || found->second.given) {
        av_frame_unref(d.frame.get());
        continue;
      }
      const ConversionShape shape = shapeNow(d);
      if (!sameShape(shape, reader.shape) || !shapeProven(reader.shape, *d.frame, d.codec->codec_id) ||
          pictureFingerprint(*d.frame) != found->second.fingerprint) {
        mismatch = true;
        av_frame_unref(d.frame.get());
        return;
      }
      auto data = std::make_shared<PictureData>();
      data->frame.reset(av_frame_alloc());
      if (data->frame == nullptr) {
        mismatch = true;
        return;
      }
      av_frame_move_ref(data->frame.get(), d.frame.get());
      data->shape = reader.shape;
      found->second.given = true;
      ++given;
      got(found->second.position, DecodedPicture{std::move(data)});
    }
  };

  bool atKey = false;
  int skipped = 0;
  int keysPassed = 0;
  while (!mismatch && sent < wanted.size()) {
    if (stop && stop()) return StretchOutcome::stopped;
    av_packet_unref(d.packet);
    const int status = av_read_frame(d.format, d.packet);
    if (status == AVERROR(EAGAIN)) continue;
    if (status < 0) break;  // the end: what the decoder holds comes out below
    if (d.packet->stream_index != d.stream) continue;
    if (!atKey) {
      if (isKeyPacket(*d.packet, key.packet)) {
        atKey = true;
      } else {
        // Landed before the key packet: read up to it; past it, the seek cannot serve.
        const bool past = d.packet->dts != AV_NOPTS_VALUE && key.packet.dts != AV_NOPTS_VALUE &&
                          d.packet->dts > key.packet.dts;
        if (past || ++skipped > kPacketsBeforeKey) return StretchOutcome::mismatch;
        continue;
      }
    } else if ((d.packet->flags & AV_PKT_FLAG_KEY) != 0 && ++keysPassed > kKeysPassed) {
      return StretchOutcome::mismatch;
    }
    const bool isWanted = wanted.count(packetTime(*d.packet)) != 0;
    // A frame nothing refers to is skipped unless it is wanted itself.
    d.codec->skip_frame = isWanted ? AVDISCARD_DEFAULT : AVDISCARD_NONREF;
    // A packet that does not decode gives no frame, as in the forward decode;
    // whether the wanted frames still come is checked as they do.
    avcodec_send_packet(d.codec, d.packet);
    if (isWanted) ++sent;
    takeFrames();
  }
  av_packet_unref(d.packet);
  if (mismatch) return StretchOutcome::mismatch;
  // Every wanted packet is in: the decoder gives up what it still holds.
  d.codec->skip_frame = AVDISCARD_DEFAULT;
  avcodec_send_packet(d.codec, nullptr);
  takeFrames();
  if (mismatch || given < wanted.size()) return StretchOutcome::mismatch;
  return StretchOutcome::read;
}

}  // namespace shotscene_internal
