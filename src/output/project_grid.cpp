#include "output/project_grid.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "output/result_names.h"

namespace {

GridRate gridRate(const TimecodeRate& timecode) {
  if (timecode.exactRate == timecode.framesPerSecond * 1000.0 / 1001.0) {
    return {timecode.framesPerSecond * 1000LL, 1001};
  }
  if (timecode.exactRate == std::floor(timecode.exactRate)) {
    return {static_cast<long long>(timecode.exactRate), 1};
  }
  // An odd rate (12.5) to the thousandth of a frame a second, as a fraction.
  long long frames = std::llround(timecode.exactRate * 1000);
  long long seconds = 1000;
  for (long long a = frames, b = seconds; b != 0;) {
    const long long rest = a % b;
    a = b;
    b = rest;
    if (b == 0) {
      frames /= a;
      seconds /= a;
    }
  }
  return {frames, seconds};
}

// Grid frame of each frame edge 0..count: edge e starts frame e + 1; the
// last edge ends the last frame one grid frame after it starts. Strictly
// increasing, so that no span is empty.
std::vector<long long> gridEdges(const std::vector<double>& frameSeconds, std::size_t count,
                                 const GridRate& rate) {
  std::vector<long long> edges(count + 1);
  const bool timed = frameSeconds.size() >= count && count > 0;
  for (std::size_t e = 0; e < count; ++e) {
    edges[e] = timed ? std::llround((frameSeconds[e] - frameSeconds[0]) * rate.frames / rate.seconds)
                     : static_cast<long long>(e);
    if (e > 0) edges[e] = std::max(edges[e], edges[e - 1] + 1);
  }
  edges[count] = count == 0 ? 0 : edges[count - 1] + 1;
  return edges;
}

std::string field(const std::vector<std::string>& row, std::size_t at) {
  return at < row.size() ? row[at] : "";
}

}  // namespace

ProjectGrid projectGrid(const ExportTable& table, const ExportVideo& video,
                      const std::vector<double>& frameSeconds,
                      const std::vector<TransitionWindow>& transitions) {
  ProjectGrid grid;
  grid.timecode = timecodeRate(video.fps);
  grid.rate = gridRate(grid.timecode);
  const std::size_t tableFrames = table.items.empty() ? 0 : table.items.back().lastFrame;
  const std::size_t frames = std::max(tableFrames, frameSeconds.size());
  const std::vector<long long> edges = gridEdges(frameSeconds, frames, grid.rate);
  grid.assetFrames = edges.back();
  for (const ExportItem& item : table.items) {
    const long long in = edges[item.firstFrame - 1];
    grid.spans.push_back({in, edges[item.lastFrame] - in, in});
  }
  for (const ExportItem& scene : table.sceneItems) {
    for (std::size_t k = 0; k < table.items.size(); ++k) {
      const ExportItem& item = table.items[k];
      if (scene.firstFrame < item.firstFrame || scene.firstFrame > item.lastFrame) continue;
      grid.sceneMarks.push_back({k, edges[scene.firstFrame - 1], scene.number});
      break;
    }
  }
  for (const TransitionWindow& transition : transitions) {
    if (static_cast<std::size_t>(transition.lastFrame) > frames) continue;
    for (std::size_t k = 1; k < table.items.size(); ++k) {
      const ExportItem& incoming = table.items[k];
      const bool joined = table.items[k - 1].lastFrame + 1 == incoming.firstFrame;
      if (!joined || incoming.firstFrame < transition.firstFrame ||
          incoming.firstFrame > transition.lastFrame + 1) {
        continue;
      }
      const ProjectSpan& before = grid.spans[k - 1];
      const ProjectSpan& after = grid.spans[k];
      const long long length = edges[transition.lastFrame] - edges[transition.firstFrame - 1];
      // Centred on the border, and no longer than either span it joins.
      const long long reach = std::min(before.duration, after.duration);
      const long long left = std::min(length / 2, reach);
      const long long right = std::min(length - length / 2, reach);
      if (left + right > 0) {
        grid.transitions.push_back({k, after.recordStart - left, left + right, transition.wipe});
      }
      break;
    }
  }
  std::sort(grid.transitions.begin(), grid.transitions.end(),
            [](const ProjectTransition& a, const ProjectTransition& b) { return a.incoming < b.incoming; });
  grid.transitions.erase(std::unique(grid.transitions.begin(), grid.transitions.end(),
                                     [](const ProjectTransition& a, const ProjectTransition& b) {
                                       return a.incoming == b.incoming;
                                     }),
                         grid.transitions.end());
  return grid;
}

ExportProblem loadTransitionWindows(const std::string& videoPath,
                                    std::vector<TransitionWindow>& transitions) {
  transitions.clear();
  const std::string name = resultName(videoPath, "_transitions.csv");
  std::error_code error;
  if (!std::filesystem::is_regular_file(name, error)) return {};
  std::ifstream in(name, std::ios::binary);
  std::string line;
  const std::string header =
      "video,kind,first_frame,last_frame,confirmed,verdict,score,steady_share,ends_likeness,"
      "decision";
  if (!std::getline(in, line) || line.substr(0, header.size()) != header) {
    return {name, "not a transitions file: its first line is not the expected header"};
  }
  int row = 1;
  while (std::getline(in, line)) {
    ++row;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // The video's name comes first and may be quoted; the fields after it are plain.
    std::size_t at = 0;
    if (line[0] == '"') {
      for (at = 1; at < line.size(); ++at) {
        if (line[at] == '"' && (at + 1 == line.size() || line[at + 1] != '"')) break;
        if (line[at] == '"') ++at;
      }
      ++at;
    } else {
      at = line.find(',');
    }
    std::vector<std::string> fields;
    std::stringstream rest(at < line.size() ? line.substr(at + 1) : "");
    for (std::string part; std::getline(rest, part, ',');) fields.push_back(part);
    if (field(fields, 0) != "gradual" || field(fields, 3) != "1") continue;
    TransitionWindow transition;
    try {
      std::size_t used = 0;
      transition.firstFrame = std::stoi(field(fields, 1), &used);
      if (used != field(fields, 1).size()) throw std::invalid_argument("first");
      transition.lastFrame = std::stoi(field(fields, 2), &used);
      if (used != field(fields, 2).size()) throw std::invalid_argument("last");
    } catch (const std::exception&) {
      return {name, "row " + std::to_string(row) + ": frame numbers must be whole numbers"};
    }
    if (transition.firstFrame < 1 || transition.lastFrame < transition.firstFrame) {
      return {name, "row " + std::to_string(row) + ": a window must run forward from frame 1 or later"};
    }
    transition.wipe = field(fields, 4) == "wipe";
    transitions.push_back(transition);
  }
  return {};
}
