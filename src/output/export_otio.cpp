#include "output/export_otio.h"

#include <algorithm>
#include <vector>

#include "output/export_timing.h"
#include "output/export_transitions.h"
#include "output/file_url.h"
#include "output/json_text.h"

namespace shotscene_internal {

namespace {

// The value is a count of frames at this rate, not seconds: 50 at rate 25 means two seconds.
void rationalTime(JsonText& json, double frames, double rate) {
  json.open('{');
  json.key("OTIO_SCHEMA", true);
  json.text += "\"RationalTime.1\"";
  json.key("rate");
  json.text += jsonNumber(rate);
  json.key("value");
  json.text += jsonNumber(frames);
  json.close('}');
}

void timeRange(JsonText& json, long long startFrame, long long frameCount, double rate) {
  json.open('{');
  json.key("OTIO_SCHEMA", true);
  json.text += "\"TimeRange.1\"";
  json.key("duration");
  rationalTime(json, static_cast<double>(frameCount), rate);
  json.key("start_time");
  rationalTime(json, static_cast<double>(startFrame), rate);
  json.close('}');
}

// The fields every item and composition shares, after its schema and metadata.
void itemFields(JsonText& json, const std::string& name) {
  json.key("name");
  json.text += jsonString(name);
}

void emptyList(JsonText& json, const char* name) {
  json.key(name);
  json.text += "[]";
}

// Ends on an open metadata key: the caller has to append its value, "{}" or an object, before any
// other key.
void schemaAndMetadata(JsonText& json, const char* schema) {
  json.key("OTIO_SCHEMA", true);
  json.text += jsonString(schema);
  json.key("metadata");
}

void keyframeMetadata(JsonText& json, const ExportTable& table, const ExportItem& item) {
  json.open('{');
  json.key("shotscene", true);
  json.open('{');
  json.key(table.scenes ? "scene" : "shot", true);
  json.text += std::to_string(item.number);
  json.key("first_frame");
  json.text += std::to_string(item.firstFrame);
  json.key("last_frame");
  json.text += std::to_string(item.lastFrame);
  if (item.scene > 0) {
    json.key("scene");
    json.text += std::to_string(item.scene);
  }
  json.key("keyframes");
  json.text += '[';
  bool first = true;
  for (int keyframe : item.keyframes) {
    // A zero stands for a keyframe the scene lacks, so a one-shot scene lists three numbers
    // instead of five.
    if (keyframe == 0) continue;
    json.text += (first ? "" : ", ") + std::to_string(keyframe);
    first = false;
  }
  json.text += ']';
  json.close('}');
  json.close('}');
}

// A list of items, each written by `write`, one per line.
template <class Write>
void list(JsonText& json, const char* name, std::size_t count, Write write) {
  json.key(name);
  if (count == 0) {
    json.text += "[]";
    return;
  }
  json.open('[');
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0) json.text += ',';
    json.newline();
    write(k);
  }
  json.close(']');
}

void gap(JsonText& json, long long frameCount, double rate) {
  json.open('{');
  schemaAndMetadata(json, "Gap.1");
  json.text += "{}";
  itemFields(json, "");
  json.key("source_range");
  timeRange(json, 0, frameCount, rate);
  emptyList(json, "effects");
  emptyList(json, "markers");
  json.key("enabled");
  json.text += "true";
  json.close('}');
}

// A scene's mark over the frames given, in the time of what it marks: the
// track's own time, or the media's for a clip.
void marker(JsonText& json, const ExportItem& scene, long long start, long long duration, double rate) {
  json.open('{');
  schemaAndMetadata(json, "Marker.2");
  json.open('{');
  json.key("shotscene", true);
  json.open('{');
  json.key("scene", true);
  json.text += std::to_string(scene.number);
  json.close('}');
  json.close('}');
  itemFields(json, "Scene " + std::to_string(scene.number));
  json.key("color");
  json.text += "\"GREEN\"";
  json.key("marked_range");
  timeRange(json, start, duration, rate);
  json.close('}');
}

// What every clip of the timeline shares: the grid, the media and the scenes.
struct ClipContext {
  const ExportTable& table;
  const ExportVideo& video;
  double rate;
  long long start;        // the start timecode, in grid frames: media time of the first frame
  long long videoFrames;  // the media's length on the grid
  std::vector<GridPlacement> scenes;  // where each scene of table.sceneItems lies
  bool withMarkers;       // the video track's clips carry the scenes that start in them
};

void clip(JsonText& json, const ClipContext& c, const ExportItem& item, const GridPlacement& placed) {
  const double rate = c.rate;
  json.open('{');
  schemaAndMetadata(json, "Clip.2");
  keyframeMetadata(json, c.table, item);
  itemFields(json, itemLabel(c.table) + " " + std::to_string(item.number));
  json.key("source_range");
  timeRange(json, c.start + placed.sourceIn, placed.duration, rate);
  emptyList(json, "effects");
  // Importers that read markers from clips alone find each scene on the clip it starts in.
  std::vector<std::size_t> starting;
  for (std::size_t s = 0; c.withMarkers && s < c.scenes.size(); ++s) {
    if (c.scenes[s].sourceIn >= placed.sourceIn && c.scenes[s].sourceIn < placed.sourceIn + placed.duration) {
      starting.push_back(s);
    }
  }
  list(json, "markers", starting.size(), [&](std::size_t k) {
    const GridPlacement& scene = c.scenes[starting[k]];
    const long long end = std::min(scene.sourceIn + scene.duration, placed.sourceIn + placed.duration);
    marker(json, c.table.sceneItems[starting[k]], c.start + scene.sourceIn, end - scene.sourceIn, rate);
  });
  json.key("enabled");
  json.text += "true";
  json.key("media_references");
  json.open('{');
  json.key("DEFAULT_MEDIA", true);
  json.open('{');
  schemaAndMetadata(json, "ExternalReference.1");
  json.text += "{}";
  itemFields(json, c.video.fileName);
  json.key("available_range");
  timeRange(json, c.start, c.videoFrames, rate);
  json.key("available_image_bounds");
  json.text += "null";
  json.key("target_url");
  json.text += jsonString(relativeFileUrl(c.video.fileName));
  json.close('}');
  json.close('}');
  json.key("active_media_reference_key");
  json.text += "\"DEFAULT_MEDIA\"";
  json.close('}');
}

// A transition overlaps the end of the item before it and the start of the
// one after it; the items keep their lengths.
void transition(JsonText& json, const GridTransition& placed, const ExportTransition& found, double rate) {
  json.open('{');
  schemaAndMetadata(json, "Transition.1");
  json.open('{');
  json.key("shotscene", true);
  json.open('{');
  json.key("first_frame", true);
  json.text += std::to_string(found.firstFrame);
  json.key("last_frame");
  json.text += std::to_string(found.lastFrame);
  json.close('}');
  json.close('}');
  itemFields(json, found.wipe ? "Wipe" : "Dissolve");
  json.key("in_offset");
  rationalTime(json, static_cast<double>(placed.inOffset), rate);
  json.key("out_offset");
  rationalTime(json, static_cast<double>(placed.outOffset), rate);
  json.key("transition_type");
  // The interchange names dissolves only; a wipe is the application's own.
  json.text += found.wipe ? "\"Custom_Transition\"" : "\"SMPTE_Dissolve\"";
  json.close('}');
}


}  // namespace


std::string exportOtio(const ExportTable& table, const ExportVideo& video) {
  const ExportTiming& timing = video.timing;
  const double rate = framesPerSecond(timing.nominalRate);
  const long long videoFrames =
      table.items.empty() ? 0 : gridSpan(timing, 1, table.items.back().lastFrame).duration;
  const std::vector<GridPlacement> placements = gridPlacements(timing, table.items);
  const std::vector<GridTransition> transitions = gridTransitions(timing, table, placements);
  ClipContext context{table, video, rate, timing.start.frames, videoFrames,
                      gridPlacements(timing, table.sceneItems), true};

  // The track in order: a gap before any span that does not start where the
  // last one ended, a transition between two spans that meet across one.
  enum class Entry { clip, gap, transition };
  struct TrackEntry {
    Entry kind;
    std::size_t index;  // the clip's item, or the transition's
    long long gapFrames;
  };
  std::vector<TrackEntry> entries;
  long long nextFrame = 0;
  std::size_t nextTransition = 0;
  for (std::size_t i = 0; i < table.items.size(); ++i) {
    if (placements[i].recordIn > nextFrame) entries.push_back({Entry::gap, 0, placements[i].recordIn - nextFrame});
    if (i > 0 && placements[i].recordIn == nextFrame && nextTransition < transitions.size() &&
        transitions[nextTransition].before == i - 1) {
      entries.push_back({Entry::transition, nextTransition, 0});
    }
    while (nextTransition < transitions.size() && transitions[nextTransition].before < i) ++nextTransition;
    entries.push_back({Entry::clip, i, 0});
    nextFrame = placements[i].recordIn + placements[i].duration;
  }

  // One track of the pictures and, when the video has sound, one of its sound
  // over the same spans: cut where the pictures are, without transitions.
  JsonText json;
  const auto writeTrack = [&](bool sound) {
    context.withMarkers = !sound;
    json.open('{');
    schemaAndMetadata(json, "Track.1");
    json.text += "{}";
    itemFields(json, sound ? "Sound" : table.scenes ? "Scenes" : "Shots");
    json.key("source_range");
    json.text += "null";
    emptyList(json, "effects");
    list(json, "markers", sound ? 0 : table.sceneItems.size(), [&](std::size_t s) {
      marker(json, table.sceneItems[s], context.scenes[s].recordIn, context.scenes[s].duration, rate);
    });
    json.key("enabled");
    json.text += "true";
    std::vector<TrackEntry> kept;
    for (const TrackEntry& entry : entries) {
      if (!sound || entry.kind != Entry::transition) kept.push_back(entry);
    }
    list(json, "children", kept.size(), [&](std::size_t e) {
      const std::size_t i = kept[e].index;
      switch (kept[e].kind) {
        case Entry::gap: gap(json, kept[e].gapFrames, rate); break;
        case Entry::transition:
          transition(json, transitions[i], table.transitions.gradual[transitions[i].gradual], rate);
          break;
        case Entry::clip: clip(json, context, table.items[i], placements[i]); break;
      }
    });
    json.key("kind");
    json.text += sound ? "\"Audio\"" : "\"Video\"";
    json.close('}');
  };

  json.open('{');
  schemaAndMetadata(json, "Timeline.1");
  json.text += "{}";
  itemFields(json, video.fileName.substr(0, video.fileName.find('.')));
  json.key("global_start_time");
  rationalTime(json, static_cast<double>(timing.start.frames), rate);
  json.key("tracks");
  json.open('{');
  schemaAndMetadata(json, "Stack.1");
  json.text += "{}";
  itemFields(json, "tracks");
  json.key("source_range");
  json.text += "null";
  emptyList(json, "effects");
  emptyList(json, "markers");
  json.key("enabled");
  json.text += "true";
  list(json, "children", video.hasSound ? 2 : 1, [&](std::size_t t) { writeTrack(t == 1); });
  json.close('}');
  json.close('}');
  return json.text + "\n";
}

}  // namespace shotscene_internal
