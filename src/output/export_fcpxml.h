#pragma once
// The shots (or scenes) as an FCPXML 1.9 document: the video as one asset
// (its sound kept), a library with one event and one project whose sequence
// holds an asset-clip per span on the grid of the video's nominal rate, every
// time a whole number of frames of it. A shot export with the scene table
// marks where each scene starts on the clip it starts in; confirmed gradual
// transitions are cross dissolves of their detected length, centred on the
// border they lie across.
#include <string>

#include "output/project_grid.h"
#include "output/export_media.h"
#include "output/export_table.h"

namespace shotscene_internal {

std::string exportFcpxml(const ExportTable& table, const ExportVideo& video,
                         const ProjectGrid& grid, const ExportMedia& media);

}  // namespace shotscene_internal
