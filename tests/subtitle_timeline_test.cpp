#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/subtitle_timeline.h"
#include "support/test_support.h"

namespace {

struct TimeCase {
  const char* what;
  double frameNumber;
  float fps;
  const char* expected;
};

class SubtitleTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(SubtitleTime, FormatsTheFrameTime) {
  EXPECT_EQ(subtitleTime(GetParam().frameNumber, GetParam().fps), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Times, SubtitleTime,
    ::testing::Values(TimeCase{"first frame at 25 fps", 1, 25, "00:00:00.040"},
                      TimeCase{"under ten seconds gets a leading zero", 120, 25, "00:00:04.800"},
                      TimeCase{"exactly ten seconds", 250, 25, "00:00:10.000"},
                      TimeCase{"minutes", 2500, 25, "00:01:40.000"},
                      TimeCase{"one hour", 90000, 25, "01:00:00.000"},
                      TimeCase{"ten hours and more", 25 * 36000 + 25 * 61, 25, "10:01:01.000"},
                      TimeCase{"a hundred hours gets three digits", 25.0 * 360000, 25, "100:00:00.000"},
                      TimeCase{"fractional frame rate", 1799, 29.97f, "00:01:00.027"}),
    CaseName());

std::vector<TimelineSpan> consecutiveSpans(int count, int length) {
  std::vector<TimelineSpan> spans;
  for (int i = 0; i < count; ++i) spans.push_back({double(i * length + 1), double((i + 1) * length)});
  return spans;
}

TEST(SubtitleTimeline, WritesNumberedBlocksWithLabelsInGroupsOfFive) {
  TempDir dir;
  const std::string file = dir.file("clip_shots.srt");
  writeSubtitleTimeline(file, "Shot", consecutiveSpans(7, 25), 25);
  EXPECT_EQ(readFile(file),
            "1\n00:00:00.040 --> 00:00:01.000\nShot1 \n\n"
            "2\n00:00:01.040 --> 00:00:02.000\nShot1 Shot2 \n\n"
            "3\n00:00:02.040 --> 00:00:03.000\nShot1 Shot2 Shot3 \n\n"
            "4\n00:00:03.040 --> 00:00:04.000\nShot1 Shot2 Shot3 Shot4 \n\n"
            "5\n00:00:04.040 --> 00:00:05.000\nShot1 Shot2 Shot3 Shot4 Shot5 \n\n"
            "6\n00:00:05.040 --> 00:00:06.000\nShot6 \n\n"
            "7\n00:00:06.040 --> 00:00:07.000\nShot6 Shot7 \n\n");
}

TEST(SubtitleTimeline, FirstShotBlockAtTwentyFiveFramesPerSecond) {
  TempDir dir;
  const std::string file = dir.file("clip_shots.srt");
  writeSubtitleTimeline(file, "Shot", {{1, 120}}, 25);
  EXPECT_EQ(readFile(file), "1\n00:00:00.040 --> 00:00:04.800\nShot1 \n\n");
}

TEST(SubtitleTimeline, OneFrameSpanStartsAndEndsAtOnce) {
  TempDir dir;
  const std::string file = dir.file("clip_scenes.srt");
  writeSubtitleTimeline(file, "Scene", {{50, 50}}, 25);
  EXPECT_EQ(readFile(file), "1\n00:00:02.000 --> 00:00:02.000\nScene1 \n\n");
}

TEST(SubtitleTimeline, NoSpansGiveAnEmptyFileReplacingAnOldOne) {
  TempDir dir;
  const std::string file = dir.file("clip_shots.srt");
  writeSubtitleTimeline(file, "Shot", consecutiveSpans(3, 10), 25);
  writeSubtitleTimeline(file, "Shot", {}, 25);
  EXPECT_TRUE(fileExists(file));
  EXPECT_EQ(readFile(file), "");
}

}  // namespace
