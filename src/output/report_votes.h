#pragma once
// The scene vote as the report shows it: at every border between two shots,
// the share of the linking trials that linked across it, against the share
// below which a border lies; as a lane under the strip and as table rows.
#include <cstddef>
#include <string>

#include "output/report_strip.h"
#include "records/scene_votes.h"

namespace shotscene_internal {

// What the vote made of border `index` of votes.borders: "scene border:
// linked in 12% of the trials < 81%", "same scene: linked in 96% ≥ 81%".
std::string borderVoteDecision(const SceneVotes& votes, std::size_t index);

// The share linking across border `index`, as its figure on the strip: "96%".
std::string borderVoteFigure(const SceneVotes& votes, std::size_t index);

// The lane of the strip from `top`, `height` pixels: a point and a figure at
// every border, joined by a line, and the share that makes a border across it.
std::string voteLane(const SceneVotes& votes, const StripScale& scale, int stripPixels, int top, int height);

// A row of the boundary table per border.
std::string voteRows(const SceneVotes& votes);

}  // namespace shotscene_internal
