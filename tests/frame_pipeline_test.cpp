// ctest label slow: FramePipeline.KeepsOnlyWhatLaterStagesMayStillNeedOfSettledShots
// ctest timeout 120
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/videoio.hpp>

#include "records/run_progress.h"
#include "shots/frame_measure.h"
#include "scenes/keyframe_signatures.h"
#include "shots/abrupt_cuts.h"
#include "shots/check_frames.h"
#include "shots/frame_hand_offs.h"
#include "shots/frame_parts.h"
#include "shots/frame_pipeline.h"
#include "shots/shot_list.h"
#include "shots/similarity_curve.h"
#include "shots/transition_check.h"
#include "shots/transition_reads.h"
#include "support/avi_chunks.h"
#include "support/chunk_reference.h"
#include "support/made_once.h"
#include "support/test_support.h"
#include "video/frame_source.h"

using namespace shotscene_internal;

namespace {

// The one-pass pipeline must measure exactly what one chunk over the whole
// video measures, whatever its number of workers.
void expectSameAsOneChunk(const std::string& video, int frameCount, bool downscale, double scale) {
  std::vector<PairScores> reference(frameCount - 1, PairScores{-1, -1, -1, -1, -1});
  std::vector<int> referenceFlashes;
  analyzeChunk(0, frameCount, reference, video, downscale, scale, referenceFlashes);
  for (int workers : {1, 2, 5}) {
    const PairMeasurements measured = measureVideoPairs(video, {downscale, scale}, workers);
    ASSERT_EQ(measured.frameCount, frameCount);
    ASSERT_EQ(measured.pairs.size(), reference.size());
    for (std::size_t k = 0; k < reference.size(); ++k) {
      EXPECT_EQ(std::memcmp(&measured.pairs[k], &reference[k], sizeof(PairScores)), 0)
          << "pair " << k << " with " << workers << " workers";
    }
    EXPECT_EQ(measured.isolatedFrames, referenceFlashes) << workers << " workers";
  }
}

std::vector<cv::Mat> shotsWithFlashes(int width, int height) {
  std::vector<cv::Mat> frames;
  for (int f = 0; f < 70; ++f) frames.push_back(texturedFrame(width, height, f < 40 ? 1 : 2, f / 3, f / 5));
  frames[15] = texturedFrame(width, height, 8);                  // a one-frame flash of another picture
  frames[29] = flatFrame(width, height, cv::Scalar(255, 255, 255));  // a white flash
  frames[55] = flatFrame(width, height, cv::Scalar(0, 0, 0));        // a black frame
  return frames;
}

// The lossless video of shotsWithFlashes at the size, written once for every
// case that reads it.
const std::string& flashesVideo(int width, int height) {
  static TempDir folder;
  static std::map<std::pair<int, int>, std::string> videos;
  std::string& video = videos[{width, height}];
  if (video.empty()) {
    const std::string path = folder.file("flashes" + std::to_string(width) + "x" + std::to_string(height) + ".avi");
    writeLosslessVideo(path, shotsWithFlashes(width, height), 25);
    video = path;
  }
  return video;
}

TEST(FramePipeline, MeasuresCutsAndFlashesLikeOneChunk) {
  const std::string& video = flashesVideo(320, 240);
  expectSameAsOneChunk(video, 70, false, 1.0);
  const PairMeasurements measured = measureVideoPairs(video, {false, 1.0});
  EXPECT_EQ(measured.isolatedFrames, (std::vector<int>{15, 29, 55}));
}

TEST(FramePipeline, MeasuresDownscaledFramesLikeOneChunk) {
  const std::string& video = flashesVideo(640, 200);
  expectSameAsOneChunk(video, 70, true, 512.0 / 640.0);
}

TEST(FramePipeline, CountsTheFramesThatDecodeNotTheFramesTheContainerClaims) {
  TempDir dir;
  const std::string& whole = flashesVideo(320, 240);
  const std::string truncated = dir.file("truncated.avi");
  const std::string bytes = readFile(whole);
  std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() * 6 / 10);
  cv::VideoCapture probe(truncated, cv::CAP_FFMPEG);
  ASSERT_EQ(probe.get(cv::CAP_PROP_FRAME_COUNT), 70) << "the container still claims every frame";
  int decodable = 0;
  for (cv::Mat frame; probe.read(frame) && !frame.empty();) ++decodable;
  ASSERT_GT(decodable, 10);
  ASSERT_LT(decodable, 70);
  expectSameAsOneChunk(truncated, decodable, false, 1.0);
}

// A frame that fails inside the video keeps its place: its pairs are zero,
// the frames after it are measured against the last readable one, and the
// count goes on to the last frame. Frame 16 fails right after the flash at
// 15: the look-back waits for frame 17, finds it like frame 14 and reports 16.
TEST(FramePipeline, UndecodableFramesInsideGiveZeroPairsAndTheCountGoesOn) {
  TempDir dir;
  const std::string video = dir.file("damaged.avi");
  writeMjpegVideo(video, shotsWithFlashes(320, 240), 25);
  std::string bytes = readFile(video);
  blankVideoFrames(bytes, {16, 44, 45});
  std::ofstream(video, std::ios::binary | std::ios::trunc) << bytes;
  ASSERT_EQ(decodedFrames(video).size(), 16u) << "the reader's first failed read is the first blanked frame";
  ASSERT_EQ(framesThroughLastReadable(video), 70) << "the frames after the blanked ones are read";
  expectSameAsOneChunk(video, 70, false, 1.0);
  const PairMeasurements measured = measureVideoPairs(video, {false, 1.0});
  const PairScores zero{};
  for (int pair : {15, 43, 44}) {
    EXPECT_EQ(std::memcmp(&measured.pairs[pair], &zero, sizeof(PairScores)), 0) << "pair " << pair;
  }
  EXPECT_GT(measured.pairs[16].matchRatioEarlier, 0) << "frames 15 and 17 are compared";
  EXPECT_GT(measured.pairs[45].similarity, 0.03f) << "frames 43 and 46 are compared";
  EXPECT_EQ(measured.isolatedFrames, (std::vector<int>{16, 29, 55}));
}

// What the decode keeps of each frame is what the later stages would have
// computed from the frame itself.
TEST(FramePipeline, KeepsEachFramesWindowSamplesAndColoursAsTheFrameGivesThem) {
  const std::string& video = flashesVideo(640, 200);
  const PairMeasurements measured = measureVideoPairs(video, {true, 512.0 / 640.0}, 3);
  ASSERT_EQ(measured.frameCount, 70);
  ASSERT_EQ(measured.store.samples.size(), 70u);
  ASSERT_EQ(measured.store.colours.counts.size(), 70u);
  ASSERT_EQ(measured.store.colours.readableFrames, std::vector<std::uint8_t>(70, 1));
  const WindowGeometry geometry = windowGeometry(640, 200);
  cv::VideoCapture reader(video, cv::CAP_FFMPEG);
  cv::Mat frame;
  for (int position = 0; position < 70; ++position) {
    ASSERT_TRUE(reader.read(frame));
    const WindowSamples expected = sampleWindowFrame(geometry, windowGrey(geometry, frame));
    const WindowSamples& kept = measured.store.samples.at(position);
    ASSERT_TRUE(kept.readable);
    EXPECT_EQ(kept.grid, expected.grid) << "frame " << position;
    EXPECT_EQ(kept.diagonal, expected.diagonal) << "frame " << position;
    const KeyframeSignature signature = signatureFromCounts(measured.store.colours.counts.at(position));
    const KeyframeSignature direct = frameSignature(frame);
    EXPECT_EQ(std::memcmp(signature.bins.data(), direct.bins.data(), sizeof(float) * kSignatureLength), 0)
        << "frame " << position;
  }
}

// A long run of hard cuts: once a cut has settled the shot before it, only
// the colours of that shot's quarter points stay, and window samples only
// near where a transition may lie; what stays does not grow with the video.
TEST(FramePipeline, KeepsOnlyWhatLaterStagesMayStillNeedOfSettledShots) {
  const std::string video =
      madeOnce("24 shots of 50 frames, pictures 1 to 6 in turn, 320x240", [](const std::string& folder) {
        std::vector<int> lengths(24, 50);  // 1200 frames, a cut every two seconds
        std::vector<int> seeds;
        for (int s = 0; s < 24; ++s) seeds.push_back(1 + s % 6);
        writeLosslessVideo(folder + "/long.avi", shotFrames(320, 240, lengths, seeds), 25);
      }) + "/long.avi";
  const PairMeasurements measured = measureVideoPairs(video, {false, 1.0}, 3, 25.0f);
  ASSERT_EQ(measured.frameCount, 1200);
  const std::vector<ShotRecord> shots = detectAbruptCuts(measured.pairs, 1200, 25.0f, measured.isolatedFrames);
  ASSERT_EQ(shots.size(), 24u);
  // Shot s holds frames 50s + 1 .. 50s + 50: its keyframes lie 12, 24 and 36
  // frames after its first, and the scene side reads each at the position
  // of its frame number.
  for (int s = 0; s < 24; ++s) {
    for (int keyframe : {50 * s + 13, 50 * s + 25, 50 * s + 37}) {
      EXPECT_EQ(measured.store.colours.counts.count(keyframe), 1u) << "keyframe " << keyframe;
    }
  }
  EXPECT_EQ(measured.store.colours.readableFrames.size(), 1200u);
  // The last few hundred frames are not settled yet and are all kept.
  EXPECT_LT(measured.store.colours.counts.size(), 400u);
  EXPECT_LT(measured.store.samples.size(), 400u);
  EXPECT_LT(measured.store.features.size(), 400u);

  // Without the frame rate no shot is settled: every frame's colours stay.
  EXPECT_EQ(measureVideoPairs(video, {false, 1.0}, 3).store.colours.counts.size(), 1200u);
}

// Long after a fade out and in has passed, the check of it was made as the
// decode went, and the colours of the keyframes the shot list will choose
// are still there: nothing has to be read again.
TEST(FramePipeline, KeepsWhatTheCheckAndTheShotListWillReadOfALongVideo) {
  // A fractal zoom fades to black and a test card fades in (frames 75 to
  // 99), then ten seconds of another test card.
  const std::string video =
      ffmpegMadeOnce("-v error -y -t 3.5 -f lavfi -i mandelbrot=s=320x240:r=25"
                     " -t 3.5 -f lavfi -i testsrc2=s=320x240:r=25 -t 15 -f lavfi -i testsrc=s=320x240:r=25"
                     " -filter_complex '[0]format=yuv420p,fade=t=out:st=3:d=0.5[a];"
                     "[1]format=yuv420p,fade=t=in:st=0:d=0.5[b];[2]format=yuv420p[c];[a][b][c]concat=n=3:v=1[v]'"
                     " -map '[v]' -c:v ffv1",
                     "fade.avi");
  const int frameCount = 551;

  PairMeasurements measured = measureVideoPairs(video, {false, 1.0}, 3, 25.0f);
  ASSERT_EQ(measured.frameCount, frameCount);
  const std::vector<ShotRecord> abruptShots =
      detectAbruptCuts(measured.pairs, frameCount, 25.0f, measured.isolatedFrames);
  std::vector<CurvePoint> curve = analyzeSimilarityCurve(measured.pairs, frameCount);
  const TransitionReads candidates = transitionReads(curve, abruptShots, frameCount);
  ASSERT_FALSE(candidates.samplePositions.empty()) << "the fade is a candidate the check reads";
  ASSERT_LT(candidates.samplePositions.back(), frameCount - 250) << "and it lies far behind the end";
  const TransitionReads reads = transitionReads(curve, abruptShots, frameCount, &measured.earlyVerdicts);
  EXPECT_TRUE(reads.samplePositions.empty()) << "the decode checked it";
  RunProgress progress;
  const std::map<int, SharedFeatures> ends =
      completeCheckFrames(videoAsItIsNow(video), measured.store, reads, {false, 1.0}, &progress).value();
  EXPECT_EQ(readRunProgress(progress).framesReadAgain, 0);

  verifyGradualTransitions(curve, abruptShots, frameCount, measured.store, [&](int position) {
    auto found = ends.find(position);
    return found == ends.end() ? SharedFeatures() : found->second;
  }, nullptr, nullptr, &measured.earlyVerdicts);
  for (const ShotRecord& shot : assembleShotList(abruptShots, curve, frameCount)) {
    for (int keyframe : {shot.keyframe1, shot.keyframe2, shot.keyframe3}) {
      EXPECT_EQ(measured.store.colours.counts.count(sceneKeyframePosition(keyframe)), 1u)
          << "keyframe " << keyframe << " of the shot ending at " << shot.lastFrame;
    }
  }
}

// Twelve shots, each faded in from black and out to black: each fade is
// checked while the decode goes on, with the outcome and the figures of a
// check that reads every frame after the decode, and what the decode keeps
// at the end does not grow with the number of fades behind it.
TEST(FramePipeline, ChecksEachFadeAsItsWindowCompletesAndLetsItsFramesGo) {
  constexpr int kShots = 12;
  constexpr int kShotFrames = 88;  // 3.5 s at 25 frames/s
  const char* sources[] = {"mandelbrot=s=320x240:r=25", "testsrc2=s=320x240:r=25", "testsrc=s=320x240:r=25",
                           "smptebars=s=320x240:r=25,hue=H=t"};
  std::string command = "-v error -y";
  std::string graph;
  for (int s = 0; s < kShots; ++s) {
    command += std::string(" -t 3.5 -f lavfi -i ") + sources[s % 4];
    graph += "[" + std::to_string(s) + "]format=yuv420p,fade=t=in:st=0:d=0.5,fade=t=out:st=3:d=0.5[s" +
             std::to_string(s) + "];";
  }
  for (int s = 0; s < kShots; ++s) graph += "[s" + std::to_string(s) + "]";
  graph += "concat=n=" + std::to_string(kShots) + ":v=1[v]";
  const std::string video = ffmpegMadeOnce(command + " -filter_complex '" + graph + "' -map '[v]' -c:v ffv1", "fades.avi");
  const int frameCount = kShots * kShotFrames;
  const PairMeasurements early = measureVideoPairs(video, {false, 1.0}, 3, 25.0f);
  ASSERT_EQ(early.frameCount, frameCount);
  const std::vector<ShotRecord> abruptShots =
      detectAbruptCuts(early.pairs, frameCount, 25.0f, early.isolatedFrames);
  const std::vector<CurvePoint> found = analyzeSimilarityCurve(early.pairs, frameCount);
  const TransitionReads all = transitionReads(found, abruptShots, frameCount);
  ASSERT_GT(all.boundaryPositions.size(), 2u * kShots) << "the fades are candidates the check examines";
  const TransitionReads left = transitionReads(found, abruptShots, frameCount, &early.earlyVerdicts);
  ASSERT_FALSE(left.samplePositions.empty()) << "the last fades end too close to the end";
  EXPECT_GT(left.samplePositions.front(), frameCount - 2 * kShotFrames)
      << "every candidate but the last ones was checked as the decode went";
  EXPECT_LT(early.store.features.size(), 300u);
  EXPECT_LT(early.store.samples.size(), 300u);

  // Without a frame rate nothing is checked early and every window stays.
  PairMeasurements kept = measureVideoPairs(video, {false, 1.0}, 3);
  ASSERT_TRUE(kept.earlyVerdicts.empty());
  const auto check = [&](PairMeasurements& measured, const EarlyVerdicts* verdicts,
                         std::vector<TransitionVerdict>& outcome, std::vector<TransitionFigures>& figures) {
    std::vector<CurvePoint> curve = found;
    RunProgress progress;
    const std::map<int, SharedFeatures> ends =
        completeCheckFrames(videoAsItIsNow(video), measured.store, transitionReads(curve, abruptShots, frameCount, verdicts),
                            {false, 1.0}, &progress).value();
    EXPECT_EQ(readRunProgress(progress).framesReadAgain, 0);
    verifyGradualTransitions(curve, abruptShots, frameCount, measured.store, [&](int position) {
      auto at = ends.find(position);
      return at == ends.end() ? SharedFeatures() : at->second;
    }, &outcome, &figures, verdicts);
    return curve;
  };
  std::vector<TransitionVerdict> earlyOutcome, keptOutcome;
  std::vector<TransitionFigures> earlyFigures, keptFigures;
  PairMeasurements& measured = const_cast<PairMeasurements&>(early);
  const std::vector<CurvePoint> checkedEarly = check(measured, &early.earlyVerdicts, earlyOutcome, earlyFigures);
  const std::vector<CurvePoint> checkedAfter = check(kept, nullptr, keptOutcome, keptFigures);
  ASSERT_EQ(checkedEarly.size(), checkedAfter.size());
  int confirmed = 0;
  for (std::size_t i = 0; i < checkedEarly.size(); ++i) {
    EXPECT_EQ(std::memcmp(&checkedEarly[i], &checkedAfter[i], sizeof(CurvePoint)), 0) << "entry " << i;
    EXPECT_EQ(earlyOutcome[i], keptOutcome[i]) << "entry " << i;
    EXPECT_EQ(std::memcmp(&earlyFigures[i], &keptFigures[i], sizeof(TransitionFigures)), 0) << "entry " << i;
    if (checkedEarly[i].transitionScore > 0.3f) ++confirmed;
  }
  EXPECT_GT(confirmed, kShots / 2) << "the fades are found";
  EXPECT_EQ(frameCount, early.frameCount);
}

TEST(FramePipeline, AVideoThatCannotBeOpenedGivesNoFrames) {
  TempDir dir;
  const PairMeasurements measured = measureVideoPairs(dir.file("missing.avi"), {false, 1.0}, 3);
  EXPECT_FALSE(measured.opened);
  EXPECT_EQ(measured.frameCount, 0);
  EXPECT_TRUE(measured.pairs.empty());
  EXPECT_TRUE(measured.isolatedFrames.empty());
}

TEST(FramePipeline, OneFrameGivesNoPair) {
  TempDir dir;
  const std::string video = dir.file("one.avi");
  writeLosslessVideo(video, {texturedFrame(160, 120, 1)}, 25);
  const PairMeasurements measured = measureVideoPairs(video, {false, 1.0});
  EXPECT_EQ(measured.frameCount, 1);
  EXPECT_TRUE(measured.pairs.empty());
}

// Frames reach the pair hand-off in any order the workers finish them: each
// readable frame meets the readable frame before it exactly once, whichever
// of the two came first, and no frame meets any other. Frame 2 is unreadable,
// so frame 3's partner is frame 1.
TEST(FramePipeline, EveryPairMeetsOnceWhateverOrderItsFramesArriveIn) {
  const std::vector<int> readable = {0, 1, 3, 4, 5};
  std::vector<SharedFeatures> features(6);
  for (int frame : readable) features[frame] = std::make_shared<const FrameFeatures>();
  std::vector<int> order = readable;
  int orders = 0;
  do {
    PairPartners partners;
    std::map<int, std::pair<const FrameFeatures*, const FrameFeatures*>> met;
    for (int frame : order) {
      const auto before = std::find(readable.begin(), readable.end(), frame);
      const int previous = before == readable.begin() ? -1 : *(before - 1);
      for (const PairPartners::Meeting& meeting : partners.arrive(frame, previous, features[frame])) {
        EXPECT_TRUE(met.emplace(meeting.laterFrame, std::make_pair(meeting.earlier.get(), meeting.later.get())).second)
            << "frame " << meeting.laterFrame << " met twice";
      }
    }
    const std::map<int, std::pair<const FrameFeatures*, const FrameFeatures*>> expected = {
        {1, {features[0].get(), features[1].get()}},
        {3, {features[1].get(), features[3].get()}},
        {4, {features[3].get(), features[4].get()}},
        {5, {features[4].get(), features[5].get()}}};
    ASSERT_EQ(met, expected) << "arrival order starting with frame " << order.front();
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 120);
}

// A frame a later stage asked for is still measured when it comes late,
// after the positions before it were let go; one nobody asked for is not.
TEST(KeptMeasure, MeasuresAnAskedFrameBelowTheLetGoLineAndNoOtherThere) {
  KeptMeasure<int> measure(RunStage::measure, [](const FrameView& frame) { return frame.position; });
  measure.keep({5});
  measure.releaseBefore(10);
  EXPECT_TRUE(measure.wants(5));
  EXPECT_FALSE(measure.wants(6));
  EXPECT_TRUE(measure.wants(10));
}

// ---- The parts of a frame, made band by band ----

::testing::AssertionResult sameFeatures(const FrameFeatures& a, const FrameFeatures& b) {
  if (a.hist.size() != b.hist.size() || cv::norm(a.hist, b.hist, cv::NORM_INF) != 0) {
    return ::testing::AssertionFailure() << "histograms differ";
  }
  if (a.keypoints.size() != b.keypoints.size()) {
    return ::testing::AssertionFailure() << a.keypoints.size() << " keypoints, " << b.keypoints.size() << " whole";
  }
  for (std::size_t k = 0; k < a.keypoints.size(); ++k) {
    const cv::KeyPoint& p = a.keypoints[k];
    const cv::KeyPoint& q = b.keypoints[k];
    if (p.pt != q.pt || p.size != q.size || p.angle != q.angle || p.response != q.response || p.octave != q.octave) {
      return ::testing::AssertionFailure() << "keypoint " << k << " differs";
    }
  }
  if (a.descriptors.size() != b.descriptors.size() ||
      (!a.descriptors.empty() && cv::norm(a.descriptors, b.descriptors, cv::NORM_INF) != 0)) {
    return ::testing::AssertionFailure() << "descriptors differ";
  }
  return ::testing::AssertionSuccess();
}

struct PartsCase {
  const char* what;
  const char* ffmpegArguments;  // the output's, after ffmpeg's noisy test source
  const char* file;
  bool convertedInBands;
};

void PrintTo(const PartsCase& c, std::ostream* out) { *out << c.what; }

class FramePartsInBands : public ::testing::TestWithParam<PartsCase> {};

// Converted, counted and reduced a band at a time, a frame gives the grey
// image, features and colour counts that converting it whole, resizing it
// and counting it give; the full-size frame is made only when asked for.
TEST_P(FramePartsInBands, AreThePartsOfTheWholeFrame) {
  const PartsCase& c = GetParam();
  const std::string video = ffmpegMadeOnce(
      std::string("-v error -y -f lavfi -i testsrc2=s=1280x720:r=25 -vf noise=alls=16:allf=t -frames:v 5 ") +
          c.ffmpegArguments,
      c.file);
  FrameSourcePtr source = openFrameSource(video);
  ASSERT_NE(source, nullptr);
  const double width = videoProperties(*source).width;
  const double scale = analysisScale(width);
  FrameParts inBands(FrameReduction{true, scale});
  FrameParts whole(FrameReduction{true, scale});
  PictureConverterPtr converter = createPictureConverter();
  PictureConverterPtr wholeConverter = createPictureConverter();
  DecodedPicture picture;
  int frames = 0;
  while (nextPicture(*source, picture) == PictureResult::picture) {
    EXPECT_EQ(picturesConvertInBands(picture), c.convertedInBands);
    inBands.make(*converter, picture, PartsAsked{true, false});
    whole.make(*wholeConverter, picture, PartsAsked{true, true});
    EXPECT_TRUE(inBands.madeInBands());
    EXPECT_FALSE(whole.madeInBands()) << "the full-size frame asked for, it is made whole";
    EXPECT_TRUE(inBands.bgr().empty()) << "the full-size frame is not made unasked";
    ASSERT_EQ(whole.bgr().size(), convertedSize(picture));
    ASSERT_EQ(inBands.grey().size(), whole.grey().size());
    EXPECT_EQ(cv::norm(inBands.grey(), whole.grey(), cv::NORM_INF), 0) << "frame " << frames;
    EXPECT_TRUE(sameFeatures(*inBands.features(), *whole.features())) << "frame " << frames;
    ASSERT_NE(inBands.colours(), nullptr);
    ASSERT_NE(whole.colours(), nullptr);
    EXPECT_TRUE(inBands.colours()->readable);
    EXPECT_EQ(inBands.colours()->bins, whole.colours()->bins) << "frame " << frames;
    EXPECT_EQ(inBands.colours()->bins, frameSignatureCounts(whole.bgr()).bins) << "frame " << frames;
    inBands.make(*converter, picture, PartsAsked{false, false});
    EXPECT_EQ(inBands.colours(), nullptr) << "colours are counted only when asked";
    EXPECT_TRUE(sameFeatures(*inBands.features(), *whole.features())) << "frame " << frames;
    ++frames;
  }
  EXPECT_EQ(frames, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FramePartsInBands,
    ::testing::Values(
        PartsCase{"H.264 4:2:0 at 1280 by 720", "-c:v libx264 -pix_fmt yuv420p", "parts_420.mp4", true},
        PartsCase{"H.264 4:2:2 at 848 by 480", "-c:v libx264 -pix_fmt yuv422p -s 848x480", "parts_422.mkv", true},
        PartsCase{"MJPEG at 1024 by 576: halved, the 2 x 2 mean", "-c:v mjpeg -pix_fmt yuvj420p -q:v 3 -s 1024x576",
                  "parts_mjpeg.avi", true},
        PartsCase{"FFV1 bgr0 at 701 by 395", "-c:v ffv1 -pix_fmt bgr0 -s 701x395", "parts_bgr0.mkv", true},
        PartsCase{"H.264 4:4:4, converted whole and reduced in bands", "-c:v libx264 -pix_fmt yuv444p",
                  "parts_444.mkv", false}),
    CaseName());

}  // namespace
