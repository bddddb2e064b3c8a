/*
 * Walks the RIFF chunks of an AVI file held in a string and patches frame counts or picture data
 * in place. Both patching functions rely on one recursive walk that yields offsets into the
 * string. They overwrite bytes without changing any length, so the offsets stay valid while they
 * write.
 */
#include "support/avi_chunks.h"

#include <algorithm>
#include <cctype>

namespace {

std::uint32_t readLe32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Goes from the highest byte down. Without the unsigned cast a byte above 127 could be
  // sign-extended and set all the upper bits.
  for (int b = 3; b >= 0; --b) value = (value << 8) | static_cast<unsigned char>(bytes[at + b]);
  return value;
}

void writeLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<char>((value >> (8 * b)) & 0xFF);
}

void collect(const std::string& bytes, std::size_t begin, std::size_t end, std::vector<AviChunk>& chunks) {
  std::size_t at = begin;
  while (at + 8 <= end) {
    const std::string id = bytes.substr(at, 4);
    const std::size_t size = readLe32(bytes, at + 4);
    // Ends this level only: the caller carries on behind the enclosing list.
    if (at + 8 + size > end) return;
    if (id == "RIFF" || id == "LIST") {
      collect(bytes, at + 12, at + 8 + size, chunks);  // after the list's own type
    } else {
      chunks.push_back({id, at + 8, size});
    }
    // Chunks are padded to an even length and the pad byte is not part of the size: a size of 5
    // moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
}

// A video frame's chunk: two stream digits, then "dc" (compressed) or "db".
bool isVideoFrame(const std::string& id) {
  return id.size() == 4 && std::isdigit(static_cast<unsigned char>(id[0])) &&
         std::isdigit(static_cast<unsigned char>(id[1])) && (id.compare(2, 2, "dc") == 0 || id.compare(2, 2, "db") == 0);
}

// Field offsets inside the chunk data.
constexpr std::size_t kMainHeaderTotalFrames = 16;
constexpr std::size_t kStreamHeaderLength = 32;
constexpr std::size_t kExtendedHeaderTotalFrames = 0;

}  // namespace

std::vector<AviChunk> aviChunks(const std::string& bytes) {
  std::vector<AviChunk> chunks;
  collect(bytes, 0, bytes.size(), chunks);
  return chunks;
}

int claimFrameCount(std::string& bytes, std::uint32_t frames) {
  int fields = 0;
  for (const AviChunk& chunk : aviChunks(bytes)) {
    // The extra 4 makes sure the whole field lies inside the chunk.
    if (chunk.id == "avih" && chunk.size >= kMainHeaderTotalFrames + 4) {
      writeLe32(bytes, chunk.dataOffset + kMainHeaderTotalFrames, frames);
      ++fields;
    } else if (chunk.id == "strh" && chunk.size >= kStreamHeaderLength + 4 &&
               bytes.compare(chunk.dataOffset, 4, "vids") == 0) {
      writeLe32(bytes, chunk.dataOffset + kStreamHeaderLength, frames);
      ++fields;
    } else if (chunk.id == "dmlh" && chunk.size >= 4) {
      writeLe32(bytes, chunk.dataOffset + kExtendedHeaderTotalFrames, frames);
      ++fields;
    }
  }
  return fields;
}

void blankVideoFrames(std::string& bytes, const std::vector<int>& frames) {
  int frame = 0;
  for (const AviChunk& chunk : aviChunks(bytes)) {
    if (!isVideoFrame(chunk.id)) continue;
    // The index counts frames across all video streams together; a listed number past the last
    // frame matches nothing.
    if (std::find(frames.begin(), frames.end(), frame) != frames.end()) {
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(chunk.dataOffset), chunk.size, '\0');
    }
    ++frame;
  }
}
