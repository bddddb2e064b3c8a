/*
 * Writes the document from the top down: first the resources (format r1, asset r2 and, when
 * needed, dissolve r3), then a project whose spine refers to them by those ids. The grid brings
 * the placements, transitions and scene marks already worked out in frames, and timeText turns
 * them into rational seconds. Every position has the start timecode added, while durations do not.
 * The loop over the items keeps a timeline position and a transition cursor, so placements and
 * transitions must come in timeline order.
 */
#include "output/export_fcpxml.h"

#include <numeric>

#include "output/file_url.h"
#include "output/xml_text.h"

namespace shotscene_internal {

namespace {

// The one built-in transition every importer of the format knows.
const char* const kDissolveName = "Cross Dissolve";
const char* const kDissolveUid = "FxPlug:4731E73A-8DAC-4113-9A30-AE85B1761265";

// A number of grid frames as rational seconds, "1001/30000s" for one frame
// at 29.97, reduced, and whole seconds as "5s".
std::string timeText(long long frames, const FrameRate& rate) {
  // Nothing is rounded at any step, so frame borders stay exact: 30 frames at 30000/1001 are
  // 30030/30000, reduced by 30 to "1001/1000s".
  if (frames == 0) return "0s";
  long long numerator = frames * rate.denominator;
  long long denominator = rate.numerator;
  const long long common = std::gcd(numerator, denominator);
  numerator /= common;
  denominator /= common;
  if (denominator == 1) return std::to_string(numerator) + "s";
  return std::to_string(numerator) + "/" + std::to_string(denominator) + "s";
}

std::string stem(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

// The sequence's sound rate, in the words the format allows.
std::string sequenceSoundRate(int samplesPerSecond) {
  // Any other rate gives an empty text, on which the caller leaves the attribute out.
  switch (samplesPerSecond) {
    case 32000: return "32k";
    case 44100: return "44.1k";
    case 48000: return "48k";
    case 88200: return "88.2k";
    case 96000: return "96k";
    case 176400: return "176.4k";
    case 192000: return "192k";
    default: return "";
  }
}

}  // namespace

// grid.placements must hold an entry for each of table.items at the same index, as the loop below
// reads the two side by side.
std::string exportFcpxml(const ExportTable& table, const ExportVideo& video,
                         const ProjectGrid& grid, const ExportMedia& media) {
  const FrameRate& rate = grid.rate;
  const StreamLayout& layout = media.layout;
  const std::string tcFormat = grid.timecode.dropFrame ? "DF" : "NDF";
  const long long tcStart = grid.startTimecodeFrames;
  XmlDocument xml("fcpxml");
  xml.start("fcpxml", {{"version", "1.9"}});
  xml.start("resources");
  XmlAttributes format = {{"id", "r1"}, {"frameDuration", timeText(1, rate)}};
  // A size that is not known is left out rather than written as 0.
  if (layout.width > 0 && layout.height > 0) {
    format.insert(format.end(), {{"width", std::to_string(layout.width)},
                                 {"height", std::to_string(layout.height)}});
  }
  // Written only when the pixels are not square, as equal numbers mean no stretch.
  if (layout.aspectNumerator != layout.aspectDenominator) {
    format.insert(format.end(), {{"paspH", std::to_string(layout.aspectNumerator)},
                                 {"paspV", std::to_string(layout.aspectDenominator)}});
  }
  xml.empty("format", format);
  // The asset starts at the start timecode and not at 0, so every source time below has tcStart
  // added to fall inside it.
  XmlAttributes asset = {{"id", "r2"},
                         {"name", video.fileName},
                         {"start", timeText(tcStart, rate)},
                         {"duration", timeText(grid.assetFrames, rate)},
                         {"hasVideo", "1"},
                         {"format", "r1"},
                         {"videoSources", "1"}};
  if (layout.hasSound) {
    asset.insert(asset.end(), {{"hasAudio", "1"}, {"audioSources", "1"}});
    if (layout.soundChannels > 0) asset.push_back({"audioChannels", std::to_string(layout.soundChannels)});
    if (layout.soundSampleRate > 0) asset.push_back({"audioRate", std::to_string(layout.soundSampleRate)});
  }
  xml.start("asset", asset);
  xml.empty("media-rep", {{"kind", "original-media"}, {"src", absoluteFileUrl(media.absolutePath)}});
  xml.end();
  // Declared only when a transition will refer to it; r3 here must match the filter-video's ref
  // below.
  if (!grid.transitions.empty()) {
    xml.empty("effect", {{"id", "r3"}, {"name", kDissolveName}, {"uid", kDissolveUid}});
  }
  xml.end();

  const std::string title = stem(video.fileName);
  xml.start("library");
  xml.start("event", {{"name", title}});
  xml.start("project", {{"name", title + (table.scenes ? " scenes" : " shots")}});
  // The end of the last placement is the sequence's length, gaps included, which holds because the
  // placements are in timeline order.
  const long long sequenceEnd =
      grid.placements.empty() ? 0 : grid.placements.back().recordIn + grid.placements.back().duration;
  XmlAttributes sequence = {{"format", "r1"},
                            {"duration", timeText(sequenceEnd, rate)},
                            {"tcStart", timeText(tcStart, rate)},
                            {"tcFormat", tcFormat}};
  if (layout.hasSound) {
    // Only a single channel counts as mono; any other number, an unknown one included, gives
    // stereo.
    sequence.push_back({"audioLayout", layout.soundChannels == 1 ? "mono" : "stereo"});
    const std::string soundRate = sequenceSoundRate(layout.soundSampleRate);
    if (!soundRate.empty()) sequence.push_back({"audioRate", soundRate});
  }
  xml.start("sequence", sequence);
  xml.start("spine");
  const std::string label = itemLabel(table);
  long long timelineAt = 0;
  // The cursor only moves forward, so the transitions must be sorted by the clip they lead into.
  // One that names an earlier clip than the current one would never match and would hold back all
  // after it.
  std::size_t nextTransition = 0;
  for (std::size_t s = 0; s < table.items.size(); ++s) {
    const GridPlacement& span = grid.placements[s];
    // A transition lies between the two clips it joins.
    while (nextTransition < grid.transitions.size() && grid.transitions[nextTransition].incoming == s) {
      const ProjectTransition& transition = grid.transitions[nextTransition++];
      // The offset is the dissolve's own start on the timeline. timelineAt is not moved by it, as
      // the dissolve lies over the clips and takes no time of its own.
      xml.start("transition", {{"name", kDissolveName},
                               {"offset", timeText(tcStart + transition.recordStart, rate)},
                               {"duration", timeText(transition.duration, rate)}});
      xml.empty("filter-video", {{"ref", "r3"}, {"name", kDissolveName}});
      xml.end();
    }
    // Fills the hole between the previous clip's end and this one's start: from 100 to 103 it is a
    // gap at 100 lasting 3 frames. Clips that touch get none.
    if (span.recordIn > timelineAt) {
      xml.empty("gap", {{"name", "Gap"},
                        {"offset", timeText(tcStart + timelineAt, rate)},
                        {"duration", timeText(span.recordIn - timelineAt, rate)}});
    }
    const ExportItem& item = table.items[s];
    // offset is the clip's place on the timeline and start its place in the asset. The two differ
    // where recordIn and sourceIn do, so they must not be swapped.
    XmlAttributes clip = {{"ref", "r2"},
                          {"name", label + " " + std::to_string(item.number)},
                          {"offset", timeText(tcStart + span.recordIn, rate)},
                          {"start", timeText(tcStart + span.sourceIn, rate)},
                          {"duration", timeText(span.duration, rate)},
                          {"format", "r1"},
                          {"tcFormat", tcFormat}};
    if (layout.hasSound) clip.push_back({"audioRole", "dialogue"});
    // A scene is marked on the clip of the shot it starts in.
    std::vector<const ProjectSceneMark*> marksHere;
    // Each clip looks through all the marks, so their order matters only among marks on the same
    // clip.
    for (const ProjectSceneMark& mark : grid.sceneMarks) {
      if (mark.item == s) marksHere.push_back(&mark);
    }
    if (marksHere.empty()) {
      xml.empty("asset-clip", clip);
    } else {
      xml.start("asset-clip", clip);
      for (const ProjectSceneMark* mark : marksHere) {
        // A marker's start is counted in the clip's source time, like the clip's own start, and so
        // uses sourceFrame and not a place on the timeline.
        xml.empty("marker", {{"start", timeText(tcStart + mark->sourceFrame, rate)},
                             {"duration", timeText(1, rate)},
                             {"value", "Scene " + std::to_string(mark->scene)}});
      }
      xml.end();
    }
    timelineAt = span.recordIn + span.duration;
  }
  // The spine and the elements around it have had no end() here; closing them is left to finish().
  return xml.finish();
}

}  // namespace shotscene_internal
