// Frames read again after the forward decode: every frame they give is the
// reader's own frame at its position, byte for byte, on every container and
// codec the direct decode takes. Where the container places its packets by
// an index they come from stretches decoded from the nearest key frame;
// where a seek lands elsewhere (program and raw streams), or a container
// calls frames key frames that are none, from one forward pass.
#include "video/frames_again.h"

#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "support/made_once.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

struct AgainCase {
  std::string what;
  std::string file;
  std::string encoding;  // ffmpeg's output options after 48 frames of testsrc2
  bool byStretches;      // the frames come from stretches, not the forward pass
};

void PrintTo(const AgainCase& c, std::ostream* out) { *out << c.what; }

constexpr int kFrames = 48;

std::string makeVideo(const TempDir& dir, const AgainCase& c) {
  const std::string made = ffmpegMadeOnce(
      "-f lavfi -i testsrc2=size=192x144:rate=25 -frames:v " + std::to_string(kFrames) + " " + c.encoding, c.file);
  const std::string path = dir.file(c.file);
  writeText(path, readFile(made));
  return path;
}

// The source's own forward decode, front to back, recording as the analysis does.
FrameIndexPtr decodeForward(FrameSource& source) {
  FrameIndexPtr index = followFrameIndex(source);
  DecodedPicture picture;
  while (nextPicture(source, picture) != PictureResult::end) {
  }
  return index;
}

class FramesReadAgain : public ::testing::TestWithParam<AgainCase> {};

TEST_P(FramesReadAgain, AreTheReadersFramesAtTheirPositions) {
  const AgainCase& c = GetParam();
  TempDir dir;
  const std::string video = makeVideo(dir, c);
  const std::vector<cv::Mat> expected = decodedFrames(video);
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kFrames));

  FrameSourcePtr source = openFrameSource(video);
  ASSERT_NE(source, nullptr);
  AnalysedVideo analysed = videoAsItIsNow(video);
  analysed.opening = videoOpening(*source);
  FrameIndexPtr index = decodeForward(*source);
  // Key frames, frames just before and after them, both ends, past the end.
  const std::vector<int> positions = {0, 1, 5, 11, 12, 13, 23, 24, 30, 35, 46, 47, 48, 60};
  // A decoder on its thread alone, as beside the decode, and one with frame
  // threads of its own, as once the decode has ended.
  for (const int codecThreads : {1, 4}) {
    SCOPED_TRACE("decoder threads " + std::to_string(codecThreads));
    std::mutex lock;
    std::map<int, cv::Mat> given;
    std::map<int, int> calls;
    FramesAgain again(analysed, index, [&](int position, const cv::Mat& frame) {
      std::lock_guard<std::mutex> guard(lock);
      given[position] = frame.clone();
      ++calls[position];
    }, nullptr);
    again.useThreads(3, codecThreads);
    // Asked in two lots, the second in no order and partly again.
    again.add({30, 5, 0, 47, 12});
    again.add({1, 11, 13, 23, 24, 35, 46, 48, 60, 12, 0});
    ASSERT_EQ(again.finish(), VideoStanding::same);

    for (int position : positions) {
      ASSERT_EQ(calls[position], 1) << "position " << position << " is given once";
      const cv::Mat& frame = given[position];
      if (position >= kFrames) {
        EXPECT_TRUE(frame.empty()) << "past the end";
        continue;
      }
      ASSERT_FALSE(frame.empty()) << position;
      ASSERT_EQ(frame.size(), expected[position].size());
      EXPECT_EQ(cv::norm(frame, expected[position], cv::NORM_INF), 0.0) << "position " << position;
    }
    const long readable = static_cast<long>(positions.size()) - 2;
    if (c.byStretches) {
      EXPECT_EQ(again.stretchPositions(), readable);
      EXPECT_EQ(again.forwardPositions(), 0);
    } else {
      EXPECT_GE(again.forwardPositions(), readable - again.stretchPositions()) << "what no stretch gave";
      EXPECT_LT(again.stretchPositions(), readable);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Videos, FramesReadAgain,
    ::testing::Values(
        AgainCase{"H.264 with B-frames in MP4", "b_frames.mp4", "-c:v libx264 -pix_fmt yuv420p -bf 3 -g 12", true},
        AgainCase{"H.264 open GOPs with B-frames in MP4", "open_gop.mp4",
                  "-c:v libx264 -pix_fmt yuv420p -bf 3 -x264-params keyint=12:min-keyint=12:open-gop=1", true},
        AgainCase{"H.264 with B-pyramid in Matroska", "pyramid.mkv",
                  "-c:v libx264 -pix_fmt yuv420p -bf 4 -b_strategy 2 -g 16", true},
        AgainCase{"H.264 in AVI", "h264.avi", "-c:v libx264 -pix_fmt yuv420p -bf 0 -g 10", true},
        AgainCase{"MPEG-2 with B-frames in MP4", "mpeg2.mp4", "-c:v mpeg2video -bf 2 -g 12 -q:v 4", true},
        AgainCase{"VP9 in WebM", "vp9.webm", "-c:v libvpx-vp9 -pix_fmt yuv420p -b:v 300k -g 12", true},
        AgainCase{"FFV1 in Matroska", "ffv1.mkv", "-c:v ffv1 -pix_fmt yuv420p -g 8", true},
        AgainCase{"MJPEG in AVI", "mjpeg.avi", "-c:v mjpeg -pix_fmt yuvj420p -q:v 3", true},
        AgainCase{"MPEG-2 in a program stream", "mpeg2.mpg", "-c:v mpeg2video -bf 2 -g 12 -q:v 4 -f mpeg", false},
        AgainCase{"raw H.264 elementary stream", "raw.h264", "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 10 -f h264",
                  false},
        AgainCase{"FFV1 4:4:4, which the reader reads", "ffv1_444.mkv", "-c:v ffv1 -pix_fmt yuv444p", false},
        // Its key packets are recovery points on P frames: a decode from one
        // gives whole pictures only some frames later.
        AgainCase{"H.264 with periodic intra refresh in MP4", "intra_refresh.mp4",
                  "-c:v libx264 -pix_fmt yuv420p -bf 0 -x264-params intra-refresh=1:keyint=12", false}),
    CaseName());

// A frame decoded again whose picture is not the one the forward decode saw
// (here the file's bytes of it changed after that decode, its timestamps and
// packets' places kept) is never given: its stretch and every later one go
// to the forward pass.
TEST(FramesReadAgainChecked, APictureUnlikeTheForwardDecodesIsNotTaken) {
  TempDir dir;
  const std::string video =
      makeVideo(dir, AgainCase{"", "changed.mp4", "-c:v libx264 -pix_fmt yuv420p -bf 0 -g 24", true});
  FrameSourcePtr source = openFrameSource(video);
  AnalysedVideo analysed = videoAsItIsNow(video);
  analysed.opening = videoOpening(*source);
  FrameIndexPtr index = decodeForward(*source);
  source.reset();
  // Without B-frames packet 30 is frame 30: one byte of it changed, inside its picture data.
  const std::string packets = commandOutput("ffprobe -v error -select_streams v -show_entries packet=pos,size"
                                            " -of compact=p=0 " + shellQuote(video));
  std::istringstream lines(packets);
  std::string line;
  for (int packet = 0; packet <= 30; ++packet) std::getline(lines, line);
  const auto field = [&](const std::string& name) {
    const std::size_t at = line.find(name + "=");
    return std::stol(line.substr(at + name.size() + 1));
  };
  std::string bytes = readFile(video);
  bytes[field("pos") + field("size") / 2] ^= 0x5A;
  writeText(video, bytes);
  // The file as it is now, as though it had been that file all along: only its pictures tell.
  analysed.identity = videoAsItIsNow(video).identity;

  std::mutex lock;
  std::map<int, int> calls;
  FramesAgain again(analysed, index, [&](int at, const cv::Mat&) {
    std::lock_guard<std::mutex> guard(lock);
    ++calls[at];
  }, nullptr);
  again.useThreads(1);
  again.add({30, 31, 35});
  ASSERT_EQ(again.finish(), VideoStanding::same);
  EXPECT_EQ(calls, (std::map<int, int>{{30, 1}, {31, 1}, {35, 1}}));
  EXPECT_EQ(again.stretchPositions(), 0);
  EXPECT_EQ(again.forwardPositions(), 3);
}

// Frames asked for while the decode goes on are read once the decode has
// settled them, each key frame's together, and never before its slot is decoded.
TEST(FramesReadAgainDuringTheDecode, WaitForTheDecodeToSettleThem) {
  TempDir dir;
  const std::string video =
      makeVideo(dir, AgainCase{"", "during.mp4", "-c:v libx264 -pix_fmt yuv420p -bf 2 -g 8", true});
  const std::vector<cv::Mat> expected = decodedFrames(video);
  FrameSourcePtr source = openFrameSource(video);
  AnalysedVideo analysed = videoAsItIsNow(video);
  analysed.opening = videoOpening(*source);
  FrameIndexPtr index = followFrameIndex(*source);
  std::mutex lock;
  std::map<int, cv::Mat> given;
  FramesAgain again(analysed, index, [&](int position, const cv::Mat& frame) {
    std::lock_guard<std::mutex> guard(lock);
    given[position] = frame.clone();
  }, nullptr);
  again.useThreads(2);
  DecodedPicture picture;
  for (int decoded = 0; nextPicture(*source, picture) != PictureResult::end; ++decoded) {
    // Each frame asked for as soon as it is decoded, and one not yet decoded.
    if (decoded % 5 == 0) again.add({decoded, decoded + 3});
    again.settle(decoded - 2);
  }
  ASSERT_EQ(again.finish(), VideoStanding::same);
  for (int position = 0; position < kFrames; ++position) {
    const bool asked = position % 5 == 0 || (position >= 3 && (position - 3) % 5 == 0);
    ASSERT_EQ(given.count(position), asked ? 1u : 0u) << position;
    if (!asked) continue;
    EXPECT_EQ(cv::norm(given[position], expected[position], cv::NORM_INF), 0.0) << position;
  }
  EXPECT_EQ(again.forwardPositions(), 0);
}

}  // namespace
