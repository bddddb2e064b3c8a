// ctest processes 2: Videos/FrameSourceMatchesReader
// The frame source against the reader it stands in for: every video below is
// made by ffmpeg, read once through cv::VideoCapture and once through the
// source, and the two must agree frame for frame, byte for byte, in number,
// and in which frame slots read back empty. Then every way into a video
// (frame source, frames at positions, frame rate, frame times, probe) against
// files that are no local media: each refuses, at once and without reading
// what the file names.
#include "video/frame_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "support/avi_chunks.h"
#include "support/made_once.h"
#include "support/test_support.h"
#include "video/frame_positions.h"
#include "video/frame_times.h"
#include "video/video_probe.h"
#include "video/video_rate.h"

using namespace shotscene_internal;

namespace {

// Failed reads in a row after which the reader is taken to have ended.
constexpr int kTrailingFailures = 20;
// More slots than any video here holds: a source that never ends fails.
constexpr int kSlotLimit = 1000;

struct SourceCase {
  std::string what;
  std::string file;             // name in the temporary folder
  std::string ffmpegArguments;  // before the output file; {dir} names the temporary folder
  bool direct;                  // expected path
  int damagedPicture = -1;      // JPEG picture whose data is overwritten, counted from 0
  int keptBytes = 0;            // nonzero: the file is cut to this many bytes
  int claimedFrames = -1;       // AVI only: the frame count its stream header is made to claim
  bool switchesToReader = false;  // begins direct, goes on through the reader from a picture on
  bool mirrored = false;          // MP4 only: its track's display matrix is made a mirror image
  std::string probeProblem = "";  // what the analysis's probe says of it; empty: it is analysed
};

// Names the case in failure messages instead of its bytes.
void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.what; }

const std::vector<SourceCase>& sourceCases();

// A case whose video is one test source through one ffmpeg command:
// "-f lavfi -i SOURCE -frames:v N" and the output's options.
bool oneSourceOneCommand(const SourceCase& c) {
  return c.ffmpegArguments.rfind("-f lavfi -i ", 0) == 0 && c.ffmpegArguments.find("{dir}") == std::string::npos &&
         c.ffmpegArguments.find(" -frames:v ") != std::string::npos;
}

// The videos of all such cases, by one ffmpeg run that takes every source and
// encodes each output as its own command would: one start of ffmpeg instead
// of one a case. Made once; a case copies its video.
const std::string& videosMadeTogether() {
  static const std::string made = madeOnce("the frame source's one-command videos", [](const std::string& folder) {
    std::string inputs;
    std::string outputs;
    int input = 0;
    for (const SourceCase& c : sourceCases()) {
      if (!oneSourceOneCommand(c)) continue;
      // Each source ends after its frames (at its 25 a second): one left running would keep the run going.
      const std::size_t outputOptions = c.ffmpegArguments.find(" -frames:v ");
      const int frames = std::stoi(c.ffmpegArguments.substr(outputOptions + 11));
      inputs += " -t " + std::to_string(frames / 25.0) + " " + c.ffmpegArguments.substr(0, outputOptions);
      outputs += " -map " + std::to_string(input++) + ":v" + c.ffmpegArguments.substr(outputOptions) + " " +
                 shellQuote(folder + "/" + c.file);
    }
    ASSERT_EQ(runCommand("ffmpeg -nostdin -loglevel error -y" + inputs + outputs), 0);
  });
  return made;
}

std::string makeVideo(const TempDir& dir, const SourceCase& c) {
  const std::string path = dir.file(c.file);
  if (oneSourceOneCommand(c)) {
    std::filesystem::copy_file(videosMadeTogether() + "/" + c.file, path);
  } else {
    std::string arguments = c.ffmpegArguments;
    for (std::size_t at; (at = arguments.find("{dir}")) != std::string::npos;) {
      arguments.replace(at, 5, shellQuote(dir.path()));
    }
    const std::string command = "ffmpeg -nostdin -loglevel error -y " + arguments + " " + shellQuote(path);
    if (runCommand(command) != 0) throw std::runtime_error("ffmpeg failed: " + command);
  }
  if (c.damagedPicture >= 0) {
    std::string bytes = readFile(path);
    const std::string start = "\xFF\xD8\xFF";
    std::size_t at = 0;
    for (int picture = 0; picture <= c.damagedPicture; ++picture) {
      at = bytes.find(start, at + 1);
      if (at == std::string::npos) throw std::runtime_error("too few JPEG pictures");
    }
    // Garbage over the picture's headers and first scan bytes.
    for (std::size_t i = at + 2; i < at + 400 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(0x5A);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  if (c.claimedFrames >= 0) {
    std::string bytes = readFile(path);
    // The stream header's length field sits 40 bytes into its chunk.
    const std::size_t header = bytes.find("strh");
    if (header == std::string::npos) throw std::runtime_error("no AVI stream header");
    for (int i = 0; i < 4; ++i) bytes[header + 40 + i] = static_cast<char>((c.claimedFrames >> (8 * i)) & 0xFF);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  if (c.mirrored) {
    std::string bytes = readFile(path);
    // The track header's matrix starts 48 bytes into its box: a = -1 in 16.16.
    const std::size_t header = bytes.find("tkhd");
    if (header == std::string::npos) throw std::runtime_error("no track header");
    const std::size_t a = header - 4 + 48;
    bytes[a] = static_cast<char>(0xFF);
    bytes[a + 1] = static_cast<char>(0xFF);
    writeText(path, bytes);
  }
  if (c.keptBytes > 0) {
    const std::string bytes = readFile(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, c.keptBytes);
  }
  return path;
}

// The reader's frames; an empty image for a read that failed before later reads succeeded.
std::vector<cv::Mat> readerFrames(const std::string& path) {
  cv::VideoCapture reader(path, cv::CAP_FFMPEG);
  EXPECT_TRUE(reader.isOpened());
  std::vector<cv::Mat> frames;
  int failures = 0;
  while (failures < kTrailingFailures && static_cast<int>(frames.size()) < kSlotLimit) {
    cv::Mat frame;
    failures = reader.read(frame) ? 0 : failures + 1;
    frames.push_back(frame);
  }
  while (!frames.empty() && frames.back().empty()) frames.pop_back();
  return frames;
}

enum class Conversion { whole, inBands };

// The picture converted band by band, the bands put together again: bands
// of two rows, of six, and as many as the conversion itself takes, which
// must all give the same rows.
cv::Mat convertedInBands(PictureConverter& converter, const DecodedPicture& picture) {
  cv::Mat first;
  for (int bandRows : {2, 6, 0}) {
    cv::Mat bgr;
    const bool converted = convertPictureInBands(
        converter, picture,
        [&](const cv::Mat& band) {
          EXPECT_EQ(band.type(), CV_8UC3);
          EXPECT_LE(band.rows, bandRows == 0 ? band.rows : bandRows);
          EXPECT_TRUE(bgr.empty() || band.cols == bgr.cols);
          bgr.push_back(band);
        },
        bandRows);
    EXPECT_TRUE(converted);
    if (first.empty()) {
      first = bgr;
    } else if (bgr.size() != first.size() || cv::norm(bgr, first, cv::NORM_INF) != 0) {
      ADD_FAILURE() << "bands of " << bandRows << " rows give other rows than bands of two";
    }
  }
  return first;
}

std::vector<cv::Mat> sourceFrames(FrameSource& source, Conversion conversion = Conversion::whole) {
  PictureConverterPtr converter = createPictureConverter();
  std::vector<cv::Mat> frames;
  DecodedPicture picture;
  for (;;) {
    const PictureResult result = nextPicture(source, picture);
    if (result == PictureResult::end || static_cast<int>(frames.size()) >= kSlotLimit) break;
    cv::Mat bgr;
    if (result == PictureResult::picture) {
      EXPECT_GT(pictureBytes(picture), 0u);
      if (conversion == Conversion::inBands) {
        bgr = convertedInBands(*converter, picture);
      } else {
        convertPicture(*converter, picture, bgr);
        EXPECT_TRUE(bgr.isContinuous());
      }
    }
    frames.push_back(bgr);
  }
  EXPECT_EQ(nextPicture(source, picture), PictureResult::end) << "end is for good";
  return frames;
}

int unreadableSlots(const std::vector<cv::Mat>& frames) {
  int count = 0;
  for (const cv::Mat& frame : frames) count += frame.empty() ? 1 : 0;
  return count;
}

void expectSameFrames(const std::vector<cv::Mat>& expected, const std::vector<cv::Mat>& actual) {
  ASSERT_EQ(actual.size(), expected.size()) << "frame count";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const cv::Mat& e = expected[i];
    const cv::Mat& a = actual[i];
    ASSERT_EQ(a.empty(), e.empty()) << "frame " << i << " readable";
    if (e.empty()) continue;
    ASSERT_EQ(a.size(), e.size()) << "frame " << i;
    ASSERT_EQ(a.type(), e.type()) << "frame " << i;
    ASSERT_EQ(cv::norm(a, e, cv::NORM_INF), 0.0) << "frame " << i << " differs";
  }
}

class FrameSourceMatchesReader : public ::testing::TestWithParam<SourceCase> {};

TEST_P(FrameSourceMatchesReader, sameFramesSameCountSamePath) {
  const SourceCase& c = GetParam();
  TempDir dir;
  const std::string path = makeVideo(dir, c);
  const std::vector<cv::Mat> expected = readerFrames(path);
  ASSERT_FALSE(expected.empty());
  if (c.damagedPicture >= 0) {
    ASSERT_GT(unreadableSlots(expected), 0) << "the damage must show";
  }

  cv::VideoCapture reader(path, cv::CAP_FFMPEG);
  // One decoder thread and the source's own choice must give the same frames.
  for (int threads : {1, 0}) {
    SCOPED_TRACE("decoder threads " + std::to_string(threads));
    FrameSourcePtr source = openFrameSource(path, threads);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(decodesDirectly(*source), c.direct);
    const VideoProperties properties = videoProperties(*source);
    EXPECT_EQ(properties.frameCount, reader.get(cv::CAP_PROP_FRAME_COUNT));
    EXPECT_EQ(properties.frameRate, reader.get(cv::CAP_PROP_FPS));
    EXPECT_EQ(properties.width, reader.get(cv::CAP_PROP_FRAME_WIDTH));
    EXPECT_EQ(properties.height, reader.get(cv::CAP_PROP_FRAME_HEIGHT));
    expectSameFrames(expected, sourceFrames(*source));
    EXPECT_EQ(decodesDirectly(*source), c.direct && !c.switchesToReader) << "after the last frame";
  }
  {
    // Converted a band at a time, the rows are the reader's all the same.
    SCOPED_TRACE("converted in bands");
    FrameSourcePtr source = openFrameSource(path);
    ASSERT_NE(source, nullptr);
    expectSameFrames(expected, sourceFrames(*source, Conversion::inBands));
  }
  // The probe's source, its first frame decoded and held, goes on as a fresh
  // one; a later pass opened again from what that opening learned reads the same.
  VideoProbe probe = probeVideo(path);
  ASSERT_EQ(probe.problem, c.probeProblem);
  if (!c.probeProblem.empty()) return;
  ASSERT_NE(probe.source, nullptr);
  expectSameFrames(expected, sourceFrames(*probe.source));
  FrameSourcePtr again = reopenFrameSource(probe.video.opening);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(decodesDirectly(*again), c.direct);
  EXPECT_EQ(videoProperties(*again).frameRate, reader.get(cv::CAP_PROP_FPS));
  expectSameFrames(expected, sourceFrames(*again));
}

std::string testPattern(const std::string& size, int frames) {
  return "-f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " + std::to_string(frames);
}

std::string mandelbrot(const std::string& size, int frames) {
  return "-f lavfi -i mandelbrot=size=" + size + ":rate=25 -frames:v " + std::to_string(frames);
}

const std::vector<SourceCase>& sourceCases() {
  static const std::vector<SourceCase> cases{
        SourceCase{"H.264 4:2:0 with B-frames", "b_frames.mp4",
                   testPattern("320x240", 48) + " -c:v libx264 -pix_fmt yuv420p -bf 3 -g 12", true},
        SourceCase{"H.264 4:2:2", "h264_422.mkv",
                   testPattern("176x144", 30) + " -c:v libx264 -pix_fmt yuv422p", true},
        SourceCase{"H.264 4:4:4", "h264_444.mkv",
                   mandelbrot("176x144", 30) + " -c:v libx264 -pix_fmt yuv444p", true},
        SourceCase{"H.264 10 bit 4:2:0", "h264_10bit.mkv",
                   testPattern("176x144", 30) + " -c:v libx264 -pix_fmt yuv420p10le", true},
        SourceCase{"H.264 tagged BT.709 limited range", "bt709.mp4",
                   testPattern("176x144", 30) +
                       " -c:v libx264 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709"
                       " -color_trc bt709 -color_range tv",
                   true},
        // Only the colour tags the tests cover go direct: full range is the
        // JPEG and RGB formats' own (H.264 decodes full range as yuvj420p).
        SourceCase{"FFV1 4:2:0 tagged full range is not proven and reads through the reader", "full_range.mkv",
                   testPattern("176x144", 20) + " -c:v ffv1 -pix_fmt yuv420p -color_range pc", false},
        SourceCase{"H.264 tagged BT.601 is not proven and reads through the reader", "bt601.mkv",
                   testPattern("176x144", 20) + " -c:v libx264 -pix_fmt yuv420p -colorspace smpte170m", false},
        // The reader turns a picture by the angle alone; a mirror image is
        // no turn, so the source does not take the picture itself.
        SourceCase{"H.264 whose display matrix mirrors the picture reads through the reader", "mirrored.mp4",
                   testPattern("160x120", 20) + " -c:v libx264 -pix_fmt yuv420p", false, -1, 0, -1, false, true},
        SourceCase{"a song's cover picture reads through the reader", "song.mp4",
                   testPattern("160x120", 1) + " -c:v mjpeg -pix_fmt yuvj420p {dir}/cover.jpg"
                       " && ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=d=1 -i {dir}/cover.jpg"
                       " -map 0 -map 1 -c:a aac -c:v copy -disposition:v:0 attached_pic",
                   // One picture on the container's clock: no rate to analyse it at.
                   false, -1, 0, -1, false, false, "frame rate 90000 is not usable (below 100 is)"},
        SourceCase{"FFV1 4:4:4 is not proven and reads through the reader", "ffv1_444.mkv",
                   testPattern("160x120", 20) + " -c:v ffv1 -pix_fmt yuv444p", false},
        SourceCase{"MPEG-2 in a program stream", "mpeg2.mpg",
                   testPattern("352x288", 40) + " -c:v mpeg2video -bf 2 -q:v 4 -f mpeg", true},
        SourceCase{"MPEG-1 elementary stream", "mpeg1.m1v",
                   mandelbrot("320x240", 40) + " -c:v mpeg1video -q:v 4 -f mpeg1video", true},
        SourceCase{"VP9 in WebM", "vp9.webm",
                   testPattern("320x240", 30) + " -c:v libvpx-vp9 -pix_fmt yuv420p -b:v 300k", true},
        SourceCase{"FFV1 4:2:0", "ffv1_yuv.mkv",
                   mandelbrot("160x120", 30) + " -c:v ffv1 -pix_fmt yuv420p", true},
        SourceCase{"FFV1 bgr0", "ffv1_bgr0.mkv", testPattern("160x120", 30) + " -c:v ffv1 -pix_fmt bgr0",
                   true},
        SourceCase{"MJPEG full range yuvj420p", "mjpeg.avi",
                   testPattern("320x240", 30) + " -c:v mjpeg -pix_fmt yuvj420p -q:v 3", true},
        SourceCase{"odd size 7x5 H.264 4:4:4", "tiny.mkv",
                   testPattern("7x5", 30) + " -c:v libx264 -pix_fmt yuv444p", true},
        SourceCase{"1 by 1 FFV1 bgr0", "dot.mkv", testPattern("64x64", 20) + " -vf scale=1:1 -c:v ffv1 -pix_fmt bgr0",
                   true},
        SourceCase{"1 by 100 FFV1 bgr0", "column.mkv",
                   testPattern("64x64", 20) + " -vf scale=1:100 -c:v ffv1 -pix_fmt bgr0", true},
        SourceCase{"odd size 601x337 VP9", "odd.webm",
                   testPattern("601x337", 20) + " -c:v libvpx-vp9 -pix_fmt yuv420p -b:v 500k", true},
        SourceCase{"coded size larger than the picture H.264 200x180 coded 208x192", "coded_larger.mp4",
                   testPattern("200x180", 30) + " -c:v libx264 -pix_fmt yuv420p", true},
        // The 10-bit conversion goes through the general scaler, whose chroma
        // filter reaches into the rows below the picture.
        SourceCase{"coded size larger than the picture 10 bit H.264 320x180", "coded_larger_10bit.mkv",
                   testPattern("320x180", 30) + " -c:v libx264 -pix_fmt yuv420p10le", true},
        SourceCase{"H.264 with rotation metadata", "rotated.mp4",
                   // Written as a stream copy: only then does ffmpeg store the display matrix.
                   testPattern("320x180", 30) +
                       " -c:v libx264 -pix_fmt yuv420p {dir}/upright.mp4 && ffmpeg -nostdin -loglevel error"
                       " -y -i {dir}/upright.mp4 -c copy -metadata:s:v:0 rotate=90",
                   true},
        SourceCase{"MJPEG AVI with an undecodable picture in the middle", "damaged.avi",
                   testPattern("160x120", 30) + " -c:v mjpeg -pix_fmt yuvj420p -q:v 3", true, 12},
        SourceCase{"MJPEG AVI cut short of what its header promises", "cut.avi",
                   testPattern("160x120", 40) + " -c:v mjpeg -pix_fmt yuvj420p -q:v 3", true, -1, 60000},
        // The reader stops one frame past the count the container gives.
        SourceCase{"MJPEG AVI whose header claims fewer frames than it holds", "claims_fewer.avi",
                   testPattern("160x120", 30) + " -c:v mjpeg -pix_fmt yuvj420p -q:v 3", true, -1, 0, 10},
        // The reader keeps the scaler of its first picture; the source goes on
        // through a reader of its own from the first picture of the new size.
        SourceCase{"H.264 whose picture size changes midway switches to the reader there", "resized.h264",
                   testPattern("160x120", 23) + " -c:v libx264 -pix_fmt yuv420p -f h264 {dir}/first.h264"
                       " && ffmpeg -nostdin -loglevel error -y " + mandelbrot("176x144", 17) +
                       " -c:v libx264 -pix_fmt yuv420p -f h264 {dir}/second.h264"
                       " && cat {dir}/first.h264 {dir}/second.h264 | ffmpeg -nostdin -loglevel error -y"
                       " -f h264 -i - -c copy -f h264",
                   true, -1, 0, -1, true},
        // 116 and 120 rows are both coded in eight macroblock rows: the
        // decoder keeps the first picture's cropping, and the source, like
        // the reader, delivers 116 rows to the end without a switch.
        SourceCase{"H.264 whose picture grows inside its macroblocks keeps its first size", "grown.h264",
                   testPattern("160x116", 23) + " -c:v libx264 -pix_fmt yuv420p -f h264 {dir}/first.h264"
                       " && ffmpeg -nostdin -loglevel error -y " + mandelbrot("160x120", 17) +
                       " -c:v libx264 -pix_fmt yuv420p -f h264 {dir}/second.h264"
                       " && cat {dir}/first.h264 {dir}/second.h264 | ffmpeg -nostdin -loglevel error -y"
                       " -f h264 -i - -c copy -f h264",
                   true},
        SourceCase{"FFV1 grey is not proven and reads through the reader", "grey.mkv",
                   testPattern("160x120", 20) + " -c:v ffv1 -pix_fmt gray", false},
        SourceCase{"FFV1 grey AVI cut short reads through the reader and ends", "grey_cut.avi",
                   testPattern("160x120", 40) + " -c:v ffv1 -pix_fmt gray", false, -1, 60000}};
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Videos, FrameSourceMatchesReader, ::testing::ValuesIn(sourceCases()), CaseName());

const SourceCase& sourceCase(const std::string& file) {
  for (const SourceCase& c : sourceCases()) {
    if (c.file == file) return c;
  }
  throw std::runtime_error("no source case writes " + file);
}

// The formats whose pictures the scaler converts row by row are converted a
// band at a time (and so held to the reader above); the others whole.
TEST(FrameSourceBands, ConvertsAPictureABandAtATimeWhereTheScalerGoesRowByRow) {
  const std::pair<std::string, bool> kCases[] = {
      {"b_frames.mp4", true},     {"h264_422.mkv", true},    {"mjpeg.avi", true},
      {"ffv1_bgr0.mkv", true},    {"odd.webm", true},        {"coded_larger.mp4", true},
      {"h264_444.mkv", false},    {"h264_10bit.mkv", false}, {"rotated.mp4", false},
      {"ffv1_444.mkv", false}};
  for (const auto& [file, inBands] : kCases) {
    TempDir dir;
    FrameSourcePtr source = openFrameSource(makeVideo(dir, sourceCase(file)));
    ASSERT_NE(source, nullptr) << file;
    DecodedPicture picture;
    ASSERT_EQ(nextPicture(*source, picture), PictureResult::picture) << file;
    EXPECT_EQ(picturesConvertInBands(picture), inBands) << file;
  }
}

// A damaged stretch inside a video: the source reads on through fewer failed
// reads in a row than a hundred and gives each its unreadable slot; a
// hundred end the video there, so that no header can keep it reading for ever.
struct StretchCase {
  const char* what;
  int damaged;  // frames in a row that do not decode, after 30 that do and before 30 more
  bool readThrough;
};

class DamagedStretch : public ::testing::TestWithParam<StretchCase> {};

TEST_P(DamagedStretch, IsReadThroughOrEndsTheVideo) {
  const StretchCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file("stretch.avi");
  writeMjpegVideo(path, shotFrames(64, 48, {30, c.damaged, 30}, {1, 2, 3}), 25);
  std::string bytes = readFile(path);
  std::vector<int> stretch;
  for (int frame = 30; frame < 30 + c.damaged; ++frame) stretch.push_back(frame);
  blankVideoFrames(bytes, stretch);
  writeText(path, bytes);

  FrameSourcePtr source = openFrameSource(path, 1);
  ASSERT_NE(source, nullptr);
  const std::vector<cv::Mat> frames = sourceFrames(*source);
  std::vector<bool> readable;
  for (const cv::Mat& frame : frames) readable.push_back(!frame.empty());
  std::vector<bool> expected(30, true);
  if (c.readThrough) {
    expected.insert(expected.end(), static_cast<std::size_t>(c.damaged), false);
    expected.insert(expected.end(), 30, true);
  }
  EXPECT_EQ(readable, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, DamagedStretch,
    ::testing::Values(StretchCase{"three frames are read through", 3, true},
                      StretchCase{"ninety nine frames are read through", 99, true},
                      StretchCase{"a hundred frames end the video", 100, false}),
    CaseName());

// Every way into a video, asked at once.
struct Openings {
  bool frameSource = false;
  bool framesAtPositions = false;
  float frameRate = -1;
  std::size_t frameTimes = 0;
  std::string probeProblem;
};

Openings openEveryWay(const std::string& path) {
  Openings o;
  o.frameSource = openFrameSource(path) != nullptr;
  o.framesAtPositions = forEachFrameAt(path, {0, 1}, [](int, const cv::Mat&) {});
  o.frameRate = videoFrameRate(path);
  o.frameTimes = framePresentationSeconds(path).size();
  o.probeProblem = probeVideo(path).problem;
  return o;
}

// A reader blocked in opening a FIFO waits for a writer: this is one, once.
void releaseFifoReaders(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_fifo()) continue;
    const int writer = open(entry.path().c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
}

struct RefusalCase {
  std::string what;
  std::function<std::string(const TempDir&)> make;  // the path to open
  std::string problem;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.what; }

std::string fifo(const TempDir& dir, const std::string& name) {
  if (mkfifo(dir.file(name).c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  return dir.file(name);
}

std::string textFile(const TempDir& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir.file(name), std::ios::binary) << text;
  return dir.file(name);
}

std::string realVideo(const TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  if (runCommand("ffmpeg -nostdin -loglevel error -y " + testPattern("160x120", 25) + " -c:v libx264 " +
                 shellQuote(path)) != 0) {
    throw std::runtime_error("ffmpeg failed");
  }
  return path;
}

constexpr const char* kRefusedContainer = "refused: playlist or other non-media container";

class VideoInputRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(VideoInputRefuses, EveryWayIntoTheVideoRefusesItWithoutBlockingOrFollowingIt) {
  TempDir dir;
  const std::string path = GetParam().make(dir);
  std::future<Openings> opened = std::async(std::launch::async, openEveryWay, path);
  bool blocked = false;
  while (opened.wait_for(std::chrono::seconds(blocked ? 1 : 10)) != std::future_status::ready) {
    blocked = true;
    releaseFifoReaders(dir.path());
  }
  ASSERT_FALSE(blocked) << "an open waited on a FIFO";
  const Openings o = opened.get();
  EXPECT_FALSE(o.frameSource);
  EXPECT_FALSE(o.framesAtPositions);
  EXPECT_EQ(o.frameRate, 0.0f);
  EXPECT_EQ(o.frameTimes, 0u);
  EXPECT_EQ(o.probeProblem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, VideoInputRefuses,
    ::testing::Values(
        RefusalCase{"a FIFO named mp4", [](const TempDir& d) { return fifo(d, "pipe.mp4"); }, "not a regular file"},
        RefusalCase{"a link to an endless device named h264",
                    [](const TempDir& d) {
                      std::filesystem::create_symlink("/dev/zero", d.file("zero.h264"));
                      return d.file("zero.h264");
                    },
                    "not a regular file"},
        RefusalCase{"a concatenation list naming a video beside it",
                    [](const TempDir& d) {
                      realVideo(d, "clip.mp4");
                      return textFile(d, "list.mp4", "ffconcat version 1.0\nfile clip.mp4\n");
                    },
                    kRefusedContainer},
        RefusalCase{"a concatenation list naming a FIFO",
                    [](const TempDir& d) {
                      fifo(d, "pipe.mp4");
                      return textFile(d, "list.mp4", "ffconcat version 1.0\nfile pipe.mp4\n");
                    },
                    kRefusedContainer},
        RefusalCase{"an HLS playlist naming a FIFO as its segment",
                    [](const TempDir& d) {
                      fifo(d, "segment.ts");
                      return textFile(d, "live.mp4",
                                      "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:3.6,\n"
                                      "segment.ts\n#EXT-X-ENDLIST\n");
                    },
                    kRefusedContainer},
        RefusalCase{"a network address", [](const TempDir&) { return std::string("http://127.0.0.1:9/clip.mp4"); },
                    "No such file or directory"}),
    CaseName());

}  // namespace
