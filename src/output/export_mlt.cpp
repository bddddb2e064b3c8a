/*
 * Writes an MLT document in which one producer (the video) feeds one playlist of entries and
 * blanks, and a tractor plays that playlist as its track. The parts refer to each other by id, so
 * producer0, playlist0 and tractor0 must keep matching. Positions are plain frame numbers from 0
 * at the profile's rate, with no start timecode added. In and out points are both inclusive, hence
 * the many "- 1". The grid's transitions are not written: the entries simply follow each other.
 */
#include "output/export_mlt.h"

#include <numeric>

#include "output/xml_text.h"

namespace shotscene_internal {

namespace {

// The format keeps most settings as property elements, the name in an attribute and the value as
// the element's text.
void property(XmlDocument& xml, const std::string& name, const std::string& value) {
  xml.leaf("property", value, {{"name", name}});
}

// The Y'CbCr standard the player is to keep the pictures in: the one the
// stream names, else the one players take an unnamed stream to be in (HD
// sizes 709, smaller ones 601). A profile of another standard converts every
// picture.
int profileColourspace(const StreamLayout& layout) {
  // 0 stands for a stream that names no standard.
  if (layout.yuvMatrix != 0) return layout.yuvMatrix;
  constexpr long long kLargestStandardDefinition = 750000;  // pixels
  // 1280x720 is 921600 pixels and gives 709; 720x576 is 414720 and gives 601. The product is taken
  // in 64 bits so that large sizes do not overflow an int.
  return static_cast<long long>(layout.width) * layout.height > kLargestStandardDefinition ? 709 : 601;
}

}  // namespace

// As in the other project format, grid.placements is read by the index of table.items and has to
// match it entry for entry.
std::string exportMlt(const ExportTable& table, const ExportVideo& video, const ProjectGrid& grid,
                      const ExportMedia& media) {
  const StreamLayout& layout = media.layout;
  const std::string title =
      video.fileName.substr(0, video.fileName.find('.')) + (table.scenes ? " scenes" : " shots");
  const long long end =
      grid.placements.empty() ? 0 : grid.placements.back().recordIn + grid.placements.back().duration;
  // The picture's shape on screen: the stored size stretched by the pixels' shape.
  long long displayWidth = static_cast<long long>(layout.width) * layout.aspectNumerator;
  // 720x576 with pixels of 16/15 gives 11520 by 8640, which the common divisor 2880 brings down to
  // 4 by 3.
  long long displayHeight = static_cast<long long>(layout.height) * layout.aspectDenominator;
  const long long common = std::gcd(displayWidth, displayHeight);
  // The divisor is 0 only when both sides are 0, as for an unknown size; dividing by it would then
  // be undefined.
  if (common > 0) {
    displayWidth /= common;
    displayHeight /= common;
  }

  XmlDocument xml;
  xml.start("mlt", {{"LC_NUMERIC", "C"}, {"version", "7.0.0"}, {"title", title},
                    {"producer", "tractor0"}});
  xml.empty("profile", {{"description", std::to_string(layout.width) + "x" +
                                             std::to_string(layout.height) + " " +
                                             std::to_string(grid.rate.numerator) + "/" +
                                             std::to_string(grid.rate.denominator)},
                        {"width", std::to_string(layout.width)},
                        {"height", std::to_string(layout.height)},
                        {"progressive", "1"},
                        {"sample_aspect_num", std::to_string(layout.aspectNumerator)},
                        {"sample_aspect_den", std::to_string(layout.aspectDenominator)},
                        {"display_aspect_num", std::to_string(displayWidth)},
                        {"display_aspect_den", std::to_string(displayHeight)},
                        {"frame_rate_num", std::to_string(grid.rate.numerator)},
                        {"frame_rate_den", std::to_string(grid.rate.denominator)},
                        {"colorspace", std::to_string(profileColourspace(layout))}});
  // The last frame is one less than the count, as the first is 0; the length property below holds
  // the count itself.
  xml.start("producer", {{"id", "producer0"}, {"in", "0"},
                         {"out", std::to_string(grid.assetFrames - 1)}});
  property(xml, "length", std::to_string(grid.assetFrames));
  property(xml, "resource", media.absolutePath);
  property(xml, "mlt_service", "avformat");
  xml.end();
  xml.start("playlist", {{"id", "playlist0"}});
  // The names an editor built on MLT shows its one picture-and-sound track by.
  property(xml, "shotcut:video", "1");
  property(xml, "shotcut:name", "V1");
  const std::string label = itemLabel(table);
  long long timelineAt = 0;
  for (std::size_t s = 0; s < table.items.size(); ++s) {
    const GridPlacement& span = grid.placements[s];
    // A playlist has no offsets: an entry begins where the one before it ends. A hole on the
    // timeline therefore needs a blank of its length, or every later entry would move forward.
    if (span.recordIn > timelineAt) {
      xml.empty("blank", {{"length", std::to_string(span.recordIn - timelineAt)}});
    }
    // A span from source frame 48 lasting 24 frames has in 48 and out 71.
    xml.start("entry", {{"producer", "producer0"},
                        {"in", std::to_string(span.sourceIn)},
                        {"out", std::to_string(span.sourceIn + span.duration - 1)}});
    property(xml, "shotscene:name", label + " " + std::to_string(table.items[s].number));
    xml.end();
    // The frame after this entry's last, against which the next span is measured for a blank.
    timelineAt = span.recordIn + span.duration;
  }
  xml.end();
  xml.start("tractor", {{"id", "tractor0"}, {"title", title}, {"in", "0"},
                        {"out", std::to_string(end - 1)}});
  // Marks the document as a timeline to edit rather than one clip to play.
  property(xml, "shotcut", "1");
  if (!grid.sceneMarks.empty()) {
    xml.start("properties", {{"name", "shotcut:markers"}});
    for (std::size_t m = 0; m < grid.sceneMarks.size(); ++m) {
      const ProjectSceneMark& mark = grid.sceneMarks[m];
      const GridPlacement& span = grid.placements[mark.item];
      // Moves the mark from source to timeline frames by its distance into the clip: with the clip
      // at 100 on the timeline and 90 in the source, a mark on source frame 95 lands on 105.
      const std::string at = std::to_string(span.recordIn + mark.sourceFrame - span.sourceIn);
      xml.start("properties", {{"name", std::to_string(m)}});
      property(xml, "text", "Scene " + std::to_string(mark.scene));
      // Start and end are the same frame, so the marker is a point and not a range.
      property(xml, "start", at);
      property(xml, "end", at);
      property(xml, "color", "#008000");
      xml.end();
    }
    xml.end();
  }
  // The playlist must be written before the track that names it, as the document is read from top
  // to bottom.
  xml.empty("track", {{"producer", "playlist0"}});
  xml.end();
  return xml.finish();
}

}  // namespace shotscene_internal
