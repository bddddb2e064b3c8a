/*
 * Checks that a frame's colour signature comes out the same by two routes, and that the keyframes
 * listed in a shot table get the signatures of the right video frames. frameSignature is the
 * reference, and frameSignatureCounts followed by signatureFromCounts must equal it exactly. The
 * fixture writes a video whose hue moves on with each frame, decodes it again and keeps one
 * reference signature per position. Its tests write a shot table, read it back as rows and compare
 * the computed signatures, three to a row in row order, with those references.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "output/shot_table.h"
#include "scenes/keyframe_signatures.h"
#include "support/result_files.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

// The channels lie one after another in bins, so with 48 bins each, channel 1 starts at entry 48
// and channel 2 at entry 96.
float channelSum(const KeyframeSignature& signature, int channel) {
  const auto first = signature.bins.begin() + channel * kSignatureBins;
  return std::accumulate(first, first + kSignatureBins, 0.0f);
}

int nonZeroBins(const KeyframeSignature& signature, int channel) {
  const auto first = signature.bins.begin() + channel * kSignatureBins;
  return static_cast<int>(std::count_if(first, first + kSignatureBins, [](float b) { return b != 0; }));
}

bool allZero(const KeyframeSignature& signature) {
  return std::all_of(signature.bins.begin(), signature.bins.end(), [](float b) { return b == 0; });
}

// Hue runs from 0 to 179, as OpenCV keeps it in 8 bits. The way through BGR rounds, so the levels
// a signature sees may differ slightly from those given here.
cv::Mat hsvFlatFrame(int hue, int saturation, int value) {
  cv::Mat hsv(48, 64, CV_8UC3, cv::Scalar(hue, saturation, value));
  cv::Mat bgr;
  cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
  return bgr;
}

// The one-pass count must give, bin for bin, what converting the frame to HSV
// and counting its channels gives; every 8-bit colour once, and real pictures.
TEST(FrameSignature, CountedInOnePassEqualsConvertingAndCountingForEveryColour) {
  cv::Mat everyColour(4096, 4096, CV_8UC3);
  // 4096 times 4096 is 2 to the 24th, one pixel for each 8-bit colour. The index is the colour
  // itself: index 0x0A0B0C gives blue 12, green 11 and red 10.
  for (int i = 0; i < 4096 * 4096; ++i) {
    // The offset runs on over the row ends, which works because a Mat that allocates its own
    // pixels leaves no gap between rows.
    std::uint8_t* pixel = everyColour.ptr<std::uint8_t>() + 3 * i;
    pixel[0] = static_cast<std::uint8_t>(i & 0xFF);
    pixel[1] = static_cast<std::uint8_t>((i >> 8) & 0xFF);
    pixel[2] = static_cast<std::uint8_t>(i >> 16);
  }
  // The white frame is the case where the value channel counts no pixel, so both routes must also
  // agree on a channel whose total is zero.
  const std::vector<cv::Mat> frames = {everyColour, texturedFrame(160, 120, 3), texturedFrame(333, 77, 5),
                                       flatFrame(64, 48, cv::Scalar(255, 255, 255)),
                                       flatFrame(64, 48, cv::Scalar(0, 0, 0))};
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const KeyframeSignature reference = frameSignature(frames[f]);
    const KeyframeSignature counted = signatureFromCounts(frameSignatureCounts(frames[f]));
    for (int b = 0; b < kSignatureLength; ++b) {
      ASSERT_EQ(counted.bins[b], reference.bins[b]) << "frame " << f << ", bin " << b;
    }
  }
  // An empty picture is marked in its counts and gives zero in all bins. A black frame differs
  // from it, since its pixels are counted at level 0.
  EXPECT_FALSE(frameSignatureCounts(cv::Mat()).readable);
  EXPECT_TRUE(allZero(signatureFromCounts(frameSignatureCounts(cv::Mat()))));
}

TEST(FrameSignature, AUniformColourFillsOneBinPerChannel) {
  const KeyframeSignature signature = frameSignature(hsvFlatFrame(100, 180, 200));
  for (int channel = 0; channel < 3; ++channel) {
    EXPECT_EQ(nonZeroBins(signature, channel), 1) << "channel " << channel;
    // All 3072 pixels fall into one bin, and 3072 / 3072 is exactly 1, so no tolerance is needed.
    EXPECT_EQ(channelSum(signature, channel), 1.0f) << "channel " << channel;
  }
}

// 48 bins each: hue over [0, 180), 3.75 levels a bin; saturation and value
// over [0, 255), 5.3125 levels a bin.
struct ColourCase {
  const char* what;
  cv::Scalar bgr;
  // Bins count from 0 within their own channel; the test adds the offset of the channel.
  int hueBin;
  int saturationBin;
  int valueBin;
};

class ColourBins : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourBins, PutAUniformColourIntoItsOwnBinOfEachChannel) {
  const ColourCase& row = GetParam();
  const cv::Mat frame = flatFrame(64, 48, row.bgr);
  for (const KeyframeSignature& signature :
       {frameSignature(frame), signatureFromCounts(frameSignatureCounts(frame))}) {
    EXPECT_EQ(signature.bins[row.hueBin], 1.0f);
    EXPECT_EQ(signature.bins[kSignatureBins + row.saturationBin], 1.0f);
    EXPECT_EQ(signature.bins[2 * kSignatureBins + row.valueBin], 1.0f);
  }
}

// The bin is the level divided by the bin width, rounded down: hue 100 / 3.75 = 26.7 gives bin 26,
// saturation 181 / 5.3125 = 34.07 gives 34, value 200 / 5.3125 = 37.6 gives 37. Hue 60 is exactly
// 16 widths, so a lower edge belongs to the bin it opens.
INSTANTIATE_TEST_SUITE_P(
    Colours, ColourBins,
    ::testing::Values(ColourCase{"hue 100 saturation 181 value 200", {200, 152, 58}, 26, 34, 37},
                      ColourCase{"hue 3 is still in the first bin", {21, 29, 100}, 0, 37, 18},
                      ColourCase{"hue 4 is in the second", {21, 32, 100}, 1, 37, 18},
                      ColourCase{"hue 60 opens bin 16", {36, 60, 36}, 16, 19, 11},
                      ColourCase{"hue 179 is in the last bin", {24, 21, 100}, 47, 37, 18},
                      ColourCase{"hue 130 saturation 251 value 254 in the last bins", {254, 4, 87}, 34, 47, 47}),
    CaseName());

// The upper edge of the range is excluded, so the value channel of a white frame sums to 0 and not
// to 1.
TEST(FrameSignature, FullBrightnessFallsOutsideTheValueBins) {
  const KeyframeSignature white = frameSignature(flatFrame(64, 48, cv::Scalar(255, 255, 255)));
  EXPECT_EQ(white.bins[0], 1.0f);                   // hue 0
  EXPECT_EQ(white.bins[kSignatureBins], 1.0f);      // saturation 0
  EXPECT_EQ(nonZeroBins(white, 0), 1);
  EXPECT_EQ(nonZeroBins(white, 1), 1);
  EXPECT_EQ(nonZeroBins(white, 2), 0);              // value 255, not counted
}

TEST(FrameSignature, EveryChannelOfAColourfulFrameSumsToOne) {
  const KeyframeSignature signature = frameSignature(texturedFrame(160, 120, 3));
  EXPECT_NEAR(channelSum(signature, 0), 1.0f, 1e-5);
  EXPECT_GT(nonZeroBins(signature, 0), 3);
  // Saturated and bright pixels (255) are left out, the rest still sums to one.
  EXPECT_NEAR(channelSum(signature, 1), 1.0f, 1e-5);
  EXPECT_NEAR(channelSum(signature, 2), 1.0f, 1e-5);
}

// A video whose every frame has its own hue, so that each position has its own signature.
class KeyframeVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<cv::Mat> frames;
    // Neighbouring frames are 7 hue levels apart, more than the 3.75 of a bin, so a read that is
    // off by one position lands in another hue bin.
    for (int f = 0; f < kFrames; ++f) frames.push_back(hsvFlatFrame((f * 7) % 180, 200, 180));
    writeLosslessVideo(video(), frames, 25);
    cv::VideoCapture reader(video(), cv::CAP_FFMPEG);
    cv::Mat frame;
    while (reader.read(frame)) decoded.push_back(frameSignature(frame));
    // A frame lost or doubled on the way through the file would shift the positions the tests
    // index by, so the test body does not run then.
    ASSERT_EQ(static_cast<int>(decoded.size()), kFrames);
  }
  std::string video() const { return dir.file("hues.avi"); }
  // The unnamed stream closes at the end of the statement, so the table is complete on disk before
  // tableRows reads it. Opening it cuts off earlier content, which lets one test write several
  // tables.
  void writeShotTable(const std::string& content) const {
    std::ofstream(dir.file("hues_shots.txt"), std::ios::binary) << content;
  }
  // The rows the scene side is handed: those the table holds.
  std::vector<ShotRow> tableRows() const { return readShotRows(dir.file("hues_shots.txt")); }

  static constexpr int kFrames = 100;
  TempDir dir;
  std::vector<KeyframeSignature> decoded;  // by 0-based position
};

TEST_F(KeyframeVideo, TakesEachKeyframeAtItsOwnNumberAsPosition) {
  writeShotTable("1 100 25 49 73\n");
  const std::vector<KeyframeSignature> signatures = computeKeyframeSignatures(videoAsItIsNow(video()), tableRows());
  ASSERT_EQ(signatures.size(), 3u);
  EXPECT_EQ(signatures[0].bins, decoded[25].bins);
  EXPECT_EQ(signatures[1].bins, decoded[49].bins);
  EXPECT_EQ(signatures[2].bins, decoded[73].bins);
  // Keyframe 25 means 0-based position 25; this line rules out that one is subtracted from it.
  EXPECT_NE(signatures[0].bins, decoded[24].bins);
}

// From what the decode kept: the kept counts where there are some, the video
// read again for the rest, and an unreadable or past-the-end frame zero.
TEST_F(KeyframeVideo, TakesKeptColoursAndReadsOnlyWhatWasNotKept) {
  writeShotTable("1 50 10 20 30\n51 100 60 70 90\n");
  KeptColours kept;
  kept.readableFrames.assign(kFrames, 1);
  // The video still holds frame 70, so a zero signature for it shows that the mark from the decode
  // decides, not a new read.
  kept.readableFrames[70] = 0;
  cv::VideoCapture reader(video(), cv::CAP_FFMPEG);
  cv::Mat frame;
  for (int position = 0; position < kFrames; ++position) {
    ASSERT_TRUE(reader.read(frame));
    if (position == 10 || position == 60) kept.counts[position] = frameSignatureCounts(frame);
  }
  // Starts at the opposite of the expected value, so the check below holds only if the call sets
  // it.
  VideoStanding standing = VideoStanding::changed;
  RunProgress progress;
  const AnalysedVideo analysed = videoAsItIsNow(video());
  const std::vector<KeyframeSignature> signatures =
      computeKeyframeSignatures(analysed, tableRows(), &kept, &standing, &progress);
  ASSERT_EQ(signatures.size(), 6u);
  EXPECT_EQ(standing, VideoStanding::same);
  EXPECT_EQ(readRunProgress(progress).framesReadAgain, 3) << "frames 20, 30 and 90 are read again";
  // In row order, with -1 for a signature of zeros. Frames 10 and 60 come from the kept counts and
  // 70 is marked unreadable, which leaves 20, 30 and 90 to read.
  const int expected[] = {10, 20, 30, 60, -1, 90};
  for (int e = 0; e < 6; ++e) {
    if (expected[e] < 0) {
      EXPECT_TRUE(allZero(signatures[e])) << "entry " << e;
    } else {
      EXPECT_EQ(signatures[e].bins, decoded[expected[e]].bins) << "entry " << e;
    }
  }

  // Gone since the decode: what was kept still serves, the rest cannot be had.
  std::filesystem::remove(video());
  // These keyframes, 10 among them twice, all have kept counts, so the removed video is not needed
  // and the standing remains same.
  writeShotTable("1 50 10 10 60\n");
  EXPECT_EQ(computeKeyframeSignatures(analysed, tableRows(), &kept, &standing)[2].bins, decoded[60].bins);
  EXPECT_EQ(standing, VideoStanding::same);
  // Frame 20 has no kept counts, so this table does need the video.
  writeShotTable("1 50 10 20 60\n");
  computeKeyframeSignatures(analysed, tableRows(), &kept, &standing);
  EXPECT_EQ(standing, VideoStanding::changed);
}

// Position 150 lies beyond the 100 frames. Its entry stays in place as zeros, so the entry for
// frame 90 after it keeps its index.
TEST_F(KeyframeVideo, AKeyframePastTheEndIsZeroAndTheNextOnesStillCount) {
  writeShotTable("1 50 10 20 30\n51 100 60 150 90\n");
  const std::vector<KeyframeSignature> signatures = computeKeyframeSignatures(videoAsItIsNow(video()), tableRows());
  ASSERT_EQ(signatures.size(), 6u);
  EXPECT_EQ(signatures[3].bins, decoded[60].bins);
  EXPECT_TRUE(allZero(signatures[4]));
  EXPECT_EQ(signatures[5].bins, decoded[90].bins);
}

TEST_F(KeyframeVideo, ReadsTheTableAsAStreamOfNumbers) {
  writeShotTable("1 50 10 20 30\n51 100 60 70 90\n");
  const std::vector<KeyframeSignature> inRows = computeKeyframeSignatures(videoAsItIsNow(video()), tableRows());
  // Five numbers make a row wherever the lines end, and the last row needs no line feed.
  writeShotTable("1 50 10 20 30 51 100 60 70 90");
  const std::vector<KeyframeSignature> onOneLine = computeKeyframeSignatures(videoAsItIsNow(video()), tableRows());
  ASSERT_EQ(inRows.size(), 6u);
  ASSERT_EQ(onOneLine.size(), 6u);
  for (std::size_t e = 0; e < inRows.size(); ++e) EXPECT_EQ(inRows[e].bins, onOneLine[e].bins);
}

// The rows end at the first item that is no number: the signatures are those
// of the complete rows before it, the rows the grouping sees.
TEST_F(KeyframeVideo, StopsAtTheFirstItemThatIsNoNumber) {
  writeShotTable("1 50 10 20 30\n51 100 60 x 90\n");
  const std::vector<KeyframeSignature> signatures = computeKeyframeSignatures(videoAsItIsNow(video()), tableRows());
  // The second row breaks off at its fourth item, so its keyframe 60, although readable, gives no
  // signature.
  ASSERT_EQ(signatures.size(), 3u);
  EXPECT_EQ(signatures[2].bins, decoded[30].bins);
}

TEST_F(KeyframeVideo, WithoutAShotTableThereIsNoSignature) {
  EXPECT_TRUE(computeKeyframeSignatures(videoAsItIsNow(video()), tableRows()).empty());
}

TEST(KeyframeSignatures, AVideoThatCannotBeOpenedGivesZeroSignatures) {
  TempDir dir;
  const std::vector<KeyframeSignature> signatures =
      computeKeyframeSignatures(videoAsItIsNow(dir.file("missing.avi")), {{1, 100, 25, 49, 73}});
  // There is still one entry per keyframe, so the result can be indexed by row even without a
  // video.
  ASSERT_EQ(signatures.size(), 3u);
  for (const KeyframeSignature& signature : signatures) EXPECT_TRUE(allZero(signature));
}

}  // namespace
