#pragma once
// When the frames of one video's export are shown, and where its shots or
// scenes lie on an editor's timeline. Every export takes its times from here:
// the tables and clocks (CSV) from each frame's own time, the timelines (EDL,
// OTIO and the editors' XML) from its place on the grid of the nominal rate,
// counted from the video's start timecode.
//
// Times count from the first frame's presentation time. A video whose frames
// all keep to the analysis's rate (within a millisecond) is timed as the
// subtitle timelines are, 1-based frame n starting at (n - 1) / rate; any
// other keeps each frame's own time. Frames past the last one known go on at
// the nominal rate.
#include <cstdint>
#include <string>
#include <vector>

#include "output/export_timecode.h"
#include "video/frame_times.h"

namespace shotscene_internal {

struct ExportItem;  // output/export_table.h

// A frame rate as an exact fraction: 30000/1001, 25/1.
struct FrameRate {
  long long numerator = 0;
  long long denominator = 1;
};

double framesPerSecond(const FrameRate& rate);

// The timecode the video's first frame carries on the nominal grid.
struct StartTimecode {
  long long frames = 0;  // frames counted at the nominal rate, skipped labels not counted
  std::string text;      // "01:00:00:00", "01:00:00;00" when it drops frames
  bool given = false;    // carried by the video or asked for; otherwise the timeline's 00:00:00:00
};

struct ExportTiming {
  float analysisRate = 0;     // frames per second as the analysis reads them (the average rate)
  FrameRate nominalRate;      // the stream's own rate, the grid of the timelines
  TimecodeRate timecodeRate;  // how the timelines label the grid
  StartTimecode start;        // 00:00:00:00 when the video carries none
  // Seconds from the first frame's presentation time to each frame's, by
  // 0-based position; empty: every frame keeps to the analysis's rate.
  std::vector<double> frameSeconds;
  // Seconds the last known frame lasts; 0: one frame at the nominal rate.
  double lastFrameDuration = 0;
};

// Timing at the analysis's rate alone, as for a video without frame times:
// the nominal rate is the broadcast rate the float stands for (30000/1001 for
// 29.97), and the timecode starts at 00:00:00:00.
ExportTiming constantRateTiming(float analysisRate);

// Seconds from the first frame's presentation time to each frame's, by 0-based
// position, from the decode's timestamps in ticks of timeBase seconds: a slot
// without a time, or whose time is not after the one before it, is shown one
// frame of the nominal rate after that one. Empty when no slot has a time.
std::vector<double> secondsFromTicks(const std::vector<int64_t>& ticks, const FrameRate& timeBase,
                                     const FrameRate& nominalRate);

// The video's own timing: its stream's rate as the grid (the analysis's
// broadcast rate when the stream gives none; 29.97 and the like as their
// exact 1001 fractions), its timecode as the start (drop-frame as written),
// and each frame's own time unless every one keeps to the analysis's rate.
ExportTiming videoTiming(const VideoClock& clock, const std::vector<int64_t>& ticks, float analysisRate);

// The timing of the video at videoPath, read from its packets (or a decode
// for the times alone where they cannot be trusted) for frames frames.
ExportTiming readVideoTiming(const std::string& videoPath, long long frames, float analysisRate);

// Starts the timeline at a timecode given as "HH:MM:SS:FF" ("HH:MM:SS;FF":
// drop-frame); false, and the timing unchanged, for one that does not fit the
// nominal rate.
bool setStartTimecode(ExportTiming& timing, const std::string& text);

// 1-based frame's presentation time, in seconds from the first frame's.
double frameStartSeconds(const ExportTiming& timing, long long frame);

// The end of a 1-based frame: its time plus its duration (the next frame's
// time, or for the last known one its own duration).
double frameEndSeconds(const ExportTiming& timing, long long frame);

// How long frames first to last are shown: from the first one's time to the end of the last.
double spanSeconds(const ExportTiming& timing, int firstFrame, int lastFrame);

// A run of frames on the nominal grid, in grid frames from the first frame.
struct GridSpan {
  long long in = 0;        // the grid frame nearest the span's start time
  long long duration = 0;  // to the grid frame nearest its end time
};
GridSpan gridSpan(const ExportTiming& timing, int firstFrame, int lastFrame);

// Each item's place on the grid, in table order: source in and duration at the
// grid frames nearest its real times, every item at least one grid frame long
// and never before the end of the one above it; the record side lays each item
// where it lies in the video, so items that follow each other in the table
// meet end to end on the timeline.
struct GridPlacement {
  long long sourceIn = 0;  // grid frames from the video's first frame
  long long duration = 0;  // grid frames
  long long recordIn = 0;  // grid frames from the timeline's start
};
std::vector<GridPlacement> gridPlacements(const ExportTiming& timing, const std::vector<ExportItem>& items);

// A grid frame as timecode, counted from the start timecode.
std::string gridTimecode(const ExportTiming& timing, long long gridFrame);

}  // namespace shotscene_internal
