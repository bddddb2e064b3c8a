/*
 * Prepares the input of batch tests, builds their command lines and reads back what a run left.
 * Clips are encoded through madeOnce and then copied into a test's folder, so a test can alter its
 * copy while the made one stays as it was. Results come back as rows of strings: table and job log
 * through readTsv, the catalogue through the sqlite3 shell, all cut by the same split. The
 * remaining helpers poll for a condition, search /proc for processes, pick a port and lay out a
 * batch with replaceable programs beside it.
 */
#include "support/batch_runs.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

void placeCopy(const std::string& clip, const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  fs::copy_file(clip, path, fs::copy_options::overwrite_existing);
}

// The key spells out size, shot lengths and seeds, such as "batch clip 160x120 shots 20 20 seeds 1
// 2". The clip's name is left out, so clips that differ only in name share one video. Anything new
// that changes the pictures must join the key, or an older video would be taken for the new one.
std::string madeClip(const Clip& clip, int width, int height) {
  std::string key = "batch clip " + std::to_string(width) + "x" + std::to_string(height) + " shots";
  for (int length : clip.shotLengths) key += " " + std::to_string(length);
  key += " seeds";
  for (int seed : clip.seeds) key += " " + std::to_string(seed);
  return madeOnce(key, [&](const std::string& folder) {
           writeLosslessVideo(folder + "/clip.avi", shotFrames(width, height, clip.shotLengths, clip.seeds), 25);
         }) +
         "/clip.avi";
}

void writeClip(const std::string& path, const Clip& clip) { placeCopy(madeClip(clip), path); }

std::vector<std::string> placeCopies(const std::string& clip, const std::string& folder, int count) {
  std::vector<std::string> videos;
  for (int v = 0; v < count; ++v) {
    videos.push_back(folder + "/clip" + std::to_string(v) + ".avi");
    placeCopy(clip, videos.back());
  }
  return videos;
}

// No seed occurs twice, so no two shots of the archive are made from the same one.
const std::vector<Clip> kArchive = {
    {"a.avi", {30, 25, 40}, {1, 2, 3}},
    {"c.avi", {45}, {4}},
    {"sub/b.avi", {35, 30}, {5, 6}},
};

const std::string& tinyClip() {
  // The name stays empty because madeClip doesn't read it. The static keeps the path for the whole
  // process, which makes returning a reference sound.
  static const std::string path = madeClip(Clip{"", {20, 20}, {1, 2}}, 160, 120);
  return path;
}

// 300 frames at 25 frames/s, so 12 seconds of video at the default 320x240.
const std::string& longClip() {
  static const std::string path = madeClip(Clip{"", {150, 150}, {3, 4}});
  return path;
}

// Without a dot rfind gives npos and the whole path comes back. A dot in a folder name counts too
// when the file name has none.
std::string base(const std::string& video) { return video.substr(0, video.rfind('.')); }

std::vector<std::string> batchCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {SHOTSCENE_BATCH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// timeout sends TERM after `seconds` and, with -k 5, KILL five seconds later to a command that is
// still running.
std::vector<std::string> timed(const std::vector<std::string>& command, int seconds) {
  std::vector<std::string> bounded = {"timeout", "-k", "5", std::to_string(seconds)};
  bounded.insert(bounded.end(), command.begin(), command.end());
  return bounded;
}

namespace {

// Every part of the text between separators, an empty last one too.
std::vector<std::string> split(const std::string& text, char separator) {
  // There is one part more than there are separators: "a\t\tb\t" gives "a", "", "b" and "", and an
  // empty text gives one empty part.
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
    parts.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(text.substr(from));
  return parts;
}

}  // namespace

std::vector<std::vector<std::string>> readTsv(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream text(readFile(path));
  for (std::string line; std::getline(text, line);) rows.push_back(split(line, '\t'));
  return rows;
}

std::map<std::string, std::vector<std::string>> tableByVideo(const std::string& path) {
  std::map<std::string, std::vector<std::string>> rows;
  const std::vector<std::vector<std::string>> table = readTsv(path);
  // Row 0 is the header. If a video is listed twice, its later row replaces the earlier one.
  for (std::size_t r = 1; r < table.size(); ++r) rows[table[r].at(0)] = table[r];
  return rows;
}

std::map<int, std::vector<std::string>> joblogRows(const std::string& path) {
  std::map<int, std::vector<std::string>> rows;
  for (const std::vector<std::string>& row : readTsv(path)) {
    if (row.empty() || row[0] == "Seq") continue;
    // The map would hide a job that was logged twice, so the repeat is reported before the row is
    // overwritten.
    EXPECT_EQ(rows.count(std::stoi(row[0])), 0u) << "job " << row[0] << " logged twice";
    rows[std::stoi(row[0])] = row;
  }
  return rows;
}

bool ranInOutput(const std::string& output, const std::string& video) {
  // The tab bounds the end of the name: "clip1.avi" doesn't match a line for "clip1.avi.bak".
  return output.find(video + "\t") != std::string::npos;
}

std::vector<std::vector<std::string>> queryRows(const std::string& database, const std::string& sql) {
  // The shell's ASCII mode: unit and record separators, which no name of a test holds.
  // It waits its turn while a batch writes, as any reader of a catalogue in use would.
  const ProgramResult run =
      runProgram({"sqlite3", "-batch", "-readonly", "-ascii", "-cmd", ".timeout 10000", database, sql});
  EXPECT_EQ(run.exitCode, 0) << sql << "\n" << run.errors;
  std::vector<std::vector<std::string>> rows;
  if (run.output.empty()) return rows;
  // The shell ends every record with a separator: the part after the last is empty.
  std::vector<std::string> records = split(run.output, '\x1e');
  // Two records "1" and "2" arrive as 1, separator, 2, separator, and split into three parts.
  // Output without any record has returned above, so the part dropped here is the empty one.
  records.pop_back();
  for (const std::string& record : records) rows.push_back(split(record, '\x1f'));
  return rows;
}

// No row, a NULL and an empty text all give "", so a test that must tell them apart needs
// queryRows.
std::string queryValue(const std::string& database, const std::string& sql) {
  const std::vector<std::vector<std::string>> rows = queryRows(database, sql);
  return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

bool waitUntil(const std::function<bool()>& condition, int seconds) {
  // Twenty polls a second, so 60 seconds allow 1200 of them; the time the condition itself takes
  // comes on top. The check after the loop covers the last sleep.
  for (int wait = 0; wait < seconds * 20; ++wait) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

std::map<pid_t, std::string> processesNaming(const std::string& marker) {
  std::map<pid_t, std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    // Process folders in /proc have names of digits only. The test itself is left out because its
    // own command line may hold the marker.
    if (pid.find_first_not_of("0123456789") != std::string::npos || std::stol(pid) == getpid()) continue;
    std::string command = readFile((entry.path() / "cmdline").string());
    // The kernel ends each argument with a zero byte; with spaces instead, a marker may span
    // several words.
    std::replace(command.begin(), command.end(), '\0', ' ');
    if (command.find(marker) != std::string::npos) found[std::stoi(pid)] = command;
  }
  return found;
}

std::string joined(const std::map<pid_t, std::string>& processes) {
  std::string text;
  for (const auto& process : processes) text += std::to_string(process.first) + ": " + process.second + "\n";
  return text;
}

// The address is zeroed, so bind asks for port 0 and the kernel picks a free one, which
// getsockname reads back. The socket is closed before the return, so the port is not reserved and
// another process can take it.
int freePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(s, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

// The batch's script is copied, while its modules and the programs without a script are links into
// the build tree. The folder must not hold a kit yet, since copy_file and the links fail on
// existing names. A script under a name other than the three listed is ignored.
std::string batchKit(const std::string& folder, const std::map<std::string, std::string>& scripts) {
  fs::create_directories(folder + "/libexec");
  fs::copy_file(SHOTSCENE_BATCH, folder + "/shotscene-batch");
  fs::create_directory_symlink(std::string(SHOTSCENE_BUILD_DIR) + "/libexec/shotscene", folder + "/libexec/shotscene");
  for (const char* program : {"shotscene", "shotscene-report", "shotscene-export"}) {
    const std::string path = folder + "/" + program;
    const auto script = scripts.find(program);
    if (script == scripts.end()) {
      fs::create_symlink(std::string(SHOTSCENE_BUILD_DIR) + "/" + program, path);
    } else {
      writeText(path, script->second);
      // A freshly written text file isn't executable, and the batch could not start it.
      fs::permissions(path, fs::perms::owner_all);
    }
  }
  return folder + "/shotscene-batch";
}
