#pragma once
// Subtitle timelines: one block per shot or scene, shown from its first to
// its last frame, labelled with the spans of its group of five.
#include <string>
#include <vector>

struct TimelineSpan {
  double firstFrame;  // 1-based
  double lastFrame;   // 1-based, inclusive
};

// The whole timeline: one numbered block per span. Label is "Shot" or
// "Scene"; fps the video's rate.
std::string subtitleTimelineText(const std::string& label, const std::vector<TimelineSpan>& spans, float fps);

// The same text written as fileName, whole or not at all (replacing an
// earlier file). Returns false when it could not be written.
bool writeSubtitleTimeline(const std::string& fileName, const std::string& label,
                           const std::vector<TimelineSpan>& spans, float fps);

// The text of one frame time, "HH:MM:SS.mmm" (hours widen past 99).
std::string subtitleTime(double frameNumber, float fps);
