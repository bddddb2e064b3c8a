/*
 * Writes the shot starts in three forms, each from one pass over the shots in table order. All of
 * them turn the tables' frame numbers, which start at 1, into numbers from 0 through
 * firstFrameFromZero. Only the JSON form also needs the video, for its name, rate and times.
 */
#include "output/export_cut_lists.h"

#include <cmath>

#include "output/json_text.h"

namespace shotscene_internal {

namespace {

int firstFrameFromZero(const ExportItem& item) { return item.firstFrame - 1; }

// Seconds to the microsecond, far finer than a frame, without the double's
// last digits of noise.
double roundedSeconds(double seconds) { return std::round(seconds * 1e6) / 1e6; }

}  // namespace

// A shot whose first frame is 49 in the tables gives the line "48 I -1".
std::string exportQpfile(const ExportTable& shots) {
  std::string text;
  for (const ExportItem& shot : shots.items) text += std::to_string(firstFrameFromZero(shot)) + " I -1\n";
  return text;
}

std::string exportKeyframeList(const ExportTable& shots) {
  std::string text = "# keyframe format v1\nfps 0\n";
  for (const ExportItem& shot : shots.items) text += std::to_string(firstFrameFromZero(shot)) + "\n";
  return text;
}

std::string exportScenesJson(const ExportTable& shots, const ExportVideo& video) {
  JsonText json;
  json.open('{');
  json.key("video", true);
  json.text += jsonString(video.fileName);
  json.key("frame_rate");
  json.text += jsonNumber(framesPerSecond(video.timing.nominalRate));
  json.key("frames");
  // The last shot's last frame, counted from 1, equals the frame count as long as the shots are in
  // order and reach the video's end.
  json.text += std::to_string(shots.items.empty() ? 0 : shots.items.back().lastFrame);
  json.key("cuts");
  json.text += '[';
  // Starts at the second shot, since the first one opens the video without a cut; one shot or none
  // leaves the list empty.
  for (std::size_t s = 1; s < shots.items.size(); ++s) {
    json.text += (s > 1 ? ", " : "") + std::to_string(firstFrameFromZero(shots.items[s]));
  }
  json.text += ']';
  json.key("shots");
  json.open('[');
  for (std::size_t s = 0; s < shots.items.size(); ++s) {
    const ExportItem& shot = shots.items[s];
    if (s > 0) json.text += ',';
    json.newline();
    // lastFrame goes in unchanged: counted from 0, that number is the frame after the shot's last.
    // A shot of frames 1 to 48 gives 0 and 48, and the next starts at 48.
    json.text += "{\"shot\": " + std::to_string(shot.number) +
                 ", \"start_frame\": " + std::to_string(firstFrameFromZero(shot)) +
                 ", \"end_frame\": " + std::to_string(shot.lastFrame) +
                 ", \"start_seconds\": " + jsonNumber(roundedSeconds(frameStartSeconds(video.timing, shot.firstFrame))) +
                 ", \"end_seconds\": " + jsonNumber(roundedSeconds(frameEndSeconds(video.timing, shot.lastFrame))) + "}";
  }
  json.close(']');
  json.close('}');
  return json.text + "\n";
}

}  // namespace shotscene_internal
