/*
 * Builds an ExportTiming from a video's clock and frame timestamps and answers from it when frames
 * are shown and where they fall on the grid of the nominal rate. constantRateTiming gives a
 * complete base, and videoTiming then replaces the rate, the start timecode and the frame times in
 * that order, as each step uses the one before. An empty frameSeconds sends the frame and span
 * queries to plain arithmetic at the analysis's rate; otherwise they read the stored times. The
 * grid functions round those answers to whole grid frames.
 */
#include "output/export_timing.h"

#include <algorithm>
#include <cmath>

#include "output/export_table.h"

namespace shotscene_internal {

namespace {

// The exact fraction of the rate a timecode count stands for.
FrameRate exactRateOf(const TimecodeRate& rate, float analysisRate) {
  // The tolerance only absorbs rounding in the double: 29.97 itself lies about 0.00003 from
  // 30000/1001 and would not match here.
  if (std::fabs(rate.exactRate - rate.framesPerSecond * 1000.0 / 1001.0) < 1e-9) {
    return {rate.framesPerSecond * 1000LL, 1001};
  }
  if (rate.exactRate == static_cast<double>(rate.framesPerSecond)) return {rate.framesPerSecond, 1};
  // An odd rate stays as read: the float's exact value as a fraction of a power of two.
  int exponent = 0;
  // A float has 24 significant bits, so the mantissa times 2^24 is a whole number. A rate of 12.5
  // gives 0.78125 and exponent 4, so 13107200 over 2^20; the halving below brings it to 25/2.
  const double mantissa = std::frexp(static_cast<double>(analysisRate), &exponent);
  long long numerator = std::llround(std::ldexp(mantissa, 24));
  long long denominator = 1;
  int shift = 24 - exponent;
  while (shift > 0 && numerator % 2 == 0) {
    numerator /= 2;
    --shift;
  }
  // What is left of the shift becomes the denominator. It is negative only for rates of 2^24 and
  // more, where the numerator grows instead.
  for (; shift > 0; --shift) denominator *= 2;
  for (; shift < 0; ++shift) numerator *= 2;
  return {numerator, denominator};
}

// A stream rate above this is passed over in videoTiming, and the grid stays at the analysis's
// rate; exactly 240 is still taken.
constexpr double kMostFramesPerSecond = 240;

// A frame keeps to the analysis's rate when it is shown within this of (n - 1) / rate.
constexpr double kConstantRateSeconds = 0.001;

// Rates of the 1000/1001 family are taken as their exact fractions.
FrameRate snappedRate(FrameRate rate) {
  const double perSecond = framesPerSecond(rate);
  for (long long base : {24LL, 30LL, 48LL, 60LL, 120LL}) {
    // 2997/100 is well within the tolerance and becomes 30000/1001, while 24/1 lies about 0.024
    // from 24000/1001 and stays as it is.
    if (std::fabs(perSecond - base * 1000.0 / 1001.0) < 0.001) return {base * 1000, 1001};
  }
  return rate;
}

// Expects a rate that went through snappedRate, since only a denominator of exactly 1001 takes the
// first branch. 30000/1001 counts 30 with drop-frame, 24000/1001 counts 24 without. A rate below
// one half would round to zero, hence the floor of 1.
TimecodeRate timecodeRateOf(const FrameRate& rate) {
  TimecodeRate counted;
  counted.exactRate = framesPerSecond(rate);
  if (rate.denominator == 1001 && rate.numerator % 1000 == 0) {
    counted.framesPerSecond = static_cast<int>(rate.numerator / 1000);
    counted.dropFrame = counted.framesPerSecond == 30 || counted.framesPerSecond == 60;
  } else {
    counted.framesPerSecond = std::max(1, static_cast<int>(std::lround(counted.exactRate)));
  }
  return counted;
}

long long nearestGridFrame(double seconds, const FrameRate& rate) {
  return std::llround(seconds * static_cast<double>(rate.numerator) / static_cast<double>(rate.denominator));
}

}  // namespace

double framesPerSecond(const FrameRate& rate) {
  return static_cast<double>(rate.numerator) / static_cast<double>(rate.denominator);
}

ExportTiming constantRateTiming(float analysisRate) {
  ExportTiming timing;
  timing.analysisRate = analysisRate;
  timing.timecodeRate = timecodeRate(analysisRate);
  timing.nominalRate = exactRateOf(timing.timecodeRate, analysisRate);
  timing.start = {0, timecodeText(0, timing.timecodeRate)};
  return timing;
}

// With a time base of 1/90000 and 30000/1001 frames, the ticks none, 0, 3003, 3003, none become
// about 0, 0.033, 0.067, 0.100 and 0.133 seconds. The result rises strictly and starts at 0.
std::vector<double> secondsFromTicks(const std::vector<int64_t>& ticks, const FrameRate& timeBase,
                                     const FrameRate& nominalRate) {
  const auto first = std::find_if(ticks.begin(), ticks.end(), [](int64_t t) { return t != kNoFrameTime; });
  // An unusable time base also gives an empty result, which videoTiming takes as a constant rate.
  if (first == ticks.end() || timeBase.numerator <= 0 || timeBase.denominator <= 0) return {};
  const double frame = 1 / framesPerSecond(nominalRate);
  const long double perTick = static_cast<long double>(timeBase.numerator) / timeBase.denominator;
  const std::size_t firstTimed = static_cast<std::size_t>(first - ticks.begin());
  std::vector<double> seconds(ticks.size());
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const bool timed = ticks[i] != kNoFrameTime;
    double own = timed ? static_cast<double>(static_cast<long double>(ticks[i] - *first) * perTick) : 0;
    if (i < firstTimed) {
      // Slots ahead of the first timed one are counted back from it, so they are negative until
      // the final shift.
      own = -static_cast<double>(firstTimed - i) * frame;
    } else if (i > firstTimed && (!timed || !(own > seconds[i - 1]))) {
      // The comparison is with the time given to the previous slot, which may itself be filled in,
      // so a real time that falls behind a filled one is replaced too.
      own = seconds[i - 1] + frame;
    }
    seconds[i] = own;
  }
  const double start = seconds.front();
  for (double& s : seconds) s -= start;
  return seconds;
}

ExportTiming videoTiming(const VideoClock& clock, const std::vector<int64_t>& ticks, float analysisRate) {
  ExportTiming timing = constantRateTiming(analysisRate);
  // A container's tick rate given for the stream's (90000 in some transport streams) is no frame rate.
  const double streamRate = clock.rateDenominator > 0 ? double(clock.rateNumerator) / clock.rateDenominator : 0;
  if (streamRate > 0 && streamRate <= kMostFramesPerSecond) {
    timing.nominalRate = snappedRate({clock.rateNumerator, clock.rateDenominator});
    timing.timecodeRate = timecodeRateOf(timing.nominalRate);
    // The label is made again because the new rate may count or punctuate it differently.
    timing.start = {0, timecodeText(0, timing.timecodeRate)};
  }
  // This needs the final timecodeRate. A timecode that does not fit leaves the zero start in
  // place.
  if (!clock.timecode.empty()) setStartTimecode(timing, clock.timecode);
  std::vector<double> seconds =
      secondsFromTicks(ticks, {clock.timeBaseNumerator, clock.timeBaseDenominator}, timing.nominalRate);
  bool constantRate = true;
  for (std::size_t i = 0; i < seconds.size() && constantRate; ++i) {
    // Positions are compared, not frame lengths, so a slow drift that adds up to a millisecond
    // also switches every frame to its own time.
    constantRate = std::fabs(seconds[i] - edgeSeconds(static_cast<long long>(i), analysisRate)) < kConstantRateSeconds;
  }
  if (!constantRate) timing.frameSeconds = std::move(seconds);
  return timing;
}

ExportTiming readVideoTiming(const std::string& videoPath, long long frames, float analysisRate) {
  return videoTiming(videoClock(videoPath), frameTimestamps(videoPath, frames).ticks, analysisRate);
}

bool setStartTimecode(ExportTiming& timing, const std::string& text) {
  // The work is done on a copy, so a refused text changes nothing. The drop-frame choice of the
  // text overrides that of the rate.
  TimecodeRate counted = timing.timecodeRate;
  long long edge = 0;
  bool dropFrame = false;
  if (!timecodeEdge(text, counted, edge, dropFrame)) return false;
  counted.dropFrame = dropFrame;
  timing.timecodeRate = counted;
  timing.start = {edge, timecodeText(edge, counted), true};
  return true;
}

double frameStartSeconds(const ExportTiming& timing, long long frame) {
  const long long position = frame - 1;
  if (timing.frameSeconds.empty()) return edgeSeconds(position, timing.analysisRate);
  const long long known = static_cast<long long>(timing.frameSeconds.size());
  if (position < known) return timing.frameSeconds[static_cast<std::size_t>(position < 0 ? 0 : position)];
  // With 100 known frames, frame 103 starts two nominal frames after the end of frame 100. A
  // position below zero was held to the first frame above.
  return frameEndSeconds(timing, known) + static_cast<double>(position - known) / framesPerSecond(timing.nominalRate);
}

double frameEndSeconds(const ExportTiming& timing, long long frame) {
  if (timing.frameSeconds.empty()) return edgeSeconds(frame, timing.analysisRate);
  const long long known = static_cast<long long>(timing.frameSeconds.size());
  // frameStartSeconds finds frame + 1 among the known times here, and calls back only with the
  // last known frame, which skips this line, so the two never recurse without end.
  if (frame < known) return frameStartSeconds(timing, frame + 1);
  const double last = timing.frameSeconds.back();
  const double lastDuration =
      timing.lastFrameDuration > 0 ? timing.lastFrameDuration : 1 / framesPerSecond(timing.nominalRate);
  return last + lastDuration + static_cast<double>(frame - known) / framesPerSecond(timing.nominalRate);
}

double spanSeconds(const ExportTiming& timing, int firstFrame, int lastFrame) {
  // At a constant rate a length is counted in frames, as the subtitle timelines count it.
  if (timing.frameSeconds.empty()) return edgeSeconds(lastFrame - firstFrame + 1, timing.analysisRate);
  return frameEndSeconds(timing, lastFrame) - frameStartSeconds(timing, firstFrame);
}

GridSpan gridSpan(const ExportTiming& timing, int firstFrame, int lastFrame) {
  GridSpan span;
  // Both ends are rounded, not the length, so adjoining runs share their border and leave no gap.
  // The duration can come out as 0.
  span.in = nearestGridFrame(frameStartSeconds(timing, firstFrame), timing.nominalRate);
  span.duration = nearestGridFrame(frameEndSeconds(timing, lastFrame), timing.nominalRate) - span.in;
  return span;
}

std::vector<GridPlacement> gridPlacements(const ExportTiming& timing, const std::vector<ExportItem>& items) {
  std::vector<GridPlacement> placements;
  placements.reserve(items.size());
  // Where the previous item ended. Two items at 0 lasting 0 and 10 grid frames become 0 to 1 and 1
  // to 10: the added frame is taken from the next item and later ones do not shift. Items must be
  // in frame order.
  long long end = 0;
  for (const ExportItem& item : items) {
    const GridSpan span = gridSpan(timing, item.firstFrame, item.lastFrame);
    // Frames shown for less than a grid frame still get one.
    const long long in = std::max(span.in, end);
    const long long out = std::max(span.in + span.duration, in + 1);
    placements.push_back({in, out - in, in});
    end = out;
  }
  return placements;
}

std::string gridTimecode(const ExportTiming& timing, long long gridFrame) {
  return timecodeText(timing.start.frames + gridFrame, timing.timecodeRate);
}

}  // namespace shotscene_internal
