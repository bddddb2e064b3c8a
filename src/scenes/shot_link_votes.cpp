// The trials at film scale.
//
// What a trial decides is only which boundaries some link spans: shot c + 1
// starts a scene exactly when no link joins a shot at or before c to one
// after c. The literal trial links a pair (i, j) when it is examined and
// passes; a pair that would pass but is skipped lies inside the span of an
// earlier, longer link. So the union of the link spans equals the union of
// the spans of every pair that would pass on its own, and the order of
// examination does not matter. A pair passes on its own exactly when
//   - fewer than 4 300 frames lie between the shots (the far-apart cells),
//   - no more than maxFrameGap frames lie between them, and
//   - its colour distance is below linkThreshold.
// The distance is a pure function of the two shots, so caching it cannot
// change it. A computed distance of exactly 1.0 turns the pair far apart for
// later trials, but such a pair could never pass anyway: the threshold is at
// most 0.75. A distance of exactly 0.0 is recomputed, and recomputing gives 0.0.
//
// Per trial, each shot c then needs only the farthest later shot that it
// joins; with the rows in time order the pairs within maxFrameGap form a
// prefix of c's close partners, and a range-minimum table over their
// distances finds the farthest partner below the threshold in log time.
#include <algorithm>

#include "scenes/shot_linking.h"

namespace {

// Close partners of every shot: the later shots fewer than 4 300 frames
// away, as one run of distances per shot, with a range-minimum table.
struct ClosePartners {
  std::vector<std::size_t> firstPair;  // per shot, into the distance runs
  std::vector<int> partnerCount;       // per shot; partner t is shot c + 1 + t
  // minima[l][firstPair[c] + t] = least distance of partners t .. t + 2^l - 1.
  std::vector<std::vector<float>> minima;
};

bool firstFramesInTimeOrder(const std::vector<ShotRow>& rows, int shotCount) {
  for (int s = 1; s < shotCount; ++s) {
    if (rows[s].firstFrame < rows[s - 1].firstFrame) return false;
  }
  return true;
}

int levelsFor(int longestRun) {
  int levels = 1;
  while ((1 << levels) <= longestRun) ++levels;
  return levels;
}

// With first frames in time order the frames between shot c and a later
// shot never shrink as the later shot moves on, so the close partners are
// the shots c + 1 up to the first far one.
ClosePartners findClosePartners(const std::vector<ShotRow>& rows,
                                const std::vector<KeyframeSignature>& signatures, int shotCount) {
  ClosePartners partners;
  partners.firstPair.resize(shotCount);
  partners.partnerCount.resize(shotCount);
  std::vector<float> distances;
  int longestRun = 0;
  for (int c = 0; c < shotCount; ++c) {
    partners.firstPair[c] = distances.size();
    int count = 0;
    for (int j = c + 1; j < shotCount; ++j, ++count) {
      if (framesBetween(rows[c], rows[j]) >= kFarApartFrames) break;
      distances.push_back(shotDistance(signatures, c, j));
    }
    partners.partnerCount[c] = count;
    longestRun = std::max(longestRun, count);
  }
  const int levels = levelsFor(longestRun);
  partners.minima.resize(levels);
  partners.minima[0] = std::move(distances);
  for (int l = 1; l < levels; ++l) {
    const std::vector<float>& shorter = partners.minima[l - 1];
    std::vector<float>& longer = partners.minima[l];
    longer.assign(shorter.size(), 0.0f);
    const int half = 1 << (l - 1);
    for (int c = 0; c < shotCount; ++c) {
      const std::size_t base = partners.firstPair[c];
      for (int t = 0; t + 2 * half <= partners.partnerCount[c]; ++t) {
        longer[base + t] = std::min(shorter[base + t], shorter[base + t + half]);
      }
    }
  }
  return partners;
}

bool passes(float distance, double linkThreshold) {
  return static_cast<double>(distance) < linkThreshold;
}

// The number of c's partners with no more than maxFrameGap frames between.
int partnersWithinGap(const std::vector<ShotRow>& rows, int c, int partnerCount, int maxFrameGap) {
  int low = 0;
  int high = partnerCount;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (framesBetween(rows[c], rows[c + 1 + middle]) > maxFrameGap) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

// The greatest t in [first, last] whose distance passes, or -1.
int farthestPassingPartner(const ClosePartners& partners, int c, int first, int last,
                           double linkThreshold) {
  const std::size_t base = partners.firstPair[c];
  const int length = last - first + 1;
  int level = 0;
  while ((2 << level) <= length) ++level;
  const std::vector<float>& covering = partners.minima[level];
  const float least = std::min(covering[base + first], covering[base + last - (1 << level) + 1]);
  if (!passes(least, linkThreshold)) return -1;
  // Step back over the run of failing partners that ends at `last`.
  int t = last;
  for (int l = static_cast<int>(partners.minima.size()) - 1; l >= 0; --l) {
    const int start = t - (1 << l) + 1;
    if (start >= first && !passes(partners.minima[l][base + start], linkThreshold)) {
      t = start - 1;
    }
  }
  return t;
}

}  // namespace

std::vector<int> sceneStartVotes(const std::vector<ShotRow>& rows,
                                 const std::vector<KeyframeSignature>& signatures, int shotCount,
                                 const std::vector<LinkTrial>& trials) {
  const int n = shotCount > 0 ? shotCount : 0;
  // Rows out of time order come only from hand-made tables; the literal
  // trial handles them at its own pace.
  if (!firstFramesInTimeOrder(rows, n)) {
    return literalSceneStartVotes(rows, signatures, n, trials);
  }
  std::vector<int> votes(n, 0);
  if (n < 2) return votes;
  const ClosePartners partners = findClosePartners(rows, signatures, n);
  for (const LinkTrial& trial : trials) {
    int reach = 0;  // the farthest shot joined to any shot at or before c
    for (int c = 0; c + 1 < n; ++c) {
      const int reachable = partnersWithinGap(rows, c, partners.partnerCount[c], trial.maxFrameGap);
      const int first = std::max(0, reach - c);  // only partners beyond the reach can extend it
      if (first < reachable) {
        const int t = farthestPassingPartner(partners, c, first, reachable - 1, trial.linkThreshold);
        if (t >= 0) reach = c + 1 + t;
      }
      if (reach <= c) ++votes[c + 1];
    }
  }
  return votes;
}
