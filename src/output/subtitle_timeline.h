#pragma once
// Subtitle timelines: one block per shot or scene, shown from its first to
// its last frame, labelled with the spans of its group of five.
#include <string>
#include <vector>

#include "output/time_text.h"
#include "records/timeline_span.h"

// Creates (replaces) fileName. Label is "Shot" or "Scene"; fps the video's rate.
// Returns false when the file could not be written completely.
bool writeSubtitleTimeline(const std::string& fileName, const std::string& label,
                           const std::vector<TimelineSpan>& spans, float fps);
