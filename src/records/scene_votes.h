#pragma once
// How the scene vote went at every border between two shots of the shot
// table: how many of the linking trials started a scene there (the others
// linked across it), and what the border rules made of that.
#include <vector>

namespace shotscene_internal {

enum class BorderDecision {
  border,           // enough trials started a scene here
  linkedTooOften,   // too few trials started a scene here
  besideDoubtful,   // the border before drew nearly enough: this one needed the strong share
  afterStrongPair,  // the two borders before drew strong and fair votes: no third in a row
  nearStart,        // the vote never places a border before the third shot
  nearEnd,          // nor before either of the last two shots
};

struct ShotBorderVote {
  int firstFrame = 0;    // 1-based: the first frame of the shot after the border
  int sceneStarts = -1;  // trials that started a scene at that shot; -1 for the last shot, which no trial sees
  BorderDecision decision = BorderDecision::nearStart;
};

struct SceneVotes {
  int trialCount = 0;
  int borderVotes = 0;        // a border needs more scene starts than this
  int strongBorderVotes = 0;  // and more than this right after a border that drew nearly enough
  std::vector<ShotBorderVote> borders;  // one per border between two rows of the shot table, in order
};

}  // namespace shotscene_internal
