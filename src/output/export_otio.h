#pragma once
// The shots (or scenes) as an OpenTimelineIO timeline in JSON: one video track
// with a clip per span over the video (a relative URL), rational times at the
// video's rate, a gap wherever the table skips frames, and the scenes as
// markers on the track when a shot export has the scene table.
#include <string>

#include "output/export_table.h"

namespace shotscene_internal {

std::string exportOtio(const ExportTable& table, const ExportVideo& video);

}  // namespace shotscene_internal
