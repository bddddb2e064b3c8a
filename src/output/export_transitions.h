#pragma once
// The gradual transitions a timeline export carries, from the transitions
// table shotscene-report writes beside the video ("<base>_transitions.csv",
// transition_table.h), checked against the shot table: its cuts lie on the
// table's borders, each confirmed gradual transition lies across one, and
// every border is one or the other. A table of another run is ignored.
#include <string>
#include <vector>

#include "output/export_table.h"
#include "output/export_timing.h"

namespace shotscene_internal {

// Reads the table beside the video, when there is one, into table.transitions.
// The borders are those of table's items: a scene export carries the
// transitions at scene borders.
void loadExportTransitions(const std::string& videoPath, ExportTable& table);

// Where a transition lies on the grid around the border between items
// `before` and `before + 1` of placements: as long as its window is shown,
// centred on the border, and within the half of each item beside it, so that
// two transitions never meet.
struct GridTransition {
  std::size_t before = 0;     // the item it leaves
  long long inOffset = 0;     // grid frames of it before the border
  long long outOffset = 0;    // grid frames of it after the border
  bool wipe = false;
  std::size_t gradual = 0;    // its entry in table.transitions.gradual
};
std::vector<GridTransition> gridTransitions(const ExportTiming& timing, const ExportTable& table,
                                            const std::vector<GridPlacement>& placements);

}  // namespace shotscene_internal
