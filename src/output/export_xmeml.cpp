/*
 * Writes the export as one xmeml sequence, with a video track and, when the video has sound, an
 * audio track of the same spans. The helpers add to whichever element is open in the shared
 * XmlDocument, so each start needs its end in nesting order. Video items take the ids 1 to count
 * and sound items the next count, which lets partners link to each other before both are written.
 * The video track must come first, because its first clipitem holds the full file description that
 * later ones refer to by id.
 */
#include "output/export_xmeml.h"

#include "output/file_url.h"
#include "output/xml_text.h"

namespace shotscene_internal {

namespace {

// The nominal rate as the format counts it: whole frames a second, and
// whether they run 1000/1001 slow.
void rate(XmlDocument& xml, const ProjectGrid& grid) {
  xml.start("rate");
  xml.leaf("timebase", std::to_string(grid.timecode.framesPerSecond));
  // The test relies on the rate being kept as an exact fraction: 30000/1001 gives 30 and TRUE,
  // 25/1 gives 25 and FALSE.
  xml.leaf("ntsc", grid.rate.denominator == 1001 ? "TRUE" : "FALSE");
  xml.end();
}

void timecode(XmlDocument& xml, const ProjectGrid& grid) {
  xml.start("timecode");
  rate(xml, grid);
  // The label, the frame count and the display format describe the same start and must agree. The
  // sequence and the file both use this block, so a frame has the same timecode on the timeline as
  // in its source.
  xml.leaf("string", timecodeText(grid.startTimecodeFrames, grid.timecode));
  xml.leaf("frame", std::to_string(grid.startTimecodeFrames));
  xml.leaf("displayformat", grid.timecode.dropFrame ? "DF" : "NDF");
  xml.end();
}

void pictureCharacteristics(XmlDocument& xml, const ProjectGrid& grid, const StreamLayout& layout) {
  xml.start("samplecharacteristics");
  rate(xml, grid);
  // The size is written only when both sides are known.
  if (layout.width > 0 && layout.height > 0) {
    xml.leaf("width", std::to_string(layout.width));
    xml.leaf("height", std::to_string(layout.height));
  }
  // Other pixel shapes have names of their own that only some sizes take.
  if (layout.aspectNumerator == layout.aspectDenominator) xml.leaf("pixelaspectratio", "square");
  xml.end();
}

void soundCharacteristics(XmlDocument& xml, const StreamLayout& layout) {
  xml.start("samplecharacteristics");
  xml.leaf("depth", "16");
  // 48000 takes the place of an unknown sample rate. The sequence and the file share this
  // function, so their sound formats match.
  xml.leaf("samplerate", std::to_string(layout.soundSampleRate > 0 ? layout.soundSampleRate : 48000));
  xml.end();
}

// The video file: described in full the first time, by its id after that.
void file(XmlDocument& xml, bool first, const ExportVideo& video, const ProjectGrid& grid,
          const ExportMedia& media) {
  // A bare id is of use only after the full description, so the caller must pass true exactly
  // once, for the first clipitem written.
  if (!first) {
    xml.empty("file", {{"id", "file-1"}});
    return;
  }
  xml.start("file", {{"id", "file-1"}});
  xml.leaf("name", video.fileName);
  xml.leaf("pathurl", absoluteFileUrl(media.absolutePath));
  rate(xml, grid);
  xml.leaf("duration", std::to_string(grid.assetFrames));
  timecode(xml, grid);
  xml.start("media");
  xml.start("video");
  pictureCharacteristics(xml, grid, media.layout);
  xml.end();
  if (media.layout.hasSound) {
    xml.start("audio");
    soundCharacteristics(xml, media.layout);
    // Two channels are assumed when the count is unknown.
    xml.leaf("channelcount", std::to_string(media.layout.soundChannels > 0 ? media.layout.soundChannels : 2));
    xml.end();
  }
  xml.end();
  xml.end();
}

struct ClipPlace {
  // 0-based index into both the table's items and the grid's placements, and the number that scene
  // marks refer to.
  std::size_t span;
  std::string id;
  std::string partnerId;  // the same span's item on the other track; empty: none
  bool sound;
};

void link(XmlDocument& xml, const std::string& id, bool sound, std::size_t span) {
  xml.start("link");
  xml.leaf("linkclipref", id);
  xml.leaf("mediatype", sound ? "audio" : "video");
  // Each medium has a single track, so the track index is fixed. The clip index is 1-based and
  // counts clipitems only, not the transitionitems between them.
  xml.leaf("trackindex", "1");
  xml.leaf("clipindex", std::to_string(span + 1));
  xml.end();
}

void clipitem(XmlDocument& xml, const ClipPlace& place, const ExportTable& table,
              const ExportVideo& video, const ProjectGrid& grid, const ExportMedia& media) {
  // The placements must have an entry for each item of the table.
  const GridPlacement& span = grid.placements[place.span];
  xml.start("clipitem", {{"id", place.id}});
  xml.leaf("name", itemLabel(table) + " " + std::to_string(table.items[place.span].number));
  xml.leaf("enabled", "TRUE");
  // The length of the whole source, not of this clip; the clip's own extent follows from the
  // points below.
  xml.leaf("duration", std::to_string(grid.assetFrames));
  rate(xml, grid);
  xml.leaf("start", std::to_string(span.recordIn));
  // The end and out points are exclusive: a span at 48 lasting 24 runs from 48 to 72, and the next
  // may start at 72.
  xml.leaf("end", std::to_string(span.recordIn + span.duration));
  xml.leaf("in", std::to_string(span.sourceIn));
  xml.leaf("out", std::to_string(span.sourceIn + span.duration));
  // Only the first item of the video track describes the file in full.
  file(xml, place.span == 0 && !place.sound, video, grid, media);
  if (place.sound) {
    xml.start("sourcetrack");
    xml.leaf("mediatype", "audio");
    xml.leaf("trackindex", "1");
    xml.end();
  }
  if (!place.partnerId.empty()) {
    // Both partners write the same two links, video first, each naming itself as well. With three
    // spans, clipitem-1 and clipitem-4 both list clipitem-1 as video and clipitem-4 as audio.
    link(xml, place.sound ? place.partnerId : place.id, false, place.span);
    link(xml, place.sound ? place.id : place.partnerId, true, place.span);
  }
  // Markers go on the video item alone, so that a scene is not marked twice when there is sound.
  if (!place.sound) {
    for (const ProjectSceneMark& mark : grid.sceneMarks) {
      if (mark.item != place.span) continue;
      xml.start("marker");
      xml.leaf("name", "Scene " + std::to_string(mark.scene));
      xml.leaf("comment", "");
      xml.leaf("in", std::to_string(mark.sourceFrame));
      // An out point of -1 makes the marker a single point instead of a range.
      xml.leaf("out", "-1");
      xml.end();
    }
  }
  xml.end();
}

void transitionitem(XmlDocument& xml, const ProjectTransition& transition, const ProjectGrid& grid) {
  xml.start("transitionitem");
  rate(xml, grid);
  xml.leaf("start", std::to_string(transition.recordStart));
  // Exclusive, like the end of a clipitem.
  xml.leaf("end", std::to_string(transition.recordStart + transition.duration));
  xml.leaf("alignment", "center");
  xml.start("effect");
  // The same text serves as the effect's name and its id.
  const char* name = transition.wipe ? "Edge Wipe" : "Cross Dissolve";
  xml.leaf("name", name);
  xml.leaf("effectid", name);
  xml.leaf("effectcategory", transition.wipe ? "Wipe" : "Dissolve");
  xml.leaf("effecttype", "transition");
  xml.leaf("mediatype", "video");
  xml.end();
  xml.end();
}

}  // namespace

std::string exportXmeml(const ExportTable& table, const ExportVideo& video,
                        const ProjectGrid& grid, const ExportMedia& media) {
  const bool sound = media.layout.hasSound;
  const std::size_t count = table.items.size();
  // The last placement's end rather than the sum of the durations, so gaps between items are
  // counted.
  const long long sequenceEnd =
      grid.placements.empty() ? 0 : grid.placements.back().recordIn + grid.placements.back().duration;
  XmlDocument xml("xmeml");
  xml.start("xmeml", {{"version", "5"}});
  xml.start("sequence", {{"id", "sequence-1"}});
  // The name is cut at its first dot, so "a.b.mp4" gives "a"; a name without a dot is kept whole.
  xml.leaf("name", video.fileName.substr(0, video.fileName.find('.')) +
                       (table.scenes ? " scenes" : " shots"));
  xml.leaf("duration", std::to_string(sequenceEnd));
  rate(xml, grid);
  timecode(xml, grid);
  xml.start("media");
  xml.start("video");
  xml.start("format");
  pictureCharacteristics(xml, grid, media.layout);
  xml.end();
  xml.start("track");
  // Moves on only when a transition's incoming item is reached, so the transitions must be sorted
  // by incoming; one out of order would hold back all those after it.
  std::size_t nextTransition = 0;
  for (std::size_t s = 0; s < count; ++s) {
    // A transition lies between the two clipitems it joins.
    while (nextTransition < grid.transitions.size() && grid.transitions[nextTransition].incoming == s) {
      transitionitem(xml, grid.transitions[nextTransition++], grid);
    }
    // With three items, the sound partner of clipitem-1 is clipitem-4. An empty partner makes
    // clipitem leave out the links.
    const std::string partner = sound ? "clipitem-" + std::to_string(count + s + 1) : "";
    clipitem(xml, {s, "clipitem-" + std::to_string(s + 1), partner, false}, table, video, grid, media);
  }
  xml.end();
  xml.end();
  if (sound) {
    xml.start("audio");
    xml.start("format");
    soundCharacteristics(xml, media.layout);
    xml.end();
    xml.start("track");
    for (std::size_t s = 0; s < count; ++s) {
      // The same span with the two ids swapped. Transitions are written on the video track only,
      // so the sound items simply follow one another.
      clipitem(xml, {s, "clipitem-" + std::to_string(count + s + 1), "clipitem-" + std::to_string(s + 1), true},
               table, video, grid, media);
    }
    xml.end();
    xml.end();
  }
  return xml.finish();
}

}  // namespace shotscene_internal
