#pragma once
// The shots (or scenes) as an XML interchange document of the older kind
// (xmeml version 5): one sequence whose video track holds a clipitem per
// span, in, out, start and end counted in frames of the nominal rate (a
// timebase of 24, 30 or 60 with ntsc TRUE for 23.976, 29.97 and 59.94), the
// video as one file with a file:// pathurl, an audio track of the same spans
// when the video has sound, scenes as markers on the clip each starts in, and
// confirmed gradual transitions as centred transitionitems.
#include <string>

#include "output/project_grid.h"
#include "output/export_media.h"
#include "output/export_table.h"

namespace shotscene_internal {

std::string exportXmeml(const ExportTable& table, const ExportVideo& video,
                        const ProjectGrid& grid, const ExportMedia& media);

}  // namespace shotscene_internal
