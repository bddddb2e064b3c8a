#pragma once
// When a span of frames is shown, as the chapters and the cut lists give it:
// from its first frame's time to the end of its last frame, in seconds from
// the first frame of the video.
#include "output/export_table.h"

struct SpanSeconds {
  double start = 0;
  double end = 0;
};

SpanSeconds spanSeconds(const ExportItem& item, const ExportVideo& video);
