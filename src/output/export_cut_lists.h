#pragma once
// Where each shot starts, as encoders and subtitle tools read it: frames
// counted from 0 as an encoder counts the frames it is given, so the frame
// the tables number n is frame n - 1 here.
#include <string>

#include "output/export_table.h"

namespace shotscene_internal {

// x264's and x265's --qpfile: "K I -1" for each shot's first frame K, so
// that the encoder starts every shot with a key frame (IDR) at the quantiser
// it would choose itself.
std::string exportQpfile(const ExportTable& shots);

// Subtitle editors' keyframe list: "# keyframe format v1", "fps 0" (the
// times come from the video itself), then each shot's first frame, a line each.
std::string exportKeyframeList(const ExportTable& shots);

// A JSON object for the tools that split an encode at scene changes: the
// video, the rate it stands for (30000/1001 for 29.97) and its frame count, the frames where a cut starts a new shot
// ("cuts"), and each shot ("shots") from its first frame to the frame after
// its last, with their times in seconds.
std::string exportScenesJson(const ExportTable& shots, const ExportVideo& video);

}  // namespace shotscene_internal
