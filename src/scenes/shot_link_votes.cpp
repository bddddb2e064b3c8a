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
// later trials, but such a pair could never pass anyway: a drawn threshold is
// at most 0.75. A distance of exactly 0.0 is recomputed, and recomputing
// gives 0.0.
//
// Per trial, each shot c then needs only the farthest later shot that it
// joins; with the rows in time order the pairs within maxFrameGap form a
// prefix of c's close partners, and a range-minimum table over their
// distances finds the farthest partner below the threshold in log time.
#include <algorithm>

#include "scenes/shot_link_votes.h"
#include "scenes/shot_linking.h"

namespace shotscene_internal {

namespace {

// Close partners of every shot: the later shots fewer than 4 300 frames
// away, with a range-minimum table over their distances. Each shot's table
// lies in one piece, level after level, so a trial's look-ups for one shot
// stay within a few kilobytes.
struct ClosePartners {
  std::vector<std::size_t> firstEntry;  // per shot, into minima
  std::vector<int> partnerCount;        // per shot; partner t is shot c + 1 + t
  // minima[firstEntry[c] + l * partnerCount[c] + t] = least distance of
  // partners t .. t + 2^l - 1 of shot c.
  std::vector<float> minima;

  float least(int c, int level, int t) const {
    return minima[firstEntry[c] + static_cast<std::size_t>(level) * partnerCount[c] + t];
  }
};

bool firstFramesInTimeOrder(const std::vector<ShotRow>& rows, int shotCount) {
  for (int s = 1; s < shotCount; ++s) {
    if (rows[s].firstFrame < rows[s - 1].firstFrame) return false;
  }
  return true;
}

// Levels l with 2^l <= count.
int levelsFor(int count) {
  int levels = 1;
  while ((2 << (levels - 1)) <= count) ++levels;
  return levels;
}

// With first frames in time order the frames between shot c and a later
// shot never shrink as the later shot moves on, so the close partners are
// the shots c + 1 up to the first far one.
ClosePartners findClosePartners(const std::vector<ShotRow>& rows,
                                const std::vector<KeyframeSignature>& signatures, int shotCount) {
  ClosePartners partners;
  partners.firstEntry.resize(shotCount);
  partners.partnerCount.resize(shotCount);
  for (int c = 0; c < shotCount; ++c) {
    int count = 0;
    while (c + 1 + count < shotCount &&
           framesBetween(rows[c], rows[c + 1 + count]) < kFarApartFrames) {
      ++count;
    }
    partners.partnerCount[c] = count;
    partners.firstEntry[c] = partners.minima.size();
    if (count == 0) continue;
    const int levels = levelsFor(count);
    const std::size_t base = partners.minima.size();
    partners.minima.resize(base + static_cast<std::size_t>(levels) * count, 0.0f);
    float* table = partners.minima.data() + base;
    for (int t = 0; t < count; ++t) table[t] = shotDistance(signatures, c, c + 1 + t);
    for (int l = 1; l < levels; ++l) {
      const float* shorter = table + static_cast<std::size_t>(l - 1) * count;
      float* longer = table + static_cast<std::size_t>(l) * count;
      const int half = 1 << (l - 1);
      for (int t = 0; t + 2 * half <= count; ++t) longer[t] = std::min(shorter[t], shorter[t + half]);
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
  if (passes(partners.least(c, 0, last), linkThreshold)) return last;
  const int length = last - first + 1;
  int level = 0;
  while ((2 << level) <= length) ++level;
  const float least =
      std::min(partners.least(c, level, first), partners.least(c, level, last - (1 << level) + 1));
  if (!passes(least, linkThreshold)) return -1;
  // Step back over the run of failing partners that ends at `last`.
  int t = last;
  for (int l = levelsFor(partners.partnerCount[c]) - 1; l >= 0; --l) {
    const int start = t - (1 << l) + 1;
    if (start >= first && !passes(partners.least(c, l, start), linkThreshold)) t = start - 1;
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
      const int first = std::max(0, reach - c);  // only partners beyond the reach can extend it
      if (first < partners.partnerCount[c]) {
        const int reachable =
            partnersWithinGap(rows, c, partners.partnerCount[c], trial.maxFrameGap);
        if (first < reachable) {
          const int t =
              farthestPassingPartner(partners, c, first, reachable - 1, trial.linkThreshold);
          if (t >= 0) reach = c + 1 + t;
        }
      }
      if (reach <= c) ++votes[c + 1];
    }
  }
  return votes;
}

}  // namespace shotscene_internal
