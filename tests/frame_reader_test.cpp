// The library's frames at chosen numbers: each is the frame the reader
// delivers at that place, in the 1-based numbering of the tables, as RGB,
// given in frame order and each once; what no frame can be is refused, a
// stop keeps the reader's place. Built against libshotscene itself.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include <shotscene/shotscene.h>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Exercises shotscene::FrameReader on small clips written to a temporary folder, drawing frames
// with next() until it returns false or throws. The fixture also keeps what decodedFrames gives
// for the same file: readerRgb turns one of those pictures into RGB, rgbOf wraps a delivered frame
// as a matrix, and sameImage compares the two. The tests after the fixture's own deal chiefly with
// what the constructor refuses: bad arguments, a missing file, and an analysis whose video has
// changed.
cv::Mat rgbOf(const shotscene::Frame& frame) {
  // The matrix header only borrows frame.rgb, which a later next() into the same frame can refill,
  // so clone() gives the result its own pixels.
  return cv::Mat(frame.height, frame.width, CV_8UC3, const_cast<unsigned char*>(frame.rgb.data())).clone();
}

bool sameImage(const cv::Mat& a, const cv::Mat& b) {
  // Size and type go first because cv::norm throws on matrices that differ in either; a largest
  // difference of 0 then means equality in every channel.
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// The reader's frame at the 1-based number, as RGB, resized first when a size is given.
cv::Mat readerRgb(const std::vector<cv::Mat>& decoded, int number, cv::Size size = {}) {
  // Number 0 wraps to a huge index, so at() throws instead of giving some other frame.
  cv::Mat bgr = decoded.at(static_cast<std::size_t>(number - 1));
  if (size.width > 0) cv::resize(bgr, bgr, size, 0, 0, cv::INTER_AREA);
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  return rgb;
}

// Leaves the reader at its end; an exception from next() passes through and the numbers collected
// so far are lost.
std::vector<int> numbersGiven(shotscene::FrameReader& reader) {
  std::vector<int> numbers;
  shotscene::Frame frame;
  while (reader.next(frame)) numbers.push_back(frame.number);
  return numbers;
}

struct VideoCase {
  const char* what;
  bool h264;  // encoded by ffmpeg as H.264; otherwise OpenCV's lossless FFV1
};

class FramesOfAVideo : public ::testing::TestWithParam<VideoCase> {
 protected:
  void SetUp() override {
    video_ = dir_.file("clip.avi");
    // Two shots of 20 frames make the 40 frames the tests count on, with frame 21 the first of the
    // second shot.
    writeLosslessVideo(video_, shotFrames(320, 240, {20, 20}, {1, 2}), 25);
    if (GetParam().h264) {
      const std::string encoded = dir_.file("clip.mp4");
      ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + shellQuote(video_) +
                           " -c:v libx264 -pix_fmt yuv420p -preset veryfast " + shellQuote(encoded)),
                0);
      video_ = encoded;
    }
    // Decoded only once video_ is settled: the H.264 encoding is lossy, so the frames of clip.avi
    // would not equal those of clip.mp4.
    decoded_ = decodedFrames(video_);
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on 40
    // entries.
    ASSERT_EQ(decoded_.size(), 40u);
  }

  TempDir dir_;
  std::string video_;
  std::vector<cv::Mat> decoded_;
};

TEST_P(FramesOfAVideo, AreTheReadersFramesInFrameOrderEachOnce) {
  shotscene::FrameReader reader(video_, {40, 3, 21, 3, 1});
  shotscene::Frame frame;
  for (int number : {1, 3, 21, 40}) {
    ASSERT_TRUE(reader.next(frame)) << number;
    EXPECT_EQ(frame.number, number);
    EXPECT_TRUE(sameImage(rgbOf(frame), readerRgb(decoded_, number))) << number;
  }
  EXPECT_FALSE(reader.next(frame));
  EXPECT_FALSE(reader.next(frame)) << "and stays ended";
}

TEST_P(FramesOfAVideo, AreResizedWithAreaInterpolation) {
  shotscene::FrameReader reader(video_, {7}, {100, 60});
  shotscene::Frame frame;
  ASSERT_TRUE(reader.next(frame));
  // 18000 bytes means rows without padding, which rgbOf relies on when it wraps the buffer.
  EXPECT_EQ(frame.rgb.size(), 100u * 60u * 3u);
  EXPECT_TRUE(sameImage(rgbOf(frame), readerRgb(decoded_, 7, {100, 60})));
}

TEST_P(FramesOfAVideo, PastTheLastFrameIsOutOfRangeOnceTheDecodeGetsThere) {
  // Opened by path, the reader accepts 41 here; the error comes from next(), after frame 39 has
  // been delivered.
  shotscene::FrameReader reader(video_, {39, 41});
  shotscene::Frame frame;
  ASSERT_TRUE(reader.next(frame));
  EXPECT_EQ(frame.number, 39);
  try {
    reader.next(frame);
    FAIL() << "frame 41 given";
  } catch (const std::out_of_range& error) {
    EXPECT_EQ(std::string(error.what()), video_ + ": frame 41 is past the last frame, 40");
  }
  EXPECT_FALSE(reader.next(frame));
}

TEST_P(FramesOfAVideo, AStopKeepsTheReadersPlace) {
  shotscene::FrameReader reader(video_, {2, 30});
  std::atomic<bool> stop{true};
  shotscene::Monitor monitor;
  monitor.cancel = &stop;
  shotscene::Frame frame;
  // The flag is already up at the first call, so no frame has been given yet and both must still
  // follow.
  EXPECT_THROW(reader.next(frame, monitor), shotscene::Cancelled);
  stop = false;
  EXPECT_EQ(numbersGiven(reader), (std::vector<int>{2, 30}));
}

INSTANTIATE_TEST_SUITE_P(Videos, FramesOfAVideo,
                         ::testing::Values(VideoCase{"lossless FFV1 from OpenCV", false},
                                           VideoCase{"H.264 from ffmpeg", true}),
                         CaseName());

struct RefusedCase {
  const char* what;
  std::vector<int> numbers;
  shotscene::FrameSize size;
};

class RefusedFrames : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFrames, AreAnInvalidArgument) {
  TempDir dir;
  writeLosslessVideo(dir.file("clip.avi"), shotFrames(64, 48, {5}, {1}), 25);
  // Frame 1 exists in this clip of five, so in the size cases only the size can be at fault; {2,
  // -1} shows that one bad number refuses the whole list.
  EXPECT_THROW(shotscene::FrameReader(dir.file("clip.avi"), GetParam().numbers, GetParam().size),
               std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Arguments, RefusedFrames,
                         ::testing::Values(RefusedCase{"frame 0", {0}, {}}, RefusedCase{"a negative frame", {2, -1}, {}},
                                           RefusedCase{"a width of 0", {1}, {0, 10}},
                                           RefusedCase{"a negative height", {1}, {10, -10}}),
                         CaseName());

TEST(FramesOfAMissingVideo, AreAVideoUnusableErrorNamingItsCause) {
  TempDir dir;
  try {
    shotscene::FrameReader reader(dir.file("nosuch.avi"), {1});
    FAIL() << "opened";
  } catch (const shotscene::VideoUnusable& error) {
    EXPECT_EQ(error.subject(), dir.file("nosuch.avi"));
    EXPECT_EQ(error.reason(), "No such file or directory");
  }
}

TEST(FramesOfAnAnalysis, AreRefusedPastItsFrameCountAndOnceTheVideoChanged) {
  TempDir dir;
  writeLosslessVideo(dir.file("clip.avi"), shotFrames(64, 48, {10, 10}, {1, 2}), 25);
  const shotscene::Analysis analysis = shotscene::analyse(dir.file("clip.avi"));
  shotscene::FrameReader reader(analysis, {20, 1});
  EXPECT_EQ(numbersGiven(reader), (std::vector<int>{1, 20}));
  // An analysis already knows its 20 frames, so 21 is refused by the constructor, not during the
  // decode.
  EXPECT_THROW(shotscene::FrameReader(analysis, {21}), std::out_of_range);

  fs::remove(dir.file("clip.avi"));
  // The new clip has the same path, picture size and frame count, so frame 1 is still in range and
  // the refusal can only come from the change.
  writeLosslessVideo(dir.file("clip.avi"), shotFrames(64, 48, {20}, {3}), 25);
  try {
    shotscene::FrameReader changed(analysis, {1});
    FAIL() << "opened";
  } catch (const shotscene::VideoUnusable& error) {
    EXPECT_EQ(error.reason(), "changed since it was analysed");
  }
}

}  // namespace
