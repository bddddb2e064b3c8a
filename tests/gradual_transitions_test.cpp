// ctest processes 2: Transitions/GradualTransition
// ctest label slow: GradualTransitionsInHd.*
// ctest timeout 120
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "support/made_once.h"
#include "support/test_support.h"

namespace {

// The first frames (0-based) of the shots after the first: a shot table row
// ending at frame L (1-based) is followed by a shot starting at 0-based frame L.
std::vector<int> boundaries(const std::string& table) {
  std::vector<int> starts;
  const std::vector<std::vector<int>> rows = readIntRows(table, 5);
  for (std::size_t r = 0; r + 1 < rows.size(); ++r) starts.push_back(rows[r][1]);
  return starts;
}

// ffmpeg input of a textured still, seconds long; the filter pans across it
// slowly like a camera (6 and 3 pixels a second) when `pan` is set.
struct Shot {
  std::string input;
  std::string filter;
};

// The textured stills of the seeds on canvases a tenth of the width larger
// on every side, as raw 4:2:0 frames made once for every case that shows
// them. A looped PNG would be decoded and converted again for every frame
// it gives; ffmpeg converts a timed input to 4:2:0 before any filter, so
// the looped raw frame gives the very frames the looped PNG gives.
std::vector<std::string> stillFrames(const std::vector<int>& seeds, int width, int height) {
  const int margin = width / 10;
  std::string key = "textured stills around " + std::to_string(width) + "x" + std::to_string(height) + ", seeds";
  for (int seed : seeds) key += " " + std::to_string(seed);
  const auto frameName = [](int seed) { return "/still" + std::to_string(seed) + ".yuv"; };
  const std::string folder = madeOnce(key, [&](const std::string& made) {
    std::string pictures;
    std::string frames;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      const std::string picture = made + "/still" + std::to_string(seeds[i]) + ".png";
      cv::imwrite(picture, texturedFrame(width + 2 * margin, height + 2 * margin, seeds[i]));
      pictures += " -i " + shellQuote(picture);
      frames += " -map " + std::to_string(i) + " -pix_fmt yuv420p -f rawvideo " + shellQuote(made + frameName(seeds[i]));
    }
    ASSERT_EQ(runCommand("ffmpeg -v error -y" + pictures + frames), 0);
  });
  std::vector<std::string> paths;
  for (int seed : seeds) paths.push_back(folder + frameName(seed));
  return paths;
}

Shot pictureShot(const std::string& still, int width, int height, double seconds, bool pan) {
  const int margin = width / 10;
  Shot shot;
  shot.input = " -loop 1 -framerate 25 -t " + std::to_string(seconds) +
               " -f image2 -c:v rawvideo -pixel_format yuv420p -video_size " + std::to_string(width + 2 * margin) +
               "x" + std::to_string(height + 2 * margin) + " -i " + shellQuote(still);
  shot.filter = pan ? "crop=" + std::to_string(width) + ":" + std::to_string(height) +
                          ":x='10+t*6':y='8+t*3',format=yuv420p"
                    : "crop=" + std::to_string(width) + ":" + std::to_string(height) + ",format=yuv420p";
  return shot;
}

// ffmpeg's own moving test patterns: a slow zoom into a fractal, a test card.
Shot patternShot(const std::string& source, int width, int height, double seconds) {
  Shot shot;
  shot.input = " -t " + std::to_string(seconds) + " -f lavfi -i " +
               shellQuote(source + "=s=" + std::to_string(width) + "x" + std::to_string(height) + ":r=25");
  shot.filter = "format=yuv420p";
  return shot;
}

// The shots joined by the filter into a lossless video, made once; the case
// copies it to `video`.
void writeVideo(const std::vector<Shot>& shots, const std::string& filter, const std::string& video) {
  std::string inputs;
  for (const Shot& shot : shots) inputs += shot.input;
  const std::string made = ffmpegMadeOnce(
      "-v error -y" + inputs + " -filter_complex " + shellQuote(filter) + " -map '[v]' -c:v ffv1",
      std::filesystem::path(video).filename().string());
  std::filesystem::copy_file(made, video);
}

enum class Content { kPannedPictures, kPatterns };

struct TransitionCase {
  const char* what;
  Content content;
  const char* transition;  // "black" for a fade out and in, else an ffmpeg cross-transition
  std::vector<int> found;  // first frames (0-based) of the shots after the first
};

class GradualTransition : public ::testing::TestWithParam<TransitionCase> {};

// One second of transition, frames 75 to 99, between two visually distinct
// shots: a boundary at the centre of the transition's candidates. The
// panned cross dissolve dips twice and gives two.
TEST_P(GradualTransition, GivesAShotBoundaryThereAndNowhereElse) {
  const TransitionCase& row = GetParam();
  TempDir dir;
  const std::string transition = row.transition;
  const bool black = transition == "black";
  const double firstSeconds = black ? 3.5 : 4;
  const double secondSeconds = black ? 3.5 : 3;
  std::vector<Shot> shots;
  if (row.content == Content::kPannedPictures) {
    const std::vector<std::string> stills = stillFrames({3, 4}, 352, 288);
    shots = {pictureShot(stills[0], 352, 288, firstSeconds, true),
             pictureShot(stills[1], 352, 288, secondSeconds, true)};
  } else {
    shots = {patternShot("mandelbrot", 352, 288, firstSeconds),
             patternShot("testsrc2", 352, 288, secondSeconds)};
  }
  const std::string filter =
      black ? "[0]" + shots[0].filter + ",fade=t=out:st=3:d=0.5[a];[1]" + shots[1].filter +
                  ",fade=t=in:st=0:d=0.5[b];[a][b]concat=n=2:v=1[v]"
            : "[0]" + shots[0].filter + "[a];[1]" + shots[1].filter + "[b];[a][b]xfade=transition=" +
                  transition + ":duration=1:offset=3[v]";
  const std::string video = dir.file("transition.avi");
  writeVideo(shots, filter, video);
  ASSERT_EQ(runShotscene({video}).exitCode, 0);

  EXPECT_EQ(boundaries(dir.file("transition_shots.txt")), row.found);
}

INSTANTIATE_TEST_SUITE_P(
    Transitions, GradualTransition,
    ::testing::Values(
        TransitionCase{"fade to black and in between panned pictures", Content::kPannedPictures, "black",
                       {82}},
        TransitionCase{"cross dissolve between panned pictures splits in two", Content::kPannedPictures,
                       "fade", {77, 93}},
        TransitionCase{"wipe from the top left between panned pictures", Content::kPannedPictures,
                       "wipetl", {85}},
        TransitionCase{"leftward wipe between panned pictures", Content::kPannedPictures, "wipeleft", {86}},
        TransitionCase{"fade to black and in from a fractal zoom to a test card", Content::kPatterns,
                       "black", {86}},
        TransitionCase{"cross dissolve from a fractal zoom to a test card", Content::kPatterns, "fade", {87}}),
    CaseName());

struct PlainShotCase {
  const char* what;
  Content content;
};

class PlainShot : public ::testing::TestWithParam<PlainShotCase> {};

TEST_P(PlainShot, WithSlowCameraLikeMotionHasNoBoundary) {
  TempDir dir;
  const Shot shot = GetParam().content == Content::kPannedPictures
                        ? pictureShot(stillFrames({5}, 352, 288)[0], 352, 288, 7, true)
                        : patternShot("mandelbrot", 352, 288, 7);
  const std::string video = dir.file("plain.avi");
  writeVideo({shot}, "[0]" + shot.filter + "[v]", video);
  ASSERT_EQ(runShotscene({video}).exitCode, 0);
  EXPECT_EQ(boundaries(dir.file("plain_shots.txt")), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(Motion, PlainShot,
                         ::testing::Values(PlainShotCase{"a slow pan over a picture", Content::kPannedPictures},
                                           PlainShotCase{"a slow zoom into a fractal", Content::kPatterns}),
                         CaseName());

// Nine steady pictures of three seconds at 1280 x 720, joined by hard cuts
// (at 75, 275, 425 and 550), fades to black and in (137 to 163, 337 to 363)
// and cross dissolves (200 to 225, 475 to 500), each transition one second.
std::vector<int> eightTransitionBoundaries(const TempDir& dir) {
  std::vector<Shot> shots;
  for (const std::string& still : stillFrames({1, 2, 3, 4, 5, 6, 7, 8, 9}, 1280, 720)) {
    shots.push_back(pictureShot(still, 1280, 720, 3, false));
  }
  auto shot = [&](int s) { return "[" + std::to_string(s) + "]" + shots[s].filter; };
  const std::string filter =
      shot(0) + "[s1];" + shot(1) + ",fade=t=out:st=2.5:d=0.5[s2];" + shot(2) +
      ",fade=t=in:st=0:d=0.5[s3];" + shot(3) + "[s4];[s3][s4]xfade=transition=fade:duration=1:offset=2[s34];" +
      shot(4) + ",fade=t=out:st=2.5:d=0.5[s5];" + shot(5) + ",fade=t=in:st=0:d=0.5[s6];" + shot(6) +
      "[s7];" + shot(7) + "[s8];[s7][s8]xfade=transition=fade:duration=1:offset=2[s78];" + shot(8) +
      "[s9];[s1][s2][s34][s5][s6][s78][s9]concat=n=7:v=1[v]";
  const std::string video = dir.file("eight.avi");
  writeVideo(shots, filter, video);
  if (runShotscene({video}).exitCode != 0) return {-1};
  return boundaries(dir.file("eight_shots.txt"));
}

// Cuts and fades give one boundary each, at a known frame. Each dissolve's
// dip splits into two candidates too short for a steady change: the first
// dissolve gives nothing, the second a boundary at its second frame.
TEST(GradualTransitionsInHd, CutsAndFadesAreEachFoundOnceAtTheirFrameAndNothingElse) {
  TempDir dir;
  EXPECT_EQ(eightTransitionBoundaries(dir), (std::vector<int>{75, 147, 275, 347, 425, 476, 550}));
}

}  // namespace
