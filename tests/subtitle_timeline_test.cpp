/*
 * Compares subtitle time stamps and whole subtitle files with literal text. One suite turns a
 * frame number and a rate into a time stamp. The other builds a timeline at 25 frames/s, writes it
 * with replaceFile and reads the file back. Shot cases hand their spans straight to
 * subtitleTimelineText; scene cases first go through scene records, sceneTimelineSpans and the
 * name sceneTimelineName gives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/scene_table.h"
#include "output/subtitle_timeline.h"
#include "support/result_files.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

// The time is the frame number over the rate, with no frame taken off first: frame 120 at 25
// frames/s is 4.8 s, and frame 1 falls at 0.040, not at zero.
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

// Several cases sit where a field carries or gains a digit: 250 / 25 is exactly 10 s, and 25 *
// 36000 + 25 * 61 frames are 36061 s, or 10:01:01. At 29.97, frame 1799 falls at 60.0267 s, which
// must round to 60.027.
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

// Spans with no gap or overlap, counted from 1 with both ends included: a count of 3 and a length
// of 10 give 1-10, 11-20 and 21-30.
std::vector<TimelineSpan> consecutiveSpans(int count, int length) {
  std::vector<TimelineSpan> spans;
  for (int i = 0; i < count; ++i) spans.push_back({double(i * length + 1), double((i + 1) * length)});
  return spans;
}

// The shot timeline is written from its spans; the scene timeline from the
// scene records, under the scene table's name with ".srt".
enum class Written { shotSpans, sceneRecords };

struct TimelineCase {
  const char* what;
  Written from;
  std::vector<TimelineSpan> spans;
  const char* expected;
};

class SubtitleTimeline : public ::testing::TestWithParam<TimelineCase> {};

// Every timeline is written as the run writes it, over an older one, which
// it replaces whole.
TEST_P(SubtitleTimeline, WritesNumberedBlocksWithLabelsInGroupsOfFive) {
  const TimelineCase& c = GetParam();
  TempDir dir;
  if (c.from == Written::shotSpans) {
    const std::string file = dir.file("clip_shots.srt");
    // The older timeline has three blocks, longer than the cases with one span or none, so any of
    // its text left behind would show in the comparison.
    ASSERT_EQ(replaceFile(file, subtitleTimelineText("Shot", consecutiveSpans(3, 10), 25)), "");
    ASSERT_EQ(replaceFile(file, subtitleTimelineText("Shot", c.spans, 25)), "");
    EXPECT_TRUE(fileExists(file));
    EXPECT_EQ(readFile(file), c.expected);
    return;
  }
  std::vector<SceneRecord> scenes;
  for (const TimelineSpan& span : c.spans) {
    // The fields after the frame range stay zero, so the expected text rests on the first and last
    // frame alone.
    scenes.push_back(SceneRecord{static_cast<int>(span.firstFrame), static_cast<int>(span.lastFrame), 0, 0, 0, 0, 0});
  }
  const std::string timeline = sceneTimelineName(dir.file("clip_scenes.txt"));
  ASSERT_EQ(replaceFile(timeline, subtitleTimelineText("Scene", sceneTimelineSpans({SceneRecord{1, 10, 2, 4, 6, 0, 0}}),
                                                       25)),
            "");
  ASSERT_EQ(replaceFile(timeline, subtitleTimelineText("Scene", sceneTimelineSpans(scenes), 25)), "");
  // The name is spelled out rather than taken from `timeline`, so a wrong result of
  // sceneTimelineName fails here.
  EXPECT_TRUE(fileExists(dir.file("clip_scenes.srt")));
  EXPECT_EQ(readFile(dir.file("clip_scenes.srt")), c.expected);
}

// A block runs from the time of its first frame to that of its last: shot 2 of the first case is
// frames 26 to 50, so 1.040 to 2.000. Labels pile up within a group, so block 5 lists five and
// block 6 starts again with one.
INSTANTIATE_TEST_SUITE_P(
    Timelines, SubtitleTimeline,
    ::testing::Values(
        TimelineCase{"seven shots: a sixth starts the next group", Written::shotSpans, consecutiveSpans(7, 25),
                     "1\n00:00:00.040 --> 00:00:01.000\nShot1 \n\n"
                     "2\n00:00:01.040 --> 00:00:02.000\nShot1 Shot2 \n\n"
                     "3\n00:00:02.040 --> 00:00:03.000\nShot1 Shot2 Shot3 \n\n"
                     "4\n00:00:03.040 --> 00:00:04.000\nShot1 Shot2 Shot3 Shot4 \n\n"
                     "5\n00:00:04.040 --> 00:00:05.000\nShot1 Shot2 Shot3 Shot4 Shot5 \n\n"
                     "6\n00:00:05.040 --> 00:00:06.000\nShot6 \n\n"
                     "7\n00:00:06.040 --> 00:00:07.000\nShot6 Shot7 \n\n"},
        TimelineCase{"the first shot starts one frame in", Written::shotSpans, {{1, 120}},
                     "1\n00:00:00.040 --> 00:00:04.800\nShot1 \n\n"},
        TimelineCase{"a one-frame span starts and ends at once", Written::shotSpans, {{50, 50}},
                     "1\n00:00:02.000 --> 00:00:02.000\nShot1 \n\n"},
        TimelineCase{"no shot gives an empty file", Written::shotSpans, {}, ""},
        TimelineCase{"seven scenes: a sixth starts the next group", Written::sceneRecords,
                     consecutiveSpans(7, 100),
                     "1\n00:00:00.040 --> 00:00:04.000\nScene1 \n\n"
                     "2\n00:00:04.040 --> 00:00:08.000\nScene1 Scene2 \n\n"
                     "3\n00:00:08.040 --> 00:00:12.000\nScene1 Scene2 Scene3 \n\n"
                     "4\n00:00:12.040 --> 00:00:16.000\nScene1 Scene2 Scene3 Scene4 \n\n"
                     "5\n00:00:16.040 --> 00:00:20.000\nScene1 Scene2 Scene3 Scene4 Scene5 \n\n"
                     "6\n00:00:20.040 --> 00:00:24.000\nScene6 \n\n"
                     "7\n00:00:24.040 --> 00:00:28.000\nScene6 Scene7 \n\n"},
        TimelineCase{"no scene gives an empty file", Written::sceneRecords, {}, ""}),
    CaseName());

}  // namespace
