/*
 * Lays an export table on the grid of the nominal rate for the project formats. The placements are
 * computed first, because the asset length, the scene marks and the transitions are worked out
 * from them; placement k belongs to table item k.
 */
#include "output/project_grid.h"

#include <algorithm>

#include "output/export_transitions.h"

namespace shotscene_internal {

ProjectGrid projectGrid(const ExportTable& table, const ExportTiming& timing) {
  ProjectGrid grid;
  grid.rate = timing.nominalRate;
  grid.timecode = timing.timecodeRate;
  grid.startTimecodeFrames = timing.start.frames;
  grid.placements = gridPlacements(timing, table.items);
  const long long tableFrames = table.items.empty() ? 0 : table.items.back().lastFrame;
  const long long frames = std::max(tableFrames, static_cast<long long>(timing.frameSeconds.size()));
  if (frames > 0) grid.assetFrames = gridSpan(timing, 1, static_cast<int>(frames)).duration;
  if (!grid.placements.empty()) {
    const GridPlacement& last = grid.placements.back();
    // The asset must reach the end of the last clip's source range, even where that lies past the
    // span of the counted frames.
    grid.assetFrames = std::max(grid.assetFrames, last.sourceIn + last.duration);
  }
  for (const ExportItem& scene : table.sceneItems) {
    for (std::size_t k = 0; k < table.items.size(); ++k) {
      const ExportItem& item = table.items[k];
      if (scene.firstFrame < item.firstFrame || scene.firstFrame > item.lastFrame) continue;
      // Within its item, where the item was laid one grid frame on at least.
      const GridPlacement& placed = grid.placements[k];
      const long long at = gridSpan(timing, scene.firstFrame, scene.firstFrame).in;
      // A clip at sourceIn 10 with duration 1 holds grid frame 10 alone, so a scene start that
      // falls on 11 is marked at 10.
      grid.sceneMarks.push_back(
          {k, std::clamp(at, placed.sourceIn, placed.sourceIn + placed.duration - 1), scene.number});
      break;
    }
  }
  for (const GridTransition& transition : gridTransitions(timing, table, grid.placements)) {
    const std::size_t incoming = transition.before + 1;
    // Across a gap there is no second clip to mix with.
    if (table.items[transition.before].lastFrame + 1 != table.items[incoming].firstFrame) continue;
    // A border at record frame 100 with offsets 5 before and 7 after gives start 95 and duration
    // 12.
    grid.transitions.push_back({incoming, grid.placements[incoming].recordIn - transition.inOffset,
                                transition.inOffset + transition.outOffset, transition.wipe});
  }
  return grid;
}

}  // namespace shotscene_internal
