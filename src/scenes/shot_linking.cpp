/*
 * Votes for scene starts by running each trial in turn: pairs of similar shots are linked, the
 * links become a symmetric matrix, and a scene starts where no link crosses the boundary between
 * two neighbouring shots. One distance cache serves all trials, so a distance computed in one is
 * reused in the next, while blocked pairs, links and starts are rebuilt per trial. The cache must
 * therefore hold nothing that depends on a trial's frame gap or threshold.
 */
#include "scenes/shot_linking.h"

namespace shotscene_internal {

namespace {

std::size_t cell(int shotCount, int row, int column) {
  // Widened before multiplying, so that a large row times shotCount does not overflow int.
  return static_cast<std::size_t>(row) * shotCount + column;
}

std::vector<int> adjacencyOf(const std::vector<ShotLink>& links, int linkCount, int shotCount) {
  std::vector<int> adjacency(static_cast<std::size_t>(shotCount) * shotCount, 0);
  for (int l = 0; l < linkCount; ++l) {
    adjacency[cell(shotCount, links[l].earlierShot, links[l].laterShot)] = 1;
    adjacency[cell(shotCount, links[l].laterShot, links[l].earlierShot)] = 1;
  }
  // Each shot reaches itself; without this an unlinked shot would have no entry in its row and
  // could not pass the start test in collectSceneStarts.
  for (int s = 0; s < shotCount; ++s) adjacency[cell(shotCount, s, s)] = 1;
  return adjacency;
}

}  // namespace

DistanceCache makeDistanceCache(const std::vector<ShotRow>& rows, int shotCount) {
  DistanceCache cache;
  cache.shotCount = shotCount;
  cache.cells.assign(static_cast<std::size_t>(shotCount) * shotCount, 0.0f);
  for (int k = 0; k < shotCount; ++k) {
    cache.at(k, k) = 1.0f;
    for (int i = 0; i < k; ++i) {
      if (framesBetween(rows[i], rows[k]) >= kFarApartFrames) {
        cache.at(k, i) = 1.0f;
        cache.at(i, k) = 1.0f;
      }
    }
  }
  return cache;
}

float cachedShotDistance(DistanceCache& cache, const std::vector<KeyframeSignature>& signatures,
                         int i, int j) {
  const float distance = shotDistance(signatures, i, j);
  cache.at(i, j) = distance;
  cache.at(j, i) = distance;
  return distance;
}

int findShotLinks(std::vector<int>& blockedPairs, DistanceCache& cache,
                  const std::vector<KeyframeSignature>& signatures,
                  const std::vector<ShotRow>& rows, std::vector<ShotLink>& links, int shotCount,
                  int maxFrameGap, double linkThreshold) {
  const int n = shotCount;
  blockedPairs.assign(static_cast<std::size_t>(n) * n, 0);
  for (std::size_t c = 0; c < blockedPairs.size(); ++c) {
    // The exact comparison works because 1.0 is stored as a marker; a distance computed as 1.0 in
    // an earlier trial is blocked here too.
    blockedPairs[c] = cache.cells[c] == 1.0f ? 1 : 0;
  }
  for (int later = 1; later < n; ++later) {
    for (int earlier = 0; earlier < later; ++earlier) {
      if (blockedPairs[cell(n, later, earlier)] == 0 &&
          framesBetween(rows[earlier], rows[later]) > maxFrameGap) {
        // The gap belongs to this trial, so it is marked here and not in the cache, where it would
        // also bar later trials with a wider gap.
        blockedPairs[cell(n, later, earlier)] = 1;
        blockedPairs[cell(n, earlier, later)] = 1;
      }
    }
  }
  links.clear();
  // Longest first, so a wide link spares the pairs within it. With n = 5, a link (1, 3) blocks (1,
  // 2) and (2, 3), but (2, 4) is still examined and may overlap it.
  for (int span = n - 1; span >= 1; --span) {
    for (int i = 0; i + span < n; ++i) {
      const int j = i + span;
      if (blockedPairs[cell(n, i, j)] == 1) continue;
      const float cached = cache.at(i, j);
      // A true distance of 0.0 looks uncomputed and is computed again at each use.
      const float distance = cached != 0.0f ? cached : cachedShotDistance(cache, signatures, i, j);
      if (static_cast<double>(distance) < linkThreshold) {
        links.push_back(ShotLink{i, j});
        // Everything inside the span is one scene already in this trial.
        for (int r = i; r <= j; ++r) {
          for (int c = i; c <= j; ++c) blockedPairs[cell(n, r, c)] = 1;
        }
      }
    }
  }
  return static_cast<int>(links.size());
}

int collectSceneStarts(int shotCount, const std::vector<int>& adjacency, std::vector<int>& starts) {
  const int n = shotCount;
  starts.clear();
  std::vector<int> reach(n > 0 ? n : 0);
  std::vector<int> back(n > 0 ? n : 0);
  int runningReach = 0;
  for (int i = 0; i < n; ++i) {
    int greatest = 0;
    int smallest = n;
    for (int j = 0; j < n; ++j) {
      if (adjacency[cell(n, i, j)] != 1) continue;
      if (j > greatest) greatest = j;
      if (j < smallest) smallest = j;
    }
    if (greatest > runningReach) runningReach = greatest;
    reach[i] = runningReach;
    back[i] = smallest;
  }
  // A boundary holds when no shot up to c reaches past c and shot c + 1 has no link backwards.
  // With 5 shots and the single link (0, 2), reach is 2 2 2 3 4 and back is 0 1 0 3 4, so the
  // starts are 3 and 4.
  for (int c = 0; c + 1 < n; ++c) {
    if (reach[c] == c && back[c + 1] == c + 1) starts.push_back(c + 1);
  }
  return static_cast<int>(starts.size());
}

std::vector<int> literalSceneStartVotes(const std::vector<ShotRow>& rows,
                                        const std::vector<KeyframeSignature>& signatures,
                                        int shotCount, const std::vector<LinkTrial>& trials) {
  const int n = shotCount > 0 ? shotCount : 0;
  std::vector<int> votes(n, 0);
  DistanceCache cache = makeDistanceCache(rows, n);
  std::vector<int> blockedPairs;
  std::vector<ShotLink> links;
  std::vector<int> starts;
  for (const LinkTrial& trial : trials) {
    const int linkCount = findShotLinks(blockedPairs, cache, signatures, rows, links, n,
                                        trial.maxFrameGap, trial.linkThreshold);
    collectSceneStarts(n, adjacencyOf(links, linkCount, n), starts);
    for (int start : starts) ++votes[start];
  }
  return votes;
}

}  // namespace shotscene_internal
