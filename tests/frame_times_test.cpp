// When each frame is shown: the decode's own timestamp of every frame the
// analysis numbers, read from the packets where they can be trusted and by a
// decode for the times alone where they cannot, the same on the direct
// decode and through the reader, against ffprobe's frame timestamps; and the
// start timecode the container carries.
// ctest timeout 120
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <shotscene/shotscene.h>

#include "output/export_timecode.h"
#include "output/export_timing.h"
#include "support/avi_chunks.h"
#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "video/frame_source.h"
#include "video/frame_times.h"

using namespace shotscene_internal;

namespace {

namespace fs = std::filesystem;

// ffprobe's best_effort_timestamp of every frame its decode gives, in the stream's ticks.
std::vector<int64_t> probedTicks(const std::string& video) {
  std::vector<int64_t> ticks;
  for (const std::string& value : probedFrameValues(video, "best_effort_timestamp")) {
    ticks.push_back(value == "N/A" ? kNoFrameTime : std::stoll(value));
  }
  return ticks;
}

struct TimesCase {
  const char* what;
  const char* encoding;  // ffmpeg's output options for 96 frames of a test pattern at 25 fps
  const char* name;
  bool decodedForTimes;  // the packets cannot be trusted
};

class FrameTimesOf : public ::testing::TestWithParam<TimesCase> {
 protected:
  std::string video() const {
    return ffmpegMadeOnce(std::string("-v error -y -f lavfi -i testsrc2=s=160x120:r=25 -frames:v 96 ") +
                              GetParam().encoding,
                          GetParam().name);
  }
};

TEST_P(FrameTimesOf, AreTheDecodesOwnTimestampsWhetherScannedOrDecoded) {
  const std::string path = video();
  const std::vector<int64_t> probed = probedTicks(path);
  ASSERT_EQ(probed.size(), 96u);

  const FrameTimestamps read = frameTimestamps(path, 96);
  EXPECT_EQ(read.decoded, GetParam().decodedForTimes);
  EXPECT_EQ(read.ticks, probed) << "the export's times";
  // Asked for a count the packets do not have, the decode tells the frames it gives.
  EXPECT_EQ(frameTimestamps(path, 95).ticks, probed);

  // What the analysis's frame source noted as it decoded, when it decoded directly.
  FrameSourcePtr source = openFrameSource(path);
  ASSERT_TRUE(source);
  DecodedPicture picture;
  while (nextPicture(*source, picture) != PictureResult::end) {
  }
  std::vector<int64_t> noted;
  if (decodedFrameTimes(*source, noted)) {
    EXPECT_EQ(noted, probed) << "the direct decode's times";
  }
}

TEST_P(FrameTimesOf, AreTheLibrarysSecondsFromTheFirstFrame) {
  const std::string path = video();
  const std::vector<int64_t> probed = probedTicks(path);
  const VideoClock clock = videoClock(path);
  TempDir dir;
  fs::copy_file(path, dir.file(GetParam().name));
  const shotscene::Analysis analysis = shotscene::analyse(dir.file(GetParam().name));
  ASSERT_EQ(analysis.frameTimes.size(), probed.size());
  ASSERT_NE(probed[0], kNoFrameTime);
  for (std::size_t i = 0; i < probed.size(); ++i) {
    // A frame the decode gives no time (the last of a program stream) is shown a frame after the one before.
    const double seconds = probed[i] == kNoFrameTime
                               ? analysis.frameTimes[i - 1] + 1 / 25.0
                               : double(probed[i] - probed[0]) * clock.timeBaseNumerator / clock.timeBaseDenominator;
    EXPECT_NEAR(analysis.frameTimes[i], seconds, 1e-9) << "frame " << i + 1;
    EXPECT_EQ(shotscene::frameSeconds(analysis, static_cast<int>(i + 1)), analysis.frameTimes[i]);
  }
  EXPECT_THROW(shotscene::frameSeconds(analysis, 0), std::out_of_range);
  EXPECT_THROW(shotscene::frameSeconds(analysis, 97), std::out_of_range);
  EXPECT_EQ(analysis.nominalRateNumerator, 25);
  EXPECT_EQ(analysis.nominalRateDenominator, 1);
  EXPECT_EQ(analysis.startTimecode, "");
}

// The VFR stretch: frames 41 to 60 shown for a fifth of a second each, the rest at 25 a second.
#define VFR_PTS "-vf \"setpts='round(if(lt(N,40),N/25,if(lt(N,60),1.6+(N-40)/5,5.6+(N-60)/25))/TB)'\" -fps_mode passthrough "

INSTANTIATE_TEST_SUITE_P(
    Containers, FrameTimesOf,
    ::testing::Values(
        TimesCase{"H.264 with B-frames in MP4", "-c:v libx264 -preset veryfast -bf 3 -g 12", "bframes.mp4", false},
        TimesCase{"H.264 at a variable rate in MP4", VFR_PTS "-c:v libx264 -preset veryfast -bf 3", "vfr.mp4", false},
        // Program streams time only some packets: a decode tells the rest.
        TimesCase{"MPEG-2 with B-frames in a program stream", "-c:v mpeg2video -bf 2 -g 12 -f vob", "mpeg2.mpg", true},
        // AVI times every packet by its place, but B-frames come packed two in one.
        TimesCase{"MPEG-4 part 2 with B-frames in AVI, read through the reader", "-c:v mpeg4 -bf 2 -g 12",
                  "mpeg4.avi", true},
        TimesCase{"FFV1 in AVI", "-c:v ffv1", "ffv1.avi", false},
        TimesCase{"H.264 in a transport stream, its clock starting at 1.4 s", "-c:v libx264 -preset veryfast -bf 3",
                  "late.ts", false},
        TimesCase{"H.264 in Matroska, timed to the millisecond", "-c:v libx264 -preset veryfast -bf 3", "ms.mkv",
                  false},
        TimesCase{"MPEG-4 part 2 in MP4, read through the reader", "-c:v mpeg4 -bf 2", "mpeg4.mp4", false}),
    CaseName());

// The reader stops one frame past the count an AVI's header claims: the
// packets then hold more frames than the decode gives, so the times come
// from a decode, of exactly the frames the analysis numbers.
TEST(FrameTimes, PacketsThatCountOtherFramesThanTheDecodeAreDecodedForTheirTimes) {
  TempDir dir;
  const std::string path = dir.file("claims.avi");
  fs::copy_file(ffmpegMadeOnce("-v error -y -f lavfi -i testsrc2=s=160x120:r=25 -frames:v 96 -c:v ffv1", "ffv1.avi"),
                path);
  std::string bytes = readFile(path);
  ASSERT_GT(claimFrameCount(bytes, 50), 0);
  writeText(path, bytes);
  std::vector<int64_t> probed = probedTicks(path);
  ASSERT_EQ(probed.size(), 96u) << "ffprobe decodes every packet";
  probed.resize(51);
  const FrameTimestamps read = frameTimestamps(path, 51);
  EXPECT_TRUE(read.decoded);
  EXPECT_EQ(read.ticks, probed);
}

// ---------------------------------------------------------------- the start timecode

struct ClockCase {
  const char* what;
  const char* options;  // ffmpeg's, for 30 frames
  const char* name;
  const char* timecode;     // as the container gives it
  const char* startText;    // as the library says it
  long long startFrames;
  long long rateNumerator;
  long long rateDenominator;
};

class StartTimecode : public ::testing::TestWithParam<ClockCase> {};

TEST_P(StartTimecode, IsTheContainersCountedAtTheStreamsRate) {
  const ClockCase& c = GetParam();
  const std::string path =
      ffmpegMadeOnce(std::string("-v error -y -f lavfi -i testsrc2=s=160x120:r=") + c.options, c.name);
  EXPECT_EQ(videoClock(path).timecode, c.timecode);
  TempDir dir;
  fs::copy_file(path, dir.file(c.name));
  const shotscene::Analysis analysis = shotscene::analyse(dir.file(c.name));
  EXPECT_EQ(analysis.startTimecode, c.startText);
  EXPECT_EQ(analysis.startTimecodeFrames, c.startFrames);
  EXPECT_EQ(analysis.nominalRateNumerator, c.rateNumerator);
  EXPECT_EQ(analysis.nominalRateDenominator, c.rateDenominator);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, StartTimecode,
    ::testing::Values(
        ClockCase{"an MP4 timecode track at 25", "25 -frames:v 30 -c:v libx264 -timecode 01:00:00:00", "tc25.mp4",
                  "01:00:00:00", "01:00:00:00", 90000, 25, 1},
        ClockCase{"a QuickTime drop-frame timecode at 29.97", "30000/1001 -frames:v 30 -c:v libx264 -timecode '01:00:00;00'",
                  "tcdf.mov", "01:00:00;00", "01:00:00;00", 107892, 30000, 1001},
        ClockCase{"a non-drop timecode at 29.97 counts every label", "30000/1001 -frames:v 30 -c:v libx264 -timecode 00:10:00:00",
                  "tcndf.mp4", "00:10:00:00", "00:10:00:00", 18000, 30000, 1001},
        ClockCase{"a Matroska file's timecode tag at 23.976", "24000/1001 -frames:v 30 -c:v libx264 -timecode 10:00:00:12",
                  "tc.mkv", "10:00:00:12", "10:00:00:12", 864012, 24000, 1001},
        ClockCase{"an MXF file's timecode at 59.94", "60000/1001 -frames:v 30 -c:v mpeg2video -timecode '00:01:00;04'",
                  "tc.mxf", "00:01:00;04", "00:01:00;04", 3600, 60000, 1001},
        ClockCase{"a video stream's own timecode before the file's",
                  "25 -frames:v 30 -c:v libx264 -metadata timecode=01:00:00:00 -metadata:s:v:0 timecode=02:00:00:00",
                  "stream.mkv", "02:00:00:00", "02:00:00:00", 180000, 25, 1},
        ClockCase{"no timecode at all", "25 -frames:v 30 -c:v libx264", "none.mp4", "", "", 0, 25, 1}),
    CaseName());

struct LabelCase {
  const char* what;
  const char* text;
  int framesPerSecond;
  bool ntsc;  // at the 1000/1001 rate
  bool valid;
  long long edge;
  bool dropFrame;
};

class TimecodeLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(TimecodeLabels, ReadBackAsTheFrameTheyLabel) {
  const LabelCase& c = GetParam();
  TimecodeRate rate;
  rate.framesPerSecond = c.framesPerSecond;
  rate.exactRate = c.ntsc ? c.framesPerSecond * 1000.0 / 1001.0 : c.framesPerSecond;
  long long edge = -1;
  bool dropFrame = false;
  ASSERT_EQ(timecodeEdge(c.text, rate, edge, dropFrame), c.valid);
  if (!c.valid) return;
  EXPECT_EQ(edge, c.edge);
  EXPECT_EQ(dropFrame, c.dropFrame);
  rate.dropFrame = dropFrame;
  const std::string text = c.text;
  EXPECT_EQ(timecodeText(edge, rate), text.substr(0, text.size() - 3) + (dropFrame ? ";" : ":") + text.substr(text.size() - 2))
      << "round trip";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TimecodeLabels,
    ::testing::Values(LabelCase{"an hour at 25", "01:00:00:00", 25, false, true, 90000, false},
                      LabelCase{"an hour of drop-frame at 29.97", "01:00:00;00", 30, true, true, 107892, true},
                      LabelCase{"the first label after a skip", "00:01:00;02", 30, true, true, 1800, true},
                      LabelCase{"a tenth minute keeps its labels", "00:10:00;00", 30, true, true, 17982, true},
                      LabelCase{"a point also marks drop-frame", "00:10:00.00", 30, true, true, 17982, true},
                      LabelCase{"59.94 skips four labels", "00:01:00;04", 60, true, true, 3600, true},
                      LabelCase{"non-drop at 29.97 counts every label", "00:01:00:00", 30, true, true, 1800, false},
                      LabelCase{"hours past 99", "100:00:00:00", 25, false, true, 9000000, false},
                      LabelCase{"a skipped label is none", "00:01:00;01", 30, true, false, 0, false},
                      LabelCase{"drop-frame at a rate that drops none", "01:00:00;00", 25, false, false, 0, false},
                      LabelCase{"drop-frame at a whole 30", "01:00:00;00", 30, false, false, 0, false},
                      LabelCase{"a frame past the count", "00:00:00:25", 25, false, false, 0, false},
                      LabelCase{"a minute past 59", "00:60:00:00", 25, false, false, 0, false},
                      LabelCase{"a field of one digit", "1:00:0:00", 25, false, false, 0, false},
                      LabelCase{"words", "one o'clock", 25, false, false, 0, false},
                      LabelCase{"nothing", "", 25, false, false, 0, false}),
    CaseName());

}  // namespace
