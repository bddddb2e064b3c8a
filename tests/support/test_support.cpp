/*
 * Gives tests their inputs and a way to look at results: drawn frames, temporary folders, shell
 * commands, and readers of files and folders. Commands run through the shell, so values placed in
 * them go through shellQuote first. The runners of the project's binaries meet in runBinaryUnder,
 * which returns standard output and the exit code and drops standard error. Folder listings are
 * sorted, so that they can be compared directly.
 */
#include "support/test_support.h"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "shotscene-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs a writable buffer that ends in a null
  // character.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing a filesystem error, which must
  // not leave a destructor.
  std::error_code error;
  fs::remove_all(path_, error);
}

cv::Mat texturedFrame(int width, int height, int seed, int dx, int dy) {
  // Draw on a larger canvas so that shifted views stay filled.
  const int margin = 64;
  // A 320 x 240 frame is cut from a 448 x 368 canvas.
  cv::Mat canvas(height + 2 * margin, width + 2 * margin, CV_8UC3);
  // The picture depends on seed and size alone. dx and dy only move the cut, so two calls that
  // differ in them show the same scene shifted.
  std::mt19937 random(static_cast<unsigned>(seed) * 7919u + 17u);
  std::uniform_int_distribution<int> channel(0, 255);
  canvas.setTo(cv::Scalar(channel(random), channel(random), channel(random)));
  std::uniform_int_distribution<int> x(0, canvas.cols - 1);
  std::uniform_int_distribution<int> y(0, canvas.rows - 1);
  // For 320 x 240 the sizes run from 4 to 40. The inner max keeps the upper end at 8 for tiny
  // frames, as a range whose end lies below its start is not allowed.
  std::uniform_int_distribution<int> size(4, std::max(8, std::min(width, height) / 6));
  // 320 x 240 gives 76800 / 900 = 85 shapes; small frames still get 40, enough to show some
  // texture.
  const int shapes = std::max(40, width * height / 900);
  for (int s = 0; s < shapes; ++s) {
    const cv::Scalar colour(channel(random), channel(random), channel(random));
    const cv::Point corner(x(random), y(random));
    if (s % 2 == 0) {
      cv::rectangle(canvas, corner, corner + cv::Point(size(random), size(random)), colour, cv::FILLED);
    } else {
      cv::circle(canvas, corner, size(random) / 2 + 1, colour, cv::FILLED);
    }
  }
  // A dx of 10 cuts at 74, which moves the picture 10 pixels to the left. Shifts beyond 64 either
  // way are held at the canvas edge: 100 gives 128, not 164.
  const int left = std::max(0, std::min(2 * margin, margin + dx));
  const int top = std::max(0, std::min(2 * margin, margin + dy));
  // The clone gives the frame its own pixels, so it does not keep the larger canvas in memory.
  return canvas(cv::Rect(left, top, width, height)).clone();
}

cv::Mat flatFrame(int width, int height, cv::Scalar colour) {
  return cv::Mat(height, width, CV_8UC3, colour);
}



// Lengths {3, 2} give five frames with the cut between frames 2 and 3. Each length needs a seed at
// the same index. The frames of a shot share one pixel buffer, as copying a cv::Mat does not copy
// pixels, so drawing on one changes them all.
std::vector<cv::Mat> shotFrames(int width, int height, const std::vector<int>& lengths,
                                const std::vector<int>& seeds) {
  std::vector<cv::Mat> frames;
  for (std::size_t shot = 0; shot < lengths.size(); ++shot) {
    const cv::Mat picture = texturedFrame(width, height, seeds[shot]);
    for (int f = 0; f < lengths[shot]; ++f) frames.push_back(picture);
  }
  return frames;
}

// Inside single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: a'b becomes 'a'\''b'. Empty text becomes '' and so still counts as
// an argument.
std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

namespace {

RunResult runBinaryUnder(const std::string& binary, const std::string& wrapper,
                         const std::vector<std::string>& arguments, const std::string& workingDir) {
  std::string commandLine = shellQuote(binary);
  // The wrapper stays unquoted so that it can be several words, such as a command with its
  // options.
  if (!wrapper.empty()) commandLine = wrapper + " " + commandLine;
  // Put in front last, so the wrapper starts in the working folder too. With && a folder that
  // cannot be entered gives a failing exit code and the binary does not run.
  if (!workingDir.empty()) commandLine = "cd " + shellQuote(workingDir) + " && " + commandLine;
  for (const std::string& argument : arguments) commandLine += " " + shellQuote(argument);
  commandLine += " 2>/dev/null";
  RunResult result;
  std::FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  // Called after reading to the end; closing earlier could stop the program with SIGPIPE and
  // change its exit code.
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace

RunResult runShotscene(const std::vector<std::string>& arguments, const std::string& workingDir) {
  return runShotsceneUnder("", arguments, workingDir);
}

RunResult runShotsceneUnder(const std::string& wrapper, const std::vector<std::string>& arguments,
                            const std::string& workingDir) {
  return runBinaryUnder(SHOTSCENE_BINARY, wrapper, arguments, workingDir);
}

RunResult runShotsceneReport(const std::vector<std::string>& arguments, const std::string& workingDir) {
  return runBinaryUnder(SHOTSCENE_REPORT_BINARY, "", arguments, workingDir);
}

int runCommand(const std::string& commandLine) {
  const int status = std::system((commandLine + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The exit status is dropped: a command that fails gives whatever it printed until then, perhaps
// nothing.
std::string commandOutput(const std::string& commandLine) {
  std::FILE* pipe = popen((commandLine + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  std::string output;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  return output;
}

// A file that cannot be opened reads as empty text, the same as an empty file; fileExists tells
// them apart.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeText(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are handed to the
  // system before the function returns. Earlier contents are replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Counts without overlap: "aaaa" holds "aa" twice, not three times.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

bool fileExists(const std::string& path) { return fs::exists(path); }

// Line breaks do not matter, only the count: "1 2 3 4 5" with two columns gives {1, 2} and {3, 4},
// and the unfinished row is dropped. Reading stops at the first text that is not an integer.
std::vector<std::vector<int>> readIntRows(const std::string& path, int columns) {
  std::ifstream in(path);
  std::vector<std::vector<int>> rows;
  std::vector<int> row;
  int value;
  while (in >> value) {
    row.push_back(value);
    if (static_cast<int>(row.size()) == columns) {
      rows.push_back(row);
      row.clear();
    }
  }
  return rows;
}

// "Shot 3: (fast)" becomes "Shot_3_fast": a run of other characters gives one underscore, and none
// is left at either end. Different texts can therefore give the same name.
std::string caseNameFromText(const std::string& text) {
  std::string name;
  for (char c : text) {
    // isalnum is undefined for negative values, which a plain char can hold.
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The order in which a directory is listed is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

// Lists folders as well as files, and does not go into folders reached through a link.
std::vector<std::string> everythingUnder(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::map<std::string, std::string> folderState(const std::string& folder) {
  std::map<std::string, std::string> state;
  for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
    const std::string inside = fs::relative(entry->path(), folder).string();
    // Looks at the entry itself; following links would record a link to a file as that file's
    // contents.
    const fs::file_status status = entry->symlink_status();
    if (fs::is_symlink(status)) {
      state[inside] = "-> " + fs::read_symlink(entry->path()).string();
    } else if (fs::is_directory(status)) {
      state[inside] = "<folder>";
    } else {
      state[inside] = readFile(entry->path().string());
    }
  }
  return state;
}

