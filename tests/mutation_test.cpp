// ctest label slow
// ctest timeout 120
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "support/test_support.h"

namespace {

// Damaged copies of one small valid video, made from a fixed seed: byte
// ranges flipped or overwritten. Every run must end by itself with 0 or -1
// (255): no signal, no hang. SHOTSCENE_MUTATIONS sets the number of copies.
int mutationCount() {
  // An unset variable gives 24 copies. Text that is not a number reads as 0 and is raised to 1, so
  // at least one copy is run.
  const char* text = std::getenv("SHOTSCENE_MUTATIONS");
  return text != nullptr ? std::max(1, std::atoi(text)) : 24;
}

// The generator is shared by reference, so a copy depends on the ones made before it. The original
// must not be empty, because size() - 1 would wrap around.
std::string damaged(const std::string& original, std::mt19937& random) {
  std::string bytes = original;
  std::uniform_int_distribution<std::size_t> where(0, bytes.size() - 1);
  std::uniform_int_distribution<int> ranges(1, 4);
  std::uniform_int_distribution<std::size_t> length(1, 512);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int r = ranges(random); r > 0; --r) {
    const std::size_t start = where(random);
    // The range is cut at the end of the file: start 900 with length 300 in 1000 bytes damages
    // bytes 900 to 999.
    const std::size_t end = std::min(bytes.size(), start + length(random));
    const bool flip = random() % 2 == 0;
    for (std::size_t b = start; b < end; ++b) {
      // Inverting changes every byte of the range, while a random byte may happen to equal the old
      // one.
      bytes[b] = flip ? static_cast<char>(~bytes[b]) : static_cast<char>(byte(random));
    }
  }
  return bytes;
}

TEST(Mutation, DamagedVideosNeverCrashOrHang) {
  TempDir dir;
  const std::string lossless = dir.file("source.avi");
  writeLosslessVideo(lossless, shotFrames(320, 240, {20, 20, 20}, {1, 2, 3}), 25);
  const std::string h264 = dir.file("source.mp4");
  ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(lossless) + " -c:v libx264 -pix_fmt yuv420p " +
                       shellQuote(h264)),
            0);
  const std::string originals[] = {readFile(lossless), readFile(h264)};
  const std::string names[] = {"variant.avi", "variant.mp4"};

  std::mt19937 random(20261220);
  const int count = mutationCount();
  for (int v = 0; v < count; ++v) {
    // Even numbers damage the AVI and odd ones the MP4, so 24 copies are 12 of each.
    const int kind = v % 2;
    const std::string path = dir.file(std::to_string(v) + names[kind]);
    std::ofstream(path, std::ios::binary) << damaged(originals[kind], random);
    // timeout ends a run after 20 seconds with status 124, which fails the check below as a hang.
    const int exitCode = runCommand("timeout 20 " + shellQuote(SHOTSCENE_BINARY) + " " + shellQuote(path) +
                                    " -kf_shot -kf_scene");
    EXPECT_TRUE(exitCode == 0 || exitCode == 255)
        << "variant " << v << " (" << names[kind] << ") ended with " << exitCode
        << (exitCode == 124 ? " (hung)" : exitCode > 128 ? " (signal)" : "");
  }
}

}  // namespace
