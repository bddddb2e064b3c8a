#pragma once
// Reading and altering an AVI file's RIFF chunks in memory, to make files
// whose header or frames say something other than a muxer would write.
#include <cstdint>
#include <string>
#include <vector>

struct AviChunk {
  std::string id;          // four characters: "avih", "strh", "00dc", ...
  std::size_t dataOffset;  // first byte of the chunk's data in the file
  std::size_t size;        // bytes of data, without the pad byte
};

// Every chunk that is not a list, depth first in file order, the frames
// inside "movi" included. Stops quietly at a chunk that runs past the end.
std::vector<AviChunk> aviChunks(const std::string& bytes);

// Writes `frames` into every frame-count field the header has: the main
// header's total, the length of each video stream header, the extended
// header's total when there is one. Returns how many fields were written.
int claimFrameCount(std::string& bytes, std::uint32_t frames);

// Overwrites the whole data of the listed video frames (0-based, in file
// order) with zero bytes, so their pictures no longer decode.
void blankVideoFrames(std::string& bytes, const std::vector<int>& frames);
