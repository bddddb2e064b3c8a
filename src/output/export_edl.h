#pragma once
// The shots (or scenes) as a CMX 3600 edit decision list: one cut event each,
// source and record timecodes at the video's rate (drop-frame for 29.97 and
// 59.94), the record side laid as the video's own time.
#include <string>

#include "output/export_table.h"

std::string exportEdl(const ExportTable& table, const ExportVideo& video);

// The reel name of a video file: at most eight capitals, digits and '_',
// from the file name before its first '.'; "AX" when nothing is left.
std::string edlReelName(const std::string& fileName);
