#pragma once

namespace shotscene_internal {

// One block of a subtitle timeline: a shot or scene from its first to its last frame.
struct TimelineSpan {
  double firstFrame;  // 1-based
  double lastFrame;   // 1-based, inclusive
};

}  // namespace shotscene_internal
