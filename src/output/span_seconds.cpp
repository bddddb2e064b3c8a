#include "output/span_seconds.h"

#include "output/export_timecode.h"

// Frame n ends at n frames of the rate the video stands for (30000/1001 for 29.97).
SpanSeconds spanSeconds(const ExportItem& item, const ExportVideo& video) {
  const double rate = timecodeRate(video.fps).exactRate;
  return {(item.firstFrame - 1) / rate, item.lastFrame / rate};
}
