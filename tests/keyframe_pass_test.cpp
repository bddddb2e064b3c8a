// The keyframe reading a run's decode feeds: the images, colour counts and
// drafts it gives are those of the frames at their positions in the one
// forward decode, on every container (program and raw streams, where a
// positioned read lands elsewhere), a drafted image takes its name, or
// several, only once the scenes are known, and an image no draft was made
// for is read then, never silently dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/keyframe_pass.h"
#include "output/result_set.h"
#include "records/run_progress.h"
#include "support/test_support.h"
#include "video/video_probe.h"

using namespace shotscene_internal;

namespace {

// The MP4 case gives no -f, so ffmpeg picks its container from the ending of file; the other cases
// name their format in encoding.
struct ContainerCase {
  std::string what;
  std::string file;
  std::string encoding;  // ffmpeg's arguments after the input
};

// GoogleTest finds this through argument-dependent lookup when it prints a parameter; without it a
// failed case would show the struct as raw bytes.
void PrintTo(const ContainerCase& c, std::ostream* out) { *out << c.what; }

// GoogleTest takes only letters, digits and underscores in a case name, while the texts in what
// hold spaces, dots and hyphens.
struct CaseName {
  std::string operator()(const ::testing::TestParamInfo<ContainerCase>& info) const {
    return caseNameFromText(info.param.what);
  }
};

// Encodes with OpenCV's default JPEG settings, so the byte comparisons below hold only while the
// pass writes its images with equal settings.
std::string jpegOf(const cv::Mat& frame) {
  std::vector<unsigned char> bytes;
  EXPECT_TRUE(cv::imencode(".jpg", frame, bytes));
  return std::string(bytes.begin(), bytes.end());
}

// A run's reading beside its decode: the probe's source decoded to its end
// as the shot side decodes it, recording what the reading finds frames by.
struct DecodedReading {
  DecodedReading(const std::string& video, ResultSet& results, const std::string& shotFolder,
                 const std::string& sceneFolder)
      : probe(probeVideo(video)),
        reading(probe.video, followFrameIndex(*probe.source), results, shotFolder, sceneFolder, &progress,
                nullptr) {
    DecodedPicture picture;
    while (nextPicture(*probe.source, picture) != PictureResult::end) picture = DecodedPicture{};
    reading.decodeEnded();
  }

  VideoProbe probe;
  RunProgress progress;
  KeyframeReading reading;
};

class KeyframePassFrames : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(KeyframePassFrames, AreTheFramesOfTheForwardDecodeAtTheirPositions) {
  const ContainerCase& c = GetParam();
  TempDir dir;
  const std::string video = dir.file(c.file);
  ASSERT_EQ(runCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=192x144:rate=25 -frames:v 40 " +
                       c.encoding + " " + shellQuote(video)),
            0);
  const std::vector<cv::Mat> frames = decodedFrames(video);
  ASSERT_EQ(frames.size(), 40u);

  const std::string shots = dir.file("shots");
  const std::string scenes = dir.file("scenes");
  ResultSet results;
  ASSERT_TRUE(results.prepare({}, {{shots, "shot"}, {scenes, "scene"}}));
  DecodedReading decoded(video, results, shots, scenes);
  ASSERT_EQ(decoded.probe.problem, "");
  KeyframeReading& reading = decoded.reading;
  const PendingImages shotImages = {
      {3, {shots + "/a.jpg"}}, {17, {shots + "/b.jpg", shots + "/c.jpg"}}, {33, {shots + "/d.jpg"}}};
  // Each colour position's frame is drafted as a scene image may show it.
  ASSERT_EQ(reading.complete(shotImages, {4, 18, 34, 39, 45}), VideoStanding::same);
  EXPECT_EQ(reading.unreadablePositions(), std::vector<int>{45}) << "past the end";

  const std::map<int, SignatureCounts> colours = reading.takeColours();
  for (int position : {4, 18, 34, 39}) {
    ASSERT_EQ(colours.count(position), 1u) << position;
    EXPECT_EQ(colours.at(position).bins, frameSignatureCounts(frames[position]).bins) << position;
  }
  EXPECT_EQ(colours.count(45), 0u);

  // Scene images named after the reading, one frame under two names, one
  // whose frame the video does not give.
  const long readBefore = readRunProgress(decoded.progress).framesReadAgain;
  const PendingImages sceneImages = {
      {18, {scenes + "/s1.jpg"}}, {39, {scenes + "/s2.jpg", scenes + "/s3.jpg"}}, {45, {scenes + "/gone.jpg"}}};
  ASSERT_EQ(reading.nameSceneImages(sceneImages), VideoStanding::same);
  EXPECT_EQ(readRunProgress(decoded.progress).framesReadAgain, readBefore)
      << "every readable scene image had its draft";
  ASSERT_TRUE(results.place());

  EXPECT_EQ(readFile(shots + "/a.jpg"), jpegOf(frames[3]));
  EXPECT_EQ(readFile(shots + "/b.jpg"), jpegOf(frames[17]));
  EXPECT_EQ(readFile(shots + "/c.jpg"), jpegOf(frames[17]));
  EXPECT_EQ(readFile(shots + "/d.jpg"), jpegOf(frames[33]));
  EXPECT_EQ(readFile(scenes + "/s1.jpg"), jpegOf(frames[18]));
  EXPECT_EQ(readFile(scenes + "/s2.jpg"), jpegOf(frames[39]));
  EXPECT_EQ(readFile(scenes + "/s3.jpg"), jpegOf(frames[39]));
  EXPECT_EQ(folderEntries(scenes), (std::vector<std::string>{"s1.jpg", "s2.jpg", "s3.jpg"}))
      << "a draft never named, and an image of no frame, leave nothing behind";
}

INSTANTIATE_TEST_SUITE_P(
    Containers, KeyframePassFrames,
    ::testing::Values(ContainerCase{"H.264 with B-frames in MP4", "b_frames.mp4",
                                    "-c:v libx264 -pix_fmt yuv420p -bf 3 -g 12"},
                      ContainerCase{"MPEG-2 in a program stream", "mpeg2.mpg", "-c:v mpeg2video -bf 2 -q:v 4 -f mpeg"},
                      ContainerCase{"raw H.264 elementary stream", "raw.h264",
                                    "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 10 -f h264"},
                      ContainerCase{"MPEG-1 elementary stream", "mpeg1.m1v", "-c:v mpeg1video -q:v 4 -f mpeg1video"}),
    CaseName());

// A scene image whose frame was never drafted is read when the scenes name
// it, never silently dropped; the frame drafted is not read again.
TEST(KeyframePassDrafts, AnImageWithoutADraftIsReadWhenNamed) {
  TempDir dir;
  const std::string video = dir.file("pan.mkv");
  writeLosslessVideo(video, shotFrames(64, 48, {20}, {7}), 25);
  const std::vector<cv::Mat> frames = decodedFrames(video);
  const std::string scenes = dir.file("scenes");
  ResultSet results;
  ASSERT_TRUE(results.prepare({}, {{scenes, "scene"}}));
  DecodedReading decoded(video, results, "", scenes);
  ASSERT_EQ(decoded.reading.complete({}, {5}), VideoStanding::same);
  const long readBefore = readRunProgress(decoded.progress).framesReadAgain;
  ASSERT_EQ(decoded.reading.nameSceneImages({{5, {scenes + "/s1.jpg"}}, {9, {scenes + "/s2.jpg"}}}),
            VideoStanding::same);
  EXPECT_EQ(readRunProgress(decoded.progress).framesReadAgain, readBefore + 1) << "frame 10 alone";
  ASSERT_TRUE(results.place());
  EXPECT_EQ(readFile(scenes + "/s1.jpg"), jpegOf(frames[5]));
  EXPECT_EQ(readFile(scenes + "/s2.jpg"), jpegOf(frames[9]));
}

}  // namespace
