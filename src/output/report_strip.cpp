/*
 * Draws the overview strip as inline SVG and holds the scale that turns frames into positions and
 * times. Positions are frame edges: edge 0 is the start of the video and edge f the end of frame
 * f, so a cut after frame L stands at L. They are written as percentages of the frame count and so
 * fit whatever width the strip is shown at. The pixel width from appendStrip decides how many
 * labels, curve points and ticks there is room for. Later elements paint over earlier ones, so the
 * order of its calls matters.
 */
#include "output/report_strip.h"

#include <algorithm>

#include "output/report_text.h"
#include "output/report_votes.h"
#include "output/time_text.h"

namespace shotscene_internal {

namespace {

// The strip's rows, in pixels from its top.
constexpr int kBandTop = 4;
constexpr int kBandHeight = 16;
// The rows must not run into each other: bands take 4 to 20, blocks 24 to 50, the curve 56 to 140
// and the votes 144 to 208, with the axis from 212. A change to one height means moving the rows
// below it.
constexpr int kBlockTop = 24;
constexpr int kBlockHeight = 26;
constexpr int kCurveTop = 56;
constexpr int kCurveHeight = 84;
constexpr int kVoteTop = 144;
constexpr int kVoteHeight = 64;
constexpr int kAxisTop = 212;
// Counted from the top of the curve row: a rejected bar runs from 58 to 67.
constexpr int kRejectedOffset = 2;
constexpr int kRejectedHeight = 9;
// A strip too narrow for this many pixels per shot grows past the page's
// width and scrolls sideways, so that a film of thousands of shots still
// shows each one; the axis then gets a label per so many pixels.
constexpr int kMinShotPixels = 8;
// At 8 pixels per shot, 150 shots just fit; 151 ask for 1208 pixels and make the strip scroll.
constexpr int kFittingStripPixels = 1200;
constexpr int kAxisLabelPixels = 120;

// The pixels a label needs on the strip: a band or block narrower goes without.
double labelPixels(const std::string& label) { return 8 + 7.0 * label.size(); }

void appendCurve(std::string& page, const std::vector<CurvePoint>& curve, const StripScale& scale, int stripPixels) {
  if (curve.empty()) return;
  // Entry i sits at the boundary after frame i + 1 (1-based), height by its
  // similarity. One point per pixel of the strip at most, each the lowest of
  // its stretch, so that every dip stays visible.
  std::vector<std::pair<std::size_t, float>> points;
  // Never more buckets than entries, so each bucket holds at least one. With 3000 entries on 1200
  // pixels, bucket 0 covers entries 0 and 1, and bucket 1 entries 2 to 4.
  const std::size_t buckets = std::min(curve.size(), static_cast<std::size_t>(stripPixels));
  for (std::size_t b = 0; b < buckets; ++b) {
    const std::size_t first = b * curve.size() / buckets;
    const std::size_t last = (b + 1) * curve.size() / buckets;
    std::size_t lowest = first;
    for (std::size_t i = first; i < last; ++i) {
      if (curve[i].smoothedSimilarity < curve[lowest].smoothedSimilarity) lowest = i;
    }
    // Held to 0 to 1, because the curve's view box is one unit high.
    points.push_back({lowest, std::clamp(curve[lowest].smoothedSimilarity, 0.0f, 1.0f)});
  }
  std::string line;
  for (const auto& point : points) {
    // SVG's y axis points down, so the similarity is turned over: 0.25 is drawn at 0.750, three
    // quarters of the way down.
    line += wholeText(static_cast<long long>(point.first) + 1) + "," + decimalText(1.0 - point.second, 3) + " ";
  }
  // The inner SVG has its own units, one per frame across and one for the full similarity range
  // down. Dropping the aspect ratio stretches them over the whole row.
  const std::string box = "<svg x=\"0\" y=\"" + wholeText(kCurveTop) + "\" width=\"100%\" height=\"" +
                          wholeText(kCurveHeight) + "\" viewBox=\"0 0 " + wholeText(scale.frameCount) +
                          " 1\" preserveAspectRatio=\"none\">";
  // The fill needs a closed shape, so the line is led down to the base, y = 1, below its first and
  // last points.
  page += box + "<polygon class=\"curve-fill\" points=\"" +
          wholeText(static_cast<long long>(points.front().first) + 1) + ",1 " + line +
          wholeText(static_cast<long long>(points.back().first) + 1) + ",1\"/>";
  // Without the non-scaling stroke, the uneven stretching of the box would distort the line's
  // thickness.
  page += "<polyline class=\"curve\" vector-effect=\"non-scaling-stroke\" points=\"" + line + "\"/></svg>\n";
}

void appendMarks(std::string& page, const AnalysisRecord& analysis, const std::vector<Candidate>& candidates,
                 const StripScale& scale) {
  const std::string top = wholeText(kCurveTop);
  const std::string height = wholeText(kCurveHeight);
  for (const Candidate& c : candidates) {
    const double from = c.start + 1.0;
    // At least half a frame wide, so that a window whose start and end are equal still shows: 9 to
    // 9 is drawn from 10 to 10.5.
    const double to = std::max(c.end + 1.0, from + 0.5);
    // A rejected candidate is a thin bar along the top, so that it never hides
    // the curve or the boundaries that were kept.
    const bool kept = c.verdict.confirmed;
    // The whole bar carries its decision as a title, shown on hovering. The decision is escaped,
    // since it can hold a "<".
    page += std::string("<rect class=\"mark ") + (kept ? "gradual" : "rejected") +
            "\" data-pair=\"" + wholeText(c.pair) + "\" data-verdict=\"" + c.verdict.name + "\" x=\"" +
            scale.at(from) + "\" y=\"" + (kept ? top : wholeText(kCurveTop + kRejectedOffset)) + "\" width=\"" +
            scale.width(to - from) + "\" height=\"" + (kept ? height : wholeText(kRejectedHeight)) +
            "\"><title>Gradual candidate, frames " + windowFrames(c) + ": " + escapeHtml(c.decision) +
            "</title></rect>\n";
  }
  // The last shot of the abrupt cuts ends the video, not at a cut.
  for (std::size_t s = 0; s + 1 < analysis.abruptShots.size(); ++s) {
    const int lastFrame = analysis.abruptShots[s].lastFrame;
    // The cut stands on the edge after its last frame: with 500 frames, a cut after frame 118 is
    // at 23.600% and carries data-pair 117.
    const std::string x = scale.at(lastFrame);
    page += "<line class=\"mark cut\" data-pair=\"" + wholeText(lastFrame - 1) + "\" x1=\"" + x + "\" x2=\"" + x +
            "\" y1=\"" + top + "\" y2=\"" + wholeText(kCurveTop + kCurveHeight) + "\"><title>Abrupt cut after frame " +
            wholeText(lastFrame) + ": " + escapeHtml(cutDecision(analysis, lastFrame)) + "</title></line>\n";
  }
  for (const DroppedCut& dropped : analysis.droppedCuts) {
    // Pair p meets at edge p + 1, the same place an abrupt cut of that pair would take.
    const std::string x = scale.at(dropped.pair + 1);
    page += "<line class=\"mark dropped\" data-pair=\"" + wholeText(dropped.pair) + "\" x1=\"" + x + "\" x2=\"" + x +
            "\" y1=\"" + top + "\" y2=\"" + wholeText(kCurveTop + kCurveHeight) + "\"><title>No cut at frames " +
            pairFrames(dropped.pair) + ": " + escapeHtml(droppedCutDecision(analysis, dropped)) + "</title></line>\n";
  }
  for (int position : analysis.isolatedFrames) {
    // A flash is a frame and not a border, so it sits at the middle of its frame, half a frame
    // past the edge. data-frame counts from 0, while the title counts from 1.
    page += "<circle class=\"mark flash\" data-frame=\"" + wholeText(position) + "\" cx=\"" + scale.at(position + 0.5) +
            "\" cy=\"" + wholeText(kCurveTop + kCurveHeight - 8) + "\" r=\"4\"><title>Flash at frame " +
            wholeText(position + 1) + ": not a cut</title></circle>\n";
  }
}

void appendAxis(std::string& page, const StripScale& scale, int stripPixels) {
  // A 1200-pixel strip has room for 10 labels; the lower bound of 1 keeps the comparison below
  // meaningful on any width.
  const int maxTicks = std::max(1, stripPixels / kAxisLabelPixels);
  const double length = scale.seconds(scale.frameCount);
  static const double kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};
  // The longest step stands when none of the listed ones is coarse enough for the length.
  double step = kSteps[sizeof kSteps / sizeof kSteps[0] - 1];
  for (double candidate : kSteps) {
    // The steps rise, so the first that fits is the finest: 95 s with 10 ticks passes over 5 (19
    // ticks) and takes 10 (9.5).
    if (length / candidate <= maxTicks) {
      step = candidate;
      break;
    }
  }
  // Where frames are shown for longer, ticks of equal time crowd together:
  // one too near the last label drawn goes without.
  double drawnPixels = 0;
  // The small allowance keeps a tick due exactly at the end from being lost to rounding.
  for (int k = 0; k * step <= length + 1e-9; ++k) {
    const double seconds = k * step;
    const double edge = scale.edgeAt(seconds);
    const double pixels = edge / scale.frameCount * stripPixels;
    // Measured from the last tick drawn and not the last one tried, so a run of crowded ticks
    // still gets a label once 60 pixels have gathered. The tick at 0 is exempt.
    if (k > 0 && pixels - drawnPixels < kAxisLabelPixels / 2) continue;
    drawnPixels = pixels;
    const std::string x = scale.at(edge);
    // The first label starts at its tick, and one in the last 4% of the length ends at it, so that
    // neither is cut off by the strip's edge.
    page += "<line class=\"tick\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + wholeText(kAxisTop) + "\" y2=\"" +
            wholeText(kAxisTop + 5) + "\"/><text class=\"tick-label\" x=\"" + x + "\" y=\"" + wholeText(kAxisTop + 16) +
            "\" text-anchor=\"" + (k == 0 ? "start" : seconds > 0.96 * length ? "end" : "middle") + "\">" +
            wholeClockText(seconds) + "</text>\n";
  }
}

// How a scene band or a shot block is drawn on the strip.
struct SpanLook {
  const char* kind;  // "band" or "block": the class, with A and B alternating
  const char* data;  // the attribute that numbers it: data-scene or data-shot
  const char* word;  // "Scene" or "Shot", for its title
  int top;
  int height;
};

// The span's rect, its title naming its frames; spans are numbered from 1.
void appendSpanRect(std::string& page, const StripScale& scale, const SpanLook& look, std::size_t index,
                    int firstFrame, int lastFrame) {
  // The rect runs from the edge before the first frame over the count of frames: frames 26 to 50
  // of 100 give x 25.000% and width 25.000%. The class alternates by index, blockA then blockB, so
  // that neighbours can be told apart.
  const std::string n = wholeText(index + 1);
  page += std::string("<rect class=\"") + look.kind + " " + look.kind + (index % 2 ? "B" : "A") + "\" data-" +
          look.data + "=\"" + n + "\" data-start=\"" + decimalText(scale.seconds(firstFrame - 1), 3) + "\" x=\"" +
          scale.at(firstFrame - 1) + "\" y=\"" + wholeText(look.top) + "\" width=\"" +
          scale.width(lastFrame - firstFrame + 1) + "\" height=\"" + wholeText(look.height) + "\"><title>" + look.word +
          " " + n + ": frames " + wholeText(firstFrame) + "\u2013" + wholeText(lastFrame) + "</title></rect>\n";
}

// The scenes as bands over the shots as blocks, each labelled where its label fits.
void appendBandsAndBlocks(std::string& page, const AnalysisRecord& analysis, const std::vector<SceneRecord>& scenes,
                          const StripScale& scale, int stripPixels) {
  const SpanLook band{"band", "scene", "Scene", kBandTop, kBandHeight};
  const SpanLook block{"block", "shot", "Shot", kBlockTop, kBlockHeight};
  for (std::size_t s = 0; s < scenes.size(); ++s) {
    const SceneRecord& scene = scenes[s];
    appendSpanRect(page, scale, band, s, scene.firstFrame, scene.lastFrame);
    const std::string n = wholeText(s + 1);
    const double bandPixels = double(scene.lastFrame - scene.firstFrame + 1) / scale.frameCount * stripPixels;
    // The full label if it fits, else the bare number, else none: "Scene 12" needs 8 + 7 × 8 = 64
    // pixels and "12" needs 22.
    const std::string label = bandPixels >= labelPixels("Scene " + n) ? "Scene " + n
                              : bandPixels >= labelPixels(n)         ? n
                                                                     : "";
    if (!label.empty()) {
      page += "<text class=\"band-label\" x=\"" + scale.at(scene.firstFrame - 1) + "\" dx=\"4\" y=\"" +
              wholeText(kBandTop + 12) + "\">" + label + "</text>\n";
    }
  }
  const std::vector<ShotRecord>& shots = analysis.shots;
  for (std::size_t s = 0; s < shots.size(); ++s) {
    const ShotRecord& shot = shots[s];
    appendSpanRect(page, scale, block, s, shot.firstFrame, shot.lastFrame);
    const std::string n = wholeText(s + 1);
    if (double(shot.lastFrame - shot.firstFrame + 1) / scale.frameCount * stripPixels >= labelPixels(n)) {
      page += "<text class=\"block-label\" dx=\"3\" x=\"" + scale.at(shot.firstFrame - 1) + "\" y=\"" +
              wholeText(kBlockTop + 17) + "\">" + n + "</text>\n";
    }
  }
}

void appendStrip(std::string& page, const AnalysisRecord& analysis, const std::vector<SceneRecord>& scenes,
                 const std::vector<Candidate>& candidates, const SceneVotes& votes, const StripScale& scale) {
  // Multiplied as long long, so that a large shot count does not overflow an int before the
  // comparison.
  const long long wantedPixels = static_cast<long long>(analysis.shots.size()) * kMinShotPixels;
  const int stripPixels = static_cast<int>(std::max<long long>(kFittingStripPixels, wantedPixels));
  page += "<section id=\"overview\"><div class=\"strip-scroll\"><svg class=\"strip\" role=\"img\" "
          "aria-label=\"Shots, scenes and similarity over time\"" +
          (wantedPixels > kFittingStripPixels ? " style=\"width:" + wholeText(stripPixels) + "px\"" : std::string()) +
          ">\n";
  appendBandsAndBlocks(page, analysis, scenes, scale, stripPixels);
  // The background comes before the curve and the curve before the marks, so that each stays
  // visible on top of the one before.
  page += "<rect class=\"zone\" x=\"0\" y=\"" + wholeText(kCurveTop) + "\" width=\"100%\" height=\"" +
          wholeText(kCurveHeight) + "\"/>\n";
  appendCurve(page, analysis.checkedCurve, scale, stripPixels);
  appendMarks(page, analysis, candidates, scale);
  page += voteLane(votes, scale, stripPixels, kVoteTop, kVoteHeight);
  appendAxis(page, scale, stripPixels);
  page += "</svg></div>\n<ul class=\"legend\"><li><i class=\"sw-band\"></i>scenes</li>"
          "<li><i class=\"sw-block\"></i>shots</li>"
          "<li><i class=\"sw-curve\"></i>similarity of adjacent frames (smoothed)</li>"
          "<li><i class=\"sw-cut\"></i>abrupt cut</li><li><i class=\"sw-grad\"></i>gradual transition (confirmed)</li>"
          "<li><i class=\"sw-rej\"></i>gradual candidate rejected (hover for the test)</li>"
          "<li><i class=\"sw-flash\"></i>flash, not a cut</li>"
          "<li><i class=\"sw-dropped\"></i>drop that is no cut (hover for the rule)</li>"
          "<li><i class=\"sw-vote\"></i>scene vote: trials linking across each shot border; a border lies "
          "where too few do</li></ul></section>\n";
}

}  // namespace

// With 500 frames, edge 118 becomes 23.600%. frameCount must not be 0; stripScale sets it to at
// least 1.
std::string StripScale::at(double frames) const { return decimalText(100.0 * frames / frameCount, 3) + "%"; }

// A negative width is invalid in SVG, so a span that ends before it starts is drawn with no width.
std::string StripScale::width(double frames) const {
  return decimalText(100.0 * std::max(0.0, frames) / frameCount, 3) + "%";
}

double StripScale::seconds(int edge) const {
  if (edgeSeconds.empty()) return static_cast<double>(edge) / frameRate;
  // Held within 0 to frameCount, which are valid indices because stripScale takes the edges only
  // when there are frameCount + 1 of them.
  return edgeSeconds[static_cast<std::size_t>(std::clamp(edge, 0, frameCount))];
}

// The reverse of seconds(), with fractions of a frame: for edge times 0, 1 and 3, the second 2
// lies halfway between edges 1 and 2 and gives 1.5. Times before the first edge give 0, and times
// from the last edge on give frameCount.
double StripScale::edgeAt(double seconds) const {
  if (edgeSeconds.empty()) return seconds * frameRate;
  // The edges' times rise; between two, the edge lies in proportion.
  const auto after = std::upper_bound(edgeSeconds.begin(), edgeSeconds.end(), seconds);
  if (after == edgeSeconds.begin()) return 0;
  if (after == edgeSeconds.end()) return frameCount;
  const double from = *(after - 1);
  const double edge = static_cast<double>(after - edgeSeconds.begin() - 1);
  return *after > from ? edge + (seconds - from) / (*after - from) : edge;
}

// Both frames count in full, so the span runs from the edge before the first to the edge after the
// last.
double StripScale::spanSeconds(int firstFrame, int lastFrame) const {
  if (edgeSeconds.empty()) return static_cast<double>(lastFrame - firstFrame + 1) / frameRate;
  return seconds(lastFrame) - seconds(firstFrame - 1);
}

// Makes the scale fit to divide by: an empty video counts as one frame, and a missing rate as 25.
// Edge times of the wrong count are dropped as a whole, and the constant rate is used instead.
StripScale stripScale(const AnalysisRecord& analysis, const std::vector<double>& edgeSeconds) {
  StripScale scale;
  scale.frameCount = std::max(1, analysis.frameCount);
  scale.frameRate = analysis.frameRate > 0 ? analysis.frameRate : 25;
  if (edgeSeconds.size() == static_cast<std::size_t>(analysis.frameCount) + 1 && analysis.frameCount > 0) {
    scale.edgeSeconds = edgeSeconds;
  }
  return scale;
}

std::string overviewStrip(const AnalysisRecord& analysis, const std::vector<SceneRecord>& scenes,
                          const std::vector<Candidate>& candidates, const SceneVotes& votes,
                          const StripScale& scale) {
  std::string page;
  appendStrip(page, analysis, scenes, candidates, votes, scale);
  return page;
}

}  // namespace shotscene_internal
