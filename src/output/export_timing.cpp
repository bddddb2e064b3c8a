#include "output/export_timing.h"

#include <algorithm>
#include <cmath>

#include "output/export_table.h"

namespace {

// The exact fraction of the rate a timecode count stands for.
FrameRate exactRateOf(const TimecodeRate& rate, float analysisRate) {
  if (std::fabs(rate.exactRate - rate.framesPerSecond * 1000.0 / 1001.0) < 1e-9) {
    return {rate.framesPerSecond * 1000LL, 1001};
  }
  if (rate.exactRate == static_cast<double>(rate.framesPerSecond)) return {rate.framesPerSecond, 1};
  // An odd rate stays as read: the float's exact value as a fraction of a power of two.
  int exponent = 0;
  const double mantissa = std::frexp(static_cast<double>(analysisRate), &exponent);
  long long numerator = std::llround(std::ldexp(mantissa, 24));
  long long denominator = 1;
  int shift = 24 - exponent;
  while (shift > 0 && numerator % 2 == 0) {
    numerator /= 2;
    --shift;
  }
  for (; shift > 0; --shift) denominator *= 2;
  for (; shift < 0; ++shift) numerator *= 2;
  return {numerator, denominator};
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

double frameStartSeconds(const ExportTiming& timing, long long frame) {
  const long long position = frame - 1;
  if (timing.frameSeconds.empty()) return edgeSeconds(position, timing.analysisRate);
  const long long known = static_cast<long long>(timing.frameSeconds.size());
  if (position < known) return timing.frameSeconds[static_cast<std::size_t>(position < 0 ? 0 : position)];
  return frameEndSeconds(timing, known) + static_cast<double>(position - known) / framesPerSecond(timing.nominalRate);
}

double frameEndSeconds(const ExportTiming& timing, long long frame) {
  if (timing.frameSeconds.empty()) return edgeSeconds(frame, timing.analysisRate);
  const long long known = static_cast<long long>(timing.frameSeconds.size());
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
  span.in = nearestGridFrame(frameStartSeconds(timing, firstFrame), timing.nominalRate);
  span.duration = nearestGridFrame(frameEndSeconds(timing, lastFrame), timing.nominalRate) - span.in;
  return span;
}

std::vector<GridPlacement> gridPlacements(const ExportTiming& timing, const std::vector<ExportItem>& items) {
  std::vector<GridPlacement> placements;
  placements.reserve(items.size());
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
