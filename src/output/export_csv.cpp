/*
 * Turns the shots or scenes into comma-separated text and reads such text back. exportCsv collects
 * each row as a list of plain strings and hands it to csvRow, which quotes the fields through
 * csvField and ends the line. The video's name passes through asTextCell first, so its apostrophe
 * lies inside any quotes added afterwards. readCsvRows undoes the quoting only: an apostrophe put
 * there by asTextCell stays in the field.
 */
#include "output/export_csv.h"

#include <charconv>
#include <vector>

#include "output/export_timecode.h"

namespace shotscene_internal {

namespace {

// Quoted only when a comma, a quote or a line break would otherwise split the field.
std::string csvField(const std::string& text) {
  // A name such as a,"b" becomes "a,""b""" with its outer quotes: every quote inside is doubled,
  // which is how readCsvRows tells it from the closing one.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// A spreadsheet takes a cell that starts like this for a formula and runs
// it; a leading apostrophe makes it text. Only the video's name can start so:
// the other cells are numbers and times the export writes itself.
std::string asTextCell(const std::string& text) {
  // The test for empty text comes first because front() may not be called on an empty string.
  if (!text.empty() && std::string("=+-@\t\r").find(text.front()) != std::string::npos) {
    return "'" + text;
  }
  return text;
}

// Goes through the text once, with quoted telling whether commas and line breaks are part of the
// field or end it. When it returns false, rows still holds the rows completed before the open
// quote.
bool readCsvRows(const std::string& text, std::vector<std::vector<std::string>>& rows) {
  rows.clear();
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  // Tells an unfinished last row from nothing at all after the last line ending. Without it, text
  // ending in CR LF would gain a further row of one empty field.
  bool rowStarted = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    rowStarted = true;
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (at + 1 < text.size() && text[at + 1] == '"') {
        field += '"';
        ++at;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\r' || c == '\n') {
      // CR LF counts as one line ending; were the LF not skipped, it would add a row with one
      // empty field.
      if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
      row.push_back(field);
      field.clear();
      rows.push_back(row);
      row.clear();
      rowStarted = false;
    } else {
      field += c;
    }
  }
  if (quoted) return false;
  if (rowStarted) {
    row.push_back(field);
    rows.push_back(row);
  }
  return true;
}

std::string floatCell(float value) {
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

std::string csvRow(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (f > 0) row += ',';
    row += csvField(fields[f]);
  }
  return row + "\r\n";
}

std::string exportCsv(const ExportTable& table, const ExportVideo& video) {
  // The header and the rows both go by this flag, so the columns after it stay in step. A shot
  // without a scene still gets an empty cell.
  const bool sceneColumn = !table.scenes && !table.sceneItems.empty();
  std::vector<std::string> header = {"video", table.scenes ? "scene" : "shot"};
  if (sceneColumn) header.push_back("scene");
  for (const char* name : {"first_frame", "last_frame", "start_time", "end_time", "start_seconds",
                           "end_seconds", "length_frames", "length_seconds"}) {
    header.push_back(name);
  }
  // The rows write one cell per entry of item.keyframes, so the number of entries has to agree
  // with this count for the cells to stand under their headings.
  const std::size_t keyframeCount = table.scenes ? 5 : 3;
  for (std::size_t k = 1; k <= keyframeCount; ++k) header.push_back("keyframe" + std::to_string(k));

  std::string text = csvRow(header);
  for (const ExportItem& item : table.items) {
    const double start = frameStartSeconds(video.timing, item.firstFrame);
    const double end = frameEndSeconds(video.timing, item.lastFrame);
    // Both ends belong to the item: frames 10 to 12 are a length of 3.
    const int length = item.lastFrame - item.firstFrame + 1;
    std::vector<std::string> row = {asTextCell(video.fileName), std::to_string(item.number)};
    if (sceneColumn) row.push_back(item.scene > 0 ? std::to_string(item.scene) : "");
    row.insert(row.end(), {std::to_string(item.firstFrame), std::to_string(item.lastFrame),
                           clockText(start), clockText(end), secondsText(start), secondsText(end),
                           std::to_string(length),
                           secondsText(spanSeconds(video.timing, item.firstFrame, item.lastFrame))});
    // A scene of one shot has only three keyframes: the others stay empty.
    for (int keyframe : item.keyframes) row.push_back(keyframe > 0 ? std::to_string(keyframe) : "");
    text += csvRow(row);
  }
  return text;
}

}  // namespace shotscene_internal
