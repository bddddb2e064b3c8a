#pragma once
// The shots (or scenes) as an MLT XML document, as melt renders it and video
// editors built on it open it: the profile of the video (its size, its pixels'
// shape, its nominal rate as a fraction), one producer for the video by its
// absolute path, and a playlist of one entry per span, in and out counted in
// frames of that rate (out inclusive), a blank wherever the table skips frames;
// the track named and marked as an editable timeline, with the scenes (on a
// shot export with the scene table) as markers where they start.
#include <string>

#include "output/project_grid.h"
#include "output/export_media.h"
#include "output/export_table.h"

namespace shotscene_internal {

std::string exportMlt(const ExportTable& table, const ExportVideo& video, const ProjectGrid& grid,
                      const ExportMedia& media);

}  // namespace shotscene_internal
