// The shots told while the decode goes on: each shot told as settled is a
// shot of the final list, with its keyframes, told in order and without a
// gap; a stretch told as possible holds every final shot of it among its
// possible shots; and by the end of the decode everything but the last
// shots has been told. Edits of cuts, fades, dissolves and wipes, and of
// fades alone (no abrupt cut to settle a stretch at).
#include "shots/shot_forecast.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shots/frame_pipeline.h"
#include "shots/shot_segmentation.h"
#include "support/made_once.h"
#include "support/test_support.h"
#include "video/video_probe.h"

using namespace shotscene_internal;

namespace {

struct ForecastCase {
  std::string what;
  std::string graph;  // joins the inputs [0] ... [7], five seconds each, into [v]
};

void PrintTo(const ForecastCase& c, std::ostream* out) { *out << c.what; }

constexpr const char* kSources[] = {"testsrc2", "mandelbrot", "smptebars,hue=H=t", "testsrc",
                                    "life=s=192x144:mold=10:r=25:ratio=0.1", "cellauto=s=192x144:r=25",
                                    "rgbtestsrc,hue=H=2*t", "yuvtestsrc,hue=s=0.5"};

std::string editOf(const ForecastCase& c) {
  std::string command = "-v error -y";
  for (const char* source : kSources) {
    // The sources without options of their own are given the size and rate.
    std::string input = source;
    const std::size_t filters = std::min(input.find(','), input.size());
    if (input.substr(0, filters).find('=') == std::string::npos) input.insert(filters, "=s=192x144:r=25");
    command += " -t 5 -f lavfi -i " + input;
  }
  return ffmpegMadeOnce(command + " -filter_complex '" + c.graph + "' -map '[v]' -c:v ffv1 -pix_fmt yuv420p",
                        "edit.avi");
}

bool sameShot(const ShotRecord& a, const ShotRecord& b) {
  return a.firstFrame == b.firstFrame && a.lastFrame == b.lastFrame && a.keyframe1 == b.keyframe1 &&
         a.keyframe2 == b.keyframe2 && a.keyframe3 == b.keyframe3;
}

class ShotsTold : public ::testing::TestWithParam<ForecastCase> {};

TEST_P(ShotsTold, AreTheFinalShotsInOrderWhileTheDecodeGoesOn) {
  const std::string video = editOf(GetParam());
  VideoProbe probe = probeVideo(video);
  ASSERT_EQ(probe.problem, "");
  std::vector<ForecastShots> told;
  ShotFindings findings;
  ASSERT_EQ(runShotSegmentation(probe, probe.video, false, true, findings, nullptr, nullptr, nullptr,
                                [&](const ForecastShots& shots) { told.push_back(shots); }),
            RunOutcome::completed);
  const std::vector<ShotRecord>& shots = findings.shots;
  ASSERT_GE(shots.size(), 4u) << "the edit's transitions are found";

  int through = 0;
  std::size_t next = 0;  // the final shot the next one told must be
  int settledCount = 0;
  for (const ForecastShots& stretch : told) {
    ASSERT_GT(stretch.toldThrough, through) << "told in order";
    if (stretch.possible.empty()) {
      for (const ShotRecord& shot : stretch.settled) {
        ASSERT_LT(next, shots.size());
        EXPECT_TRUE(sameShot(shot, shots[next])) << "told " << shot.firstFrame << "-" << shot.lastFrame
                                                 << ", the list has " << shots[next].firstFrame << "-"
                                                 << shots[next].lastFrame;
        EXPECT_EQ(shot.firstFrame, through + 1) << "no gap";
        through = shot.lastFrame;
        ++next;
        ++settledCount;
      }
      EXPECT_EQ(stretch.toldThrough, through);
      continue;
    }
    for (; next < shots.size() && shots[next].lastFrame <= stretch.toldThrough; ++next) {
      bool among = false;
      for (const ShotRecord& possible : stretch.possible) among = among || sameShot(possible, shots[next]);
      EXPECT_TRUE(among) << "the shot " << shots[next].firstFrame << "-" << shots[next].lastFrame;
    }
    through = stretch.toldThrough;
  }
  EXPECT_GT(settledCount, 2);
  // Only the shots the decode's last ten seconds or so may still change wait for its end.
  for (const ShotRecord& shot : shots) {
    if (shot.lastFrame < findings.frameCount - 250) {
      EXPECT_LE(shot.lastFrame, through) << "not told";
    }
  }
}

// Where the decode checks no candidate (the pair features are not those the
// check compares), a stretch up to an abrupt cut with a likely transition
// inside is told as every shot the transitions may leave, the final shots
// among them; the pairs of the whole decode are followed again here as the
// frame loop hands them on.
TEST(ShotsToldUnchecked, AreEveryShotTheLikelyTransitionsMayLeave) {
  const std::string video = editOf(ForecastCase{"", "[1][2]xfade=transition=fade:duration=1:offset=4[a];"
                                                    "[3][4]xfade=transition=dissolve:duration=1:offset=4[b];"
                                                    "[0][a][b][5][6][7]concat=n=6[v]"});
  VideoProbe probe = probeVideo(video);
  ShotFindings findings;
  ASSERT_EQ(runShotSegmentation(probe, probe.video, false, true, findings), RunOutcome::completed);
  const PairMeasurements measured = measureVideoPairs(video, {false, 1.0}, 2);
  TransitionForecast likely;
  std::vector<ForecastShots> told;
  ShotForecast forecast(likely, nullptr, 25.0f, [&](const ForecastShots& shots) { told.push_back(shots); });
  std::vector<PairScores> pairs;
  for (const PairScores& pair : measured.pairs) {
    pairs.push_back(pair);
    // A flash is known once the frame after it is.
    std::vector<int> flashes;
    for (int flash : measured.isolatedFrames) {
      if (flash < static_cast<int>(pairs.size()) - 1) flashes.push_back(flash);
    }
    likely.followPairs(pairs, flashes);
    forecast.followPairs(pairs, flashes);
  }
  int possibleStretches = 0;
  std::size_t next = 0;
  for (const ForecastShots& stretch : told) {
    possibleStretches += stretch.possible.empty() ? 0 : 1;
    for (; next < findings.shots.size() && findings.shots[next].lastFrame <= stretch.toldThrough; ++next) {
      const std::vector<ShotRecord>& among = stretch.possible.empty() ? stretch.settled : stretch.possible;
      EXPECT_TRUE(std::any_of(among.begin(), among.end(),
                              [&](const ShotRecord& shot) { return sameShot(shot, findings.shots[next]); }))
          << "the shot " << findings.shots[next].firstFrame << "-" << findings.shots[next].lastFrame;
    }
  }
  EXPECT_GE(possibleStretches, 2) << "the fade and the dissolve";
  EXPECT_EQ(next, findings.shots.size() - 1) << "every shot but the last";
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ShotsTold,
    ::testing::Values(
        ForecastCase{"cuts fades dissolves and wipes",
                     "[1][2]xfade=transition=fade:duration=1:offset=4[a];"
                     "[3][4]xfade=transition=dissolve:duration=1:offset=4[b];"
                     "[6][7]xfade=transition=wipeleft:duration=1:offset=4[c];"
                     "[0][a][b][5][c]concat=n=5[v]"},
        ForecastCase{"fades through black alone",
                     "[0][1]xfade=transition=fadeblack:duration=1:offset=4[a];"
                     "[a][2]xfade=transition=fadeblack:duration=1:offset=8[b];"
                     "[b][3]xfade=transition=fadeblack:duration=1:offset=12[c];"
                     "[c][4]xfade=transition=fadeblack:duration=1:offset=16[d];"
                     "[d][5]xfade=transition=fadeblack:duration=1:offset=20[e];"
                     "[e][6]xfade=transition=fadeblack:duration=1:offset=24[f];"
                     "[f][7]xfade=transition=fadeblack:duration=1:offset=28[v]"}),
    CaseName());

}  // namespace
