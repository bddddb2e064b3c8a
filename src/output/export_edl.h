#pragma once
// The shots (or scenes) as a CMX 3600 edit decision list: one cut event each
// on the video's reel, the file named on the line below it, source and record
// timecodes on the nominal grid from the start timecode (drop-frame as it
// counts), the record side laid as the video's own time.
#include <string>

#include "output/export_table.h"

namespace shotscene_internal {

std::string exportEdl(const ExportTable& table, const ExportVideo& video);

// The scenes as a marker list an editor takes onto its timeline: one event a
// frame long where each scene begins, on the record side, with its colour,
// name and length in frames on the line below ("|C:ResolveColorBlue |M:Scene
// 2 |D:412").
std::string exportSceneMarkers(const ExportTable& table, const ExportVideo& video);

// The reel name of a video file: at most eight capitals, digits and '_',
// from the file name before its first '.'; "AX" when nothing is left.
std::string edlReelName(const std::string& fileName);

}  // namespace shotscene_internal
