// Times the scene grouping at film scale: 3 000 shots of 40 frames with
// random colour signatures, 10 000 trials, votes and borders; and, beside it,
// the literal trials over n x n matrices for 500 shots.
//   scene_grouping_bench [shots] [literal shots]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "scenes/scene_borders.h"
#include "scenes/scene_records.h"
#include "scenes/shot_link_votes.h"
#include "scenes/shot_linking.h"

using namespace shotscene_internal;

namespace {

constexpr int kShotFrames = 40;

std::vector<ShotRow> evenShots(int count) {
  std::vector<ShotRow> rows;
  for (int s = 0; s < count; ++s) {
    // Frame numbers are 1-based and inclusive: shot 0 is frames 1 to 40 with keyframes 11, 21 and
    // 31, and shot 1 starts at 41.
    const float first = 1.0f + kShotFrames * s;
    rows.push_back(ShotRow{first, first + kShotFrames - 1, first + 10, first + 20, first + 30});
  }
  return rows;
}

// Histograms that sum to one per channel, as real keyframes give.
std::vector<KeyframeSignature> randomSignatures(int entries, unsigned seed) {
  // A fixed seed per call repeats the same signatures, so timings of different runs are of the
  // same input.
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> bin(0, 1);
  std::vector<KeyframeSignature> signatures(entries);
  for (KeyframeSignature& signature : signatures) {
    for (int channel = 0; channel < 3; ++channel) {
      float sum = 0;
      for (int b = 0; b < kSignatureBins; ++b) {
        // Stores the draw and adds it to the channel's sum in one step; the division has to wait
        // until the whole channel is summed.
        sum += signature.bins[channel * kSignatureBins + b] = bin(random);
      }
      for (int b = 0; b < kSignatureBins; ++b) signature.bins[channel * kSignatureBins + b] /= sum;
    }
  }
  return signatures;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int shots = argc > 1 ? std::atoi(argv[1]) : 3000;
  // The literal run uses the rows and signatures made for the first argument, so this count has to
  // stay within it.
  const int literalShots = argc > 2 ? std::atoi(argv[2]) : 500;
  cv::setNumThreads(1);

  const std::vector<ShotRow> rows = evenShots(shots + 1);
  // Three signatures per row, one for each of its keyframes, the extra row included.
  const std::vector<KeyframeSignature> signatures = randomSignatures(3 * (shots + 1), 1);

  auto start = std::chrono::steady_clock::now();
  // Drawn once and used by all three vote calls: the two ways can only be compared on the same
  // trials. The drawing counts towards the grouping time.
  const std::vector<LinkTrial> trials = drawLinkTrials(kLinkTrialCount);
  const std::vector<int> votes = sceneStartVotes(rows, signatures, shots, trials);
  const std::vector<int> borders = placeSceneBorders(votes, shots);
  const double groupingSeconds = secondsSince(start);

  start = std::chrono::steady_clock::now();
  // The last argument is the final frame of the grouped shots, 120000 by default; the extra row
  // lies beyond it.
  const std::vector<GroupedScene> scenes =
      assembleSceneRecords(rows, signatures, borders, shots * kShotFrames);
  const double representativeSeconds = secondsSince(start);

  start = std::chrono::steady_clock::now();
  const std::vector<int> literalVotes = literalSceneStartVotes(rows, signatures, literalShots, trials);
  const double literalSeconds = secondsSince(start);
  // Run after the literal clock was read, so it adds nothing to that time; it only supplies the
  // votes to compare.
  const std::vector<int> fastVotes = sceneStartVotes(rows, signatures, literalShots, trials);

  std::printf("film-scale trials, votes and borders, %d shots of %d frames: %.3f s (%zu borders)\n",
              shots, kShotFrames, groupingSeconds, borders.size());
  std::printf("representative keyframes of its %zu scenes: %.3f s\n", scenes.size(),
              representativeSeconds);
  std::printf("literal trials and votes, %d shots: %.3f s\n", literalShots, literalSeconds);
  std::printf("votes of the two ways for %d shots: %s\n", literalShots,
              literalVotes == fastVotes ? "equal" : "DIFFERENT");
  // Differing votes make the exit code 1, so a script can use the run as a check as well as a
  // timing.
  return literalVotes == fastVotes ? 0 : 1;
}
