/*
 * Loads the transitions table found beside a video, checks it against the shot table and keeps one
 * gradual transition for each border of the export that has one. readRows parses, fitsShots
 * compares, and the first problem ends the load with a note, so that found is set only after all
 * checks pass. gridTransitions later turns the kept entries into frame offsets around each border,
 * and needs placements in the same order as the table's items.
 */
#include "output/export_transitions.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "output/export_csv.h"
#include "output/result_names.h"
#include "output/transition_table.h"

namespace shotscene_internal {

namespace {

// Rows must have exactly this many fields, which also guarantees the cells that readRows takes by
// index.
constexpr std::size_t kFields = 10;

bool frameNumber(const std::string& text, int& number) {
  // Nine digits always fit an int, so atoi cannot overflow. Signs, spaces and empty cells are
  // refused here, and zero by the return below because frames count from 1.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  number = std::atoi(text.c_str());
  return number >= 1;
}

// The rows of one run, as read.
struct ReadRows {
  // The last frame before each cut, the same form in which bordersOf gives the borders.
  std::vector<int> cuts;
  std::vector<ExportTransition> confirmed;  // border still unknown
};

// Why the rows cannot be this video's; empty when they can.
std::string readRows(const std::string& text, const std::string& videoCell, ReadRows& read) {
  std::vector<std::vector<std::string>> rows;
  if (!readCsvRows(text, rows) || rows.empty()) return "not a table";
  std::string header;
  for (std::size_t f = 0; f < rows[0].size(); ++f) header += (f > 0 ? "," : "") + rows[0][f];
  // Names and order must both match, since the cells below are read by position.
  if (header != kTransitionTableHeader) return "not a transitions table";
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    if (row.size() != kFields) return "row " + std::to_string(r + 1) + " has not ten fields";
    if (row[0] != videoCell) return "of another video";
    const std::string& kind = row[1];
    // Kinds a later writer may add are not this reader's to judge.
    if (kind != "cut" && kind != "gradual") continue;
    int first = 0;
    int last = 0;
    if (!frameNumber(row[2], first) || !frameNumber(row[3], last) || last < first) {
      return "row " + std::to_string(r + 1) + " has no frames";
    }
    if (kind == "cut") {
      // A cut between frames 120 and 121 has exactly these two as first and last, and is kept as
      // 120.
      if (last != first + 1) return "row " + std::to_string(r + 1) + " is no cut";
      read.cuts.push_back(first);
    } else if (row[4] == "1") {
      // Rows without the "1" are dropped, so a border that only they cross stays unexplained and
      // fitsShots refuses the table. The border of 0 is filled in when a transition is chosen.
      read.confirmed.push_back({0, first, last, row[5] == "wipe"});
    }
  }
  return "";
}

// The borders of the items: the last frame of each but the last.
std::vector<int> bordersOf(const std::vector<ExportItem>& items) {
  std::vector<int> borders;
  // Adding to i rather than subtracting from size() keeps an empty list from wrapping round. Shots
  // 1-120 and 121-300 give the single border 120.
  for (std::size_t i = 0; i + 1 < items.size(); ++i) borders.push_back(items[i].lastFrame);
  return borders;
}

// Frames on both sides must be in the window: 115-126 crosses border 120, but 110-120 and 121-130
// do not.
bool across(const ExportTransition& t, int border) { return t.firstFrame <= border && border + 1 <= t.lastFrame; }

// Why the rows are not of the run that wrote the shot table; empty when they are.
std::string fitsShots(const ReadRows& read, const std::vector<ExportItem>& shots) {
  // This has to come first, as back() below needs at least one shot.
  if (shots.empty()) return "no shots";
  const std::vector<int> borders = bordersOf(shots);
  const std::set<int> borderSet(borders.begin(), borders.end());
  const int lastFrame = shots.back().lastFrame;
  // With an unreadable keyframe the table merges its last two shots: the
  // border between them, a cut or a transition, lies inside the last row.
  const auto inLastRow = [&](int first) { return first >= shots.back().firstFrame; };
  std::set<int> explained;
  for (int cut : read.cuts) {
    if (borderSet.count(cut) == 0 && !inLastRow(cut)) {
      return "a cut after frame " + std::to_string(cut) + " that the shot table does not have";
    }
    // Reached also by cuts inside the last row; a cut needs a frame after it, so the last frame
    // itself is refused.
    if (cut >= lastFrame) return "a cut past the shot table's last frame";
    explained.insert(cut);
  }
  for (const ExportTransition& t : read.confirmed) {
    if (t.lastFrame > lastFrame) return "a transition past the shot table's last frame";
    bool lies = false;
    for (int border : borders) {
      if (!across(t, border)) continue;
      lies = true;
      // The loop goes on after a match because one long window may account for several borders.
      explained.insert(border);
    }
    if (!lies && !inLastRow(t.firstFrame)) {
      return "a transition at frames " + std::to_string(t.firstFrame) + "-" + std::to_string(t.lastFrame) +
             " across no border of the shot table";
    }
  }
  // The reverse check: above, each row needed a place in the shot table; here each border needs a
  // row.
  for (int border : borders) {
    if (explained.count(border) == 0) return "no cut or transition after frame " + std::to_string(border);
  }
  return "";
}

}  // namespace

void loadExportTransitions(const std::string& videoPath, ExportTable& table) {
  ExportTransitions& transitions = table.transitions;
  // Cleared first, so that nothing of an earlier load survives an early return.
  transitions = ExportTransitions{};
  const std::string name = resultName(videoPath, "_transitions.csv");
  std::error_code error;
  if (!std::filesystem::is_regular_file(name, error)) {
    transitions.note = "no " + name + ": the timelines carry cuts only (shotscene-report writes it beside its page)";
    return;
  }
  std::ifstream in(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string ignored = name + ": ignored, the timelines carry cuts only: ";
  ReadRows read;
  const std::string videoCell = asTextCell(std::filesystem::path(videoPath).filename().string());
  std::string problem = in ? readRows(bytes.str(), videoCell, read) : "cannot be read";
  std::vector<ExportItem> shots;
  // The shots are loaded separately because table.items may hold scenes, whose borders are too few
  // to check the rows against.
  if (problem.empty() && !loadShotItems(videoPath, shots).empty()) problem = "no shot table to check it against";
  if (problem.empty()) problem = fitsShots(read, shots);
  if (!problem.empty()) {
    transitions.note = ignored + problem + " (a table of another run)";
    return;
  }
  transitions.found = true;
  const std::set<int> cuts(read.cuts.begin(), read.cuts.end());
  for (int border : bordersOf(table.items)) {
    // A border with a cut stays a cut even when a gradual window also crosses it.
    if (cuts.count(border) != 0) continue;
    // Of the windows across it, the one whose middle lies nearest the border.
    const ExportTransition* nearest = nullptr;
    for (const ExportTransition& t : read.confirmed) {
      if (!across(t, border)) continue;
      // Twice the distance from the window's middle to the point between the two frames, which
      // keeps it in whole numbers. For border 120, window 115-126 gives 0 and 118-131 gives 8. On
      // a tie the earlier row stays.
      const auto off = [border](const ExportTransition& c) { return std::abs(c.firstFrame + c.lastFrame - 2 * border - 1); };
      if (nearest == nullptr || off(t) < off(*nearest)) nearest = &t;
    }
    if (nearest == nullptr) continue;
    // A copy, since the same window may be chosen for a second border.
    ExportTransition placed = *nearest;
    placed.border = border;
    transitions.gradual.push_back(placed);
  }
}

std::vector<GridTransition> gridTransitions(const ExportTiming& timing, const ExportTable& table,
                                            const std::vector<GridPlacement>& placements) {
  std::vector<GridTransition> placed;
  for (std::size_t g = 0; g < table.transitions.gradual.size(); ++g) {
    const ExportTransition& t = table.transitions.gradual[g];
    std::size_t before = 0;
    while (before + 1 < table.items.size() && table.items[before].lastFrame != t.border) ++before;
    // The search stops at the last item, which has no border after it, so reaching it means that
    // no item ends at this border.
    if (before + 1 >= table.items.size() || before + 1 >= placements.size()) continue;
    const long long length = std::max(1LL, gridSpan(timing, t.firstFrame, t.lastFrame).duration);
    // A length of 12 splits into 6 and 6, and 5 into 2 and 3. If the item before lasts only 8 grid
    // frames, its side shrinks to 4 while the other keeps its own limit.
    const long long in = std::min(length / 2, placements[before].duration / 2);
    const long long out = std::min(length - length / 2, placements[before + 1].duration / 2);
    // Half of a one-frame item is 0, so very short neighbours can leave no room for a transition.
    if (in + out == 0) continue;
    // The index g is kept because skipped entries make positions in the two lists differ.
    placed.push_back({before, in, out, t.wipe, g});
  }
  return placed;
}

}  // namespace shotscene_internal
