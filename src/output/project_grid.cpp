#include "output/project_grid.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "output/result_names.h"

namespace {

std::string field(const std::vector<std::string>& row, std::size_t at) {
  return at < row.size() ? row[at] : "";
}

}  // namespace

ProjectGrid projectGrid(const ExportTable& table, const ExportTiming& timing,
                        const std::vector<TransitionWindow>& transitions) {
  ProjectGrid grid;
  grid.rate = timing.nominalRate;
  grid.timecode = timing.timecodeRate;
  grid.startTimecodeFrames = timing.start.frames;
  grid.placements = gridPlacements(timing, table.items);
  const long long tableFrames = table.items.empty() ? 0 : table.items.back().lastFrame;
  const long long frames = std::max(tableFrames, static_cast<long long>(timing.frameSeconds.size()));
  if (frames > 0) grid.assetFrames = gridSpan(timing, 1, static_cast<int>(frames)).duration;
  if (!grid.placements.empty()) {
    const GridPlacement& last = grid.placements.back();
    grid.assetFrames = std::max(grid.assetFrames, last.sourceIn + last.duration);
  }
  for (const ExportItem& scene : table.sceneItems) {
    for (std::size_t k = 0; k < table.items.size(); ++k) {
      const ExportItem& item = table.items[k];
      if (scene.firstFrame < item.firstFrame || scene.firstFrame > item.lastFrame) continue;
      // Within its item, where the item was laid one grid frame on at least.
      const GridPlacement& placed = grid.placements[k];
      const long long at = gridSpan(timing, scene.firstFrame, scene.firstFrame).in;
      grid.sceneMarks.push_back(
          {k, std::clamp(at, placed.sourceIn, placed.sourceIn + placed.duration - 1), scene.number});
      break;
    }
  }
  for (const TransitionWindow& transition : transitions) {
    if (transition.lastFrame > frames) continue;
    for (std::size_t k = 1; k < table.items.size(); ++k) {
      const ExportItem& incoming = table.items[k];
      const bool joined = table.items[k - 1].lastFrame + 1 == incoming.firstFrame;
      if (!joined || incoming.firstFrame < transition.firstFrame ||
          incoming.firstFrame > transition.lastFrame + 1) {
        continue;
      }
      const GridPlacement& before = grid.placements[k - 1];
      const GridPlacement& after = grid.placements[k];
      const long long length = gridSpan(timing, transition.firstFrame, transition.lastFrame).duration;
      // Centred on the border, and no longer than either item it joins.
      const long long reach = std::min(before.duration, after.duration);
      const long long left = std::min(length / 2, reach);
      const long long right = std::min(length - length / 2, reach);
      if (left + right > 0) {
        grid.transitions.push_back({k, after.recordIn - left, left + right, transition.wipe});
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
      transitions.clear();
      return {name, "row " + std::to_string(row) + ": frame numbers must be whole numbers"};
    }
    if (transition.firstFrame < 1 || transition.lastFrame < transition.firstFrame) {
      transitions.clear();
      return {name, "row " + std::to_string(row) + ": a window must run forward from frame 1 or later"};
    }
    transition.wipe = field(fields, 4) == "wipe";
    transitions.push_back(transition);
  }
  return {};
}
