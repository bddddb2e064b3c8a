// ctest label whole-run: ShotSegmentation.FindsHardCutsAtTheirFrames:ShotSegmentation.TwoRunsWriteIdenticalFiles
// ctest label slow: ShotSegmentation.FindsTenCutsInAnHdH264Video
// ctest timeout 120
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

#include "support/made_once.h"
#include "support/test_support.h"

namespace {

// Index 1 of the five numbers in a row is the shot's last frame. Tests that use this check where
// the cuts lie and leave the keyframes out.
std::vector<int> shotEnds(const std::string& table) {
  std::vector<int> ends;
  for (const std::vector<int>& row : readIntRows(table, 5)) ends.push_back(row[1]);
  return ends;
}

// Shots of the given lengths, each a distinct textured picture drifting
// slowly like a hand-held camera.
void writeDriftingShots(const std::string& path, const std::vector<int>& lengths, int width, int height) {
  std::vector<cv::Mat> frames;
  for (std::size_t shot = 0; shot < lengths.size(); ++shot) {
    for (int f = 0; f < lengths[shot]; ++f) {
      // The shot number gives each shot its own picture. The whole-number divisions move it in
      // steps: f / 4 grows every fourth frame, f / 6 every sixth, and both start again at 0 with
      // the next shot.
      frames.push_back(texturedFrame(width, height, static_cast<int>(shot) + 1, f / 4, f / 6));
    }
  }
  writeLosslessVideo(path, frames, 25);
}

TEST(ShotSegmentation, FindsHardCutsAtTheirFrames) {
  TempDir dir;
  const std::string video = dir.file("cuts.avi");
  writeDriftingShots(video, {30, 25, 40, 35, 30}, 320, 240);
  const RunResult run = runShotscene({video});
  ASSERT_EQ(run.exitCode, 0);
  // The ends are the running sums of the lengths: 30, 55, 95, 130, 160. Keyframes follow from a
  // whole-number quarter: 31 to 55 has 24 / 4 = 6, hence 37, 43, 49.
  EXPECT_EQ(readFile(dir.file("cuts_shots.txt")),
            "1 30 8 15 22\n31 55 37 43 49\n56 95 65 74 83\n96 130 104 112 120\n131 160 138 145 152\n");
  const std::string timeline = readFile(dir.file("cuts_shots.srt"));
  // At 25 frames a second, frame n is stamped n * 40 ms: frame 1 is 0.040, frame 30 is 1.200, and
  // frame 31 opens the second block at 1.240. The comparison covers just this beginning of the
  // file.
  const std::string firstBlocks = "1\n00:00:00.040 --> 00:00:01.200\nShot1 \n\n2\n00:00:01.240 --> ";
  EXPECT_EQ(timeline.substr(0, firstBlocks.size()), firstBlocks);
}

TEST(ShotSegmentation, AOneFrameFlashInsideAShotIsNoCut) {
  TempDir dir;
  std::vector<cv::Mat> frames;
  for (int f = 0; f < 60; ++f) frames.push_back(texturedFrame(320, 240, 1, f / 5, 0));
  // Each odd frame makes two abrupt changes, one into it and one out of it. The single shot ending
  // at 60 means that none of the four counts as a cut.
  frames[33] = flatFrame(320, 240, cv::Scalar(255, 255, 255));  // a white flash
  frames[24] = texturedFrame(320, 240, 7);                      // one frame of another picture
  const std::string video = dir.file("flash.avi");
  writeLosslessVideo(video, frames, 25);
  ASSERT_EQ(runShotscene({video}).exitCode, 0);
  EXPECT_EQ(shotEnds(dir.file("flash_shots.txt")), std::vector<int>{60});
}

TEST(ShotSegmentation, TwoRunsWriteIdenticalFiles) {
  TempDir dir;
  const std::string video = dir.file("again.avi");
  writeDriftingShots(video, {20, 32, 23}, 320, 240);
  ASSERT_EQ(runShotscene({video}).exitCode, 0);
  const std::string table = readFile(dir.file("again_shots.txt"));
  const std::string timeline = readFile(dir.file("again_shots.srt"));
  // The second run finds the files of the first in place and must replace them; rows added behind
  // the old ones would show in the comparison.
  ASSERT_EQ(runShotscene({video}).exitCode, 0);
  EXPECT_EQ(readFile(dir.file("again_shots.txt")), table);
  EXPECT_EQ(readFile(dir.file("again_shots.srt")), timeline);
  EXPECT_EQ(shotEnds(dir.file("again_shots.txt")), (std::vector<int>{20, 52, 75}));
}

class ShortVideo : public ::testing::TestWithParam<int> {};

TEST_P(ShortVideo, IsOneShotOverAllItsFrames) {
  const int frameCount = GetParam();
  TempDir dir;
  const std::string video = dir.file("short.avi");
  writeDriftingShots(video, {frameCount}, 160, 120);
  const RunResult run = runShotscene({video});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::vector<int>> rows = readIntRows(dir.file("short_shots.txt"), 5);
  ASSERT_EQ(rows.size(), 1u);
  // Below 5 frames q is 0 and the three keyframes all fall on frame 1. With 13 frames q is 3 and
  // they are 4, 7 and 10.
  const int q = (frameCount - 1) / 4;
  EXPECT_EQ(rows[0], (std::vector<int>{1, frameCount, 1 + q, 1 + 2 * q, 1 + 3 * q}));
}

INSTANTIATE_TEST_SUITE_P(FrameCounts, ShortVideo, ::testing::Values(1, 2, 5, 6, 7, 11, 12, 13));

TEST(ShotSegmentation, AStreamWithoutFrameCountIsCountedByDecoding) {
  TempDir dir;
  const std::string lossless = dir.file("source.avi");
  writeDriftingShots(lossless, {27, 33}, 320, 240);
  const std::string raw = dir.file("raw.h264");
  // A bare H.264 stream has no container around it to state its length, which is what this test
  // needs.
  ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(lossless) +
                       " -c:v libx264 -pix_fmt yuv420p -f h264 " + shellQuote(raw)),
            0);
  cv::VideoCapture probe(raw, cv::CAP_FFMPEG);
  ASSERT_TRUE(probe.isOpened());
  // Guards the premise: if the stream did report a length, a correct result would no longer show
  // that the frames were counted by decoding.
  ASSERT_LE(probe.get(cv::CAP_PROP_FRAME_COUNT), 0) << "the fixture must hide its length";
  ASSERT_EQ(runShotscene({raw}).exitCode, 0);
  EXPECT_EQ(shotEnds(dir.file("raw_shots.txt")), (std::vector<int>{27, 60}));
}

TEST(ShotSegmentation, ResultsStayBesideAVideoInADottedFolder) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("clips.final"));
  // The path has a dot in the folder name and a space in the file name. Cut at the first dot it
  // would end in clips, and the table would land beside the folder as clips_shots.txt, which the
  // last check rules out.
  const std::string video = dir.file("clips.final/match day.avi");
  writeDriftingShots(video, {20}, 160, 120);
  ASSERT_EQ(runShotscene({video}).exitCode, 0);
  EXPECT_TRUE(fileExists(dir.file("clips.final/match day_shots.txt")));
  EXPECT_TRUE(fileExists(dir.file("clips.final/match day_shots.srt")));
  EXPECT_FALSE(fileExists(dir.file("clips_shots.txt")));
}

// Ten hard cuts between steady test pictures in different colours, H.264 at
// 1280 x 720 with B-frames (a fast preset: the cuts do not hang on how
// thoroughly the encoder searches).
TEST(ShotSegmentation, FindsTenCutsInAnHdH264Video) {
  TempDir dir;
  const std::vector<std::string> sources{"testsrc2", "mandelbrot", "smptehdbars", "testsrc2",
                                         "mandelbrot:start_scale=1.5", "smptehdbars", "testsrc2",
                                         "mandelbrot:start_x=-0.5", "smptehdbars", "testsrc2",
                                         "mandelbrot:start_scale=0.8"};
  // One hue angle per source in the same order, so both lists need the same length. Neighbouring
  // clips differ in their pattern, and a pattern that returns three clips later has another hue.
  const std::vector<int> hues{0, 0, 0, 120, 120, 180, 240, 240, 90, 60, 300};
  std::string inputs;
  std::string filter;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& source = sources[i];
    const std::size_t colon = source.find(':');
    const std::string name = source.substr(0, colon);
    // The options keep their leading colon because they are added behind arguments already there:
    // mandelbrot:start_scale=1.5 becomes mandelbrot=s=1280x720:r=25:start_scale=1.5. Without a
    // colon, substr(0, npos) above returns the whole source as the name.
    const std::string options = colon == std::string::npos ? "" : source.substr(colon);
    // The source stops at the frames used: a fractal frame at this size costs a tenth of a second.
    inputs += " -f lavfi -i " + shellQuote(name + "=s=1280x720:r=25" + options + ",trim=end_frame=50");
    // Each clip's timestamps are set to start at zero, and the clips share one pixel format, so
    // that concat can join them. The labels [s0], [s1] and so on are listed again in the next
    // loop, and their order there is the order of the clips in the video.
    filter += "[" + std::to_string(i) + "]trim=start_frame=0:end_frame=50,setpts=PTS-STARTPTS," +
              "format=yuv420p,hue=h=" + std::to_string(hues[i]) + "[s" + std::to_string(i) + "];";
  }
  for (std::size_t i = 0; i < sources.size(); ++i) filter += "[s" + std::to_string(i) + "]";
  filter += "concat=n=" + std::to_string(sources.size()) + ":v=1[v]";
  const std::string video = dir.file("hd.mp4");
  // The video is copied into the test's own folder because the run writes its results beside the
  // video it is given.
  std::filesystem::copy_file(ffmpegMadeOnce("-v error -y" + inputs + " -filter_complex " + shellQuote(filter) +
                                                " -map '[v]' -c:v libx264 -preset veryfast -pix_fmt yuv420p",
                                            "hd.mp4"),
                             video);
  ASSERT_EQ(runShotscene({video}).exitCode, 0);
  // Eleven clips of 50 frames make 550 frames: ten cuts, after frames 50 to 500, and the end of
  // the video as the eleventh entry.
  EXPECT_EQ(shotEnds(dir.file("hd_shots.txt")),
            (std::vector<int>{50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550}));
}

}  // namespace
