#pragma once
// What the batch's tests share: clips made once, the batch's command line,
// its table, job log and catalogue read back, waiting and looking for the
// processes a batch left, and a kit of the batch with programs of the
// test's own beside it.
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

struct Clip {
  const char* name;  // relative to the folder it is written into
  std::vector<int> shotLengths;
  std::vector<int> seeds;
};

// The clip's video (FFV1 in AVI, 25 frames/s), made once per build tree for
// every case and suite that copies it.
std::string madeClip(const Clip& clip, int width = 320, int height = 240);
void placeCopy(const std::string& clip, const std::string& path);
void writeClip(const std::string& path, const Clip& clip);
// Two short shots, small; and two long enough (about a second) that a batch
// stopped or killed meets it running.
const std::string& tinyClip();
const std::string& longClip();

// Copies of the clip as clip0.avi, clip1.avi ... in the folder; their paths.
std::vector<std::string> placeCopies(const std::string& clip, const std::string& folder, int count);

// An archive of three clips: a.avi (three shots), c.avi (one) and sub/b.avi (two).
extern const std::vector<Clip> kArchive;

// The path up to its last dot: the base of the test's clip names.
std::string base(const std::string& video);

std::vector<std::string> batchCommand(const std::vector<std::string>& arguments);
// A run the test waits for ends within a minute (or `seconds`), however the batch behaves.
std::vector<std::string> timed(const std::vector<std::string>& command, int seconds = 60);

// Every row of a TSV file, every cell of it (an empty last one too).
std::vector<std::vector<std::string>> readTsv(const std::string& path);
// Rows of a table by video; each row's cells.
std::map<std::string, std::vector<std::string>> tableByVideo(const std::string& path);
// Rows of a job log (without its header) by sequence number.
std::map<int, std::vector<std::string>> joblogRows(const std::string& path);
// Whether the batch's output shows a job of this video (its line after the name and a tab).
bool ranInOutput(const std::string& output, const std::string& video);

// The rows a query of a SQLite file gives, read with the sqlite3 shell; each
// value as the shell writes it (NULL as an empty cell).
std::vector<std::vector<std::string>> queryRows(const std::string& database, const std::string& sql);
// The first value of the first row, or "" when there is none.
std::string queryValue(const std::string& database, const std::string& sql);

// Polls for at most `seconds`.
bool waitUntil(const std::function<bool()>& condition, int seconds = 60);
// The processes, other than this test, whose command line holds `marker`
// (a folder of the test's own): pid -> command line, its words joined by spaces.
std::map<pid_t, std::string> processesNaming(const std::string& marker);
std::string joined(const std::map<pid_t, std::string>& processes);

// A TCP port on 127.0.0.1 that nothing listened on a moment ago.
int freePort();

// The batch as installed in `folder`: its script, its modules, and beside
// them shotscene, shotscene-report and shotscene-export, each the real one
// or a script of the test's own (name -> the script's text); returns the
// batch's path.
std::string batchKit(const std::string& folder, const std::map<std::string, std::string>& scripts = {});
