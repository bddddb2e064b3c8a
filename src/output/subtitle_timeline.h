#pragma once
// Subtitle timelines: one block per shot or scene, shown from its first to
// its last frame, labelled with the spans of its group of five.
#include <string>
#include <vector>

#include "output/time_text.h"
#include "records/timeline_span.h"

namespace shotscene_internal {

// The whole timeline: one numbered block per span. Label is "Shot" or
// "Scene"; fps the video's rate.
std::string subtitleTimelineText(const std::string& label, const std::vector<TimelineSpan>& spans, float fps);

}  // namespace shotscene_internal
