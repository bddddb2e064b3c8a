#pragma once
// Times of frame edges as the exports write them. A frame edge is counted by
// the frames shown before it: edge 0 is the start of the video, edge n the
// end of 1-based frame n, at n / fps seconds, the clock of the subtitle
// timelines. A shot from frame a to frame b spans the edges a - 1 and b.
#include <string>

#include "output/time_text.h"

namespace shotscene_internal {

// How timecode counts the video's rate.
struct TimecodeRate {
  int framesPerSecond = 25;  // nominal count per second: 24 for 23.976, 30 for 29.97
  bool dropFrame = false;    // 29.97 and 59.94 skip frame labels to keep to the clock
  double exactRate = 25;     // frames per second: 30000/1001 for 29.97
};

// The rate the analysis reads (a float) taken to the broadcast rate it stands for.
TimecodeRate timecodeRate(float fps);

// Seconds at a frame edge, edge / fps with the float rate the analysis reads.
double edgeSeconds(long long edge, float fps);

// "S.mmm", rounded to the millisecond.
std::string secondsText(double seconds);

// SMPTE timecode "HH:MM:SS:FF" of a frame edge, "HH:MM:SS;FF" when dropping frames.
std::string timecodeText(long long edge, const TimecodeRate& rate);

// The frame edge a timecode "HH:MM:SS:FF" labels at the rate's count ("HH:MM:SS;FF",
// or '.' or ',' before the frames, for drop-frame labels); dropFrame says which
// it was. False for a text that is no timecode, a frame or second past the
// count, or drop-frame labels at a rate that drops none or a label it skips.
bool timecodeEdge(const std::string& text, const TimecodeRate& rate, long long& edge, bool& dropFrame);

}  // namespace shotscene_internal
