// Every pass after the probe reads the video through what the run analysed:
// it tells itself when the file at the path is another one, or the same one
// rewritten, or when a frame the decode read cannot be read now.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "video/analysed_video.h"
#include "video/video_probe.h"

using namespace shotscene_internal;

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 30;

std::vector<cv::Mat> clipFrames(int seed) {
  std::vector<cv::Mat> frames;
  for (int f = 0; f < kFrames; ++f) frames.push_back(texturedFrame(160, 120, seed, f));
  return frames;
}

struct StandingCase {
  const char* what;
  // Done to the video after its probe, with the folder it lies in.
  std::function<void(const std::string& video, const std::string& folder)> change;
  int readThen;  // frames the decode read, from the first
  std::vector<int> positions;
  VideoStanding pass;  // what a pass over the positions tells
  VideoStanding file;  // what the file alone tells, and an open of it
};

void PrintTo(const StandingCase& c, std::ostream* os) { *os << c.what; }

void untouched(const std::string&, const std::string&) {}

class AnalysedVideoPass : public ::testing::TestWithParam<StandingCase> {};

TEST_P(AnalysedVideoPass, TellsHowTheFileStandsToTheOneAnalysed) {
  const StandingCase& c = GetParam();
  TempDir dir;
  const std::string video = dir.file("clip.avi");
  writeLosslessVideo(video, clipFrames(1), 25);
  VideoProbe probe = probeVideo(video);
  ASSERT_EQ(probe.problem, "");
  probe.source.reset();
  AnalysedVideo analysed = probe.video;
  analysed.readableFrames.assign(static_cast<std::size_t>(c.readThen), 1);
  c.change(video, dir.path());

  std::vector<int> given;
  const VideoStanding standing = readAnalysedFrames(analysed, c.positions, [&](int position, const cv::Mat&) {
    given.push_back(position);
  });
  EXPECT_EQ(standing, c.pass);
  if (c.file != VideoStanding::same) {
    EXPECT_TRUE(given.empty()) << "no frame of another file is worked on";
  }
  EXPECT_EQ(videoStanding(analysed), c.file);
  VideoStanding opened = VideoStanding::same;
  const FrameSourcePtr source = openAnalysedVideo(analysed, opened);
  EXPECT_EQ(opened, c.file);
  EXPECT_EQ(source != nullptr, c.file == VideoStanding::same);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AnalysedVideoPass,
    ::testing::Values(
        StandingCase{"the file analysed reads as analysed", untouched, kFrames, {0, 12, 29}, VideoStanding::same,
                     VideoStanding::same},
        StandingCase{"a frame unreadable then and past the end now is no change", untouched, kFrames, {3, 40},
                     VideoStanding::same, VideoStanding::same},
        StandingCase{"a frame read then that cannot be read now is another video", untouched, kFrames + 20,
                     {3, 40}, VideoStanding::changed, VideoStanding::same},
        StandingCase{"another file put at its name",
                     [](const std::string& video, const std::string& folder) {
                       writeLosslessVideo(folder + "/other.avi", clipFrames(2), 25);
                       fs::rename(folder + "/other.avi", video);
                     },
                     kFrames, {0, 12}, VideoStanding::changed, VideoStanding::changed},
        StandingCase{"the same file rewritten with other frames",
                     [](const std::string& video, const std::string&) {
                       writeLosslessVideo(video, clipFrames(3), 25);
                     },
                     kFrames, {0, 12}, VideoStanding::changed, VideoStanding::changed},
        StandingCase{"the file gone", [](const std::string& video, const std::string&) { fs::remove(video); },
                     kFrames, {0, 12}, VideoStanding::changed, VideoStanding::changed}),
    CaseName());

TEST(AnalysedVideoWords, SayWhetherItChangedDuringTheRunOrSinceItWasAnalysed) {
  EXPECT_STREQ(standingWords(VideoStanding::changed, false), "changed during the run");
  EXPECT_STREQ(standingWords(VideoStanding::changed, true), "changed since it was analysed");
  EXPECT_STREQ(standingWords(VideoStanding::unopenable, false), "can no longer be opened");
}

}  // namespace
