// shotscene-batch end to end: the real script on GNU parallel, over folders
// of generated videos, on this machine, resumed after an interruption, and
// over SSH to an sshd started here on 127.0.0.1.
// ctest label sshd: SshBatch.*:Hosts/SshHosts.*
// ctest label slow: InterruptedBatch.*:KilledBatch.*
// ctest timeout 120
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/batch_runs.h"
#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The .mp4 suffix brings this text file into the batch and its content makes the analysis fail.
// expectTableMatchesDirectRuns therefore demands a row for it with exit code 255, and a batch over
// writeArchive's folder ends with 1, not 0.
const char* kBrokenName = "broken.mp4";

// An archive of videos, one that cannot be used and a file that is no video.
void writeArchive(const std::string& folder) {
  // The clips come first because nothing else here makes the folder: an ofstream creates no
  // folders, and on a missing one it would fail without a word and leave the archive without its
  // two odd files.
  for (const Clip& clip : kArchive) writeClip(folder + "/" + clip.name, clip);
  std::ofstream(folder + "/" + kBrokenName) << "not a video";
  // Its suffix keeps it out of the search. It would show up as one row too many in the table,
  // whose length is checked exactly, or as a notes_shots.txt beside it.
  std::ofstream(folder + "/notes.txt") << "not looked at";
}

// Counts the lines that are not empty and gives the number as text, ready to compare with a table
// cell: "a\nb\n" gives "2", since the last line end opens no further line. The bytes of a missing
// result, read as an empty string, give "0".
std::string rowCount(const std::string& bytes) {
  std::istringstream text(bytes);
  std::string line;
  int rows = 0;
  while (std::getline(text, line)) rows += line.empty() ? 0 : 1;
  return std::to_string(rows);
}

// What a direct run of shotscene writes, file name -> bytes, names relative to the base.
std::map<std::string, std::string> resultsOf(const std::string& video) {
  // The keys are what follows the video's base, so runs on copies with other names or in other
  // folders compare equal. For a video clip.avi, clip_shots.txt becomes "_shots.txt" and an image
  // in clip_Shot_Keyframes becomes "_Shot_Keyframes/" and its file name.
  std::map<std::string, std::string> files;
  const std::string stem = fs::path(base(video)).filename().string();
  // The walk goes into subfolders, because the image sets of -kf_shot and -kf_scene lie in folders
  // of their own. Only regular files are kept, so an empty result folder makes no difference to a
  // comparison.
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(video).parent_path())) {
    const std::string name = fs::relative(entry.path(), fs::path(video).parent_path()).string();
    // A prefix test: rfind from position 0 matches at the start or not at all. The underscore
    // keeps the video itself out, as "clip.avi" does not start with "clip_". A neighbour called
    // clip_2.avi would be taken for a result of clip.avi, so videos compared this way need names
    // that do not extend each other so.
    if (entry.is_regular_file() && name.rfind(stem + "_", 0) == 0)
      files[name.substr(stem.size())] = readFile(entry.path());
  }
  return files;
}

// The columns of a plain batch, in the order the tests index them: row[1] is the exit code, row[5]
// the reason. A batch with --results or --export puts a column of its own at index 5, so those
// tests read that index differently and do not compare with this header.
const std::vector<std::string> kTableHeader = {"video", "exit_code", "shots", "scenes", "seconds", "reason"};

// What a direct run of shotscene with the switches writes beside a copy of the
// clip, by name after the video's base: made once per build tree for every
// case that compares with it.
std::map<std::string, std::string> directResults(const std::string& clip, const std::vector<std::string>& switches) {
  // The key names what the results depend on: the clip, the fingerprint of the built program and
  // the switches in their order. Were the fingerprint left out, a rebuilt shotscene would be
  // compared with the files of the one before it.
  std::string key = "a direct run of " + clip + " by " + programFingerprint(SHOTSCENE_BINARY) + " with";
  for (const std::string& word : switches) key += " " + word;
  const std::string folder = madeOnce(key, [&](const std::string& made) {
    // The copy keeps the results out of the folder of the shared clip, which other cases copy
    // from. The name clip.avi is free to differ from the batch's video, since resultsOf cuts the
    // base off.
    placeCopy(clip, made + "/clip.avi");
    std::vector<std::string> direct = {SHOTSCENE_BINARY, made + "/clip.avi"};
    direct.insert(direct.end(), switches.begin(), switches.end());
    const ProgramResult run = runProgram(direct);
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  });
  return resultsOf(folder + "/clip.avi");
}

// Checks the table against a direct run of shotscene on a copy of each video.
void expectTableMatchesDirectRuns(const std::string& archive, const std::string& tablePath,
                                  const std::vector<std::string>& switches) {
  // Works in two steps: it reads the table into a map by video, so the order of the rows does not
  // matter, then holds each row and the files beside its video against directResults. An ASSERT
  // that fails in here leaves this function only; the calling test goes on.
  const std::vector<std::vector<std::string>> table = readTsv(tablePath);
  // Two lines more than there are clips: the header and the row of the unusable file. With three
  // clips that makes five, and a row for notes.txt would make a sixth.
  ASSERT_EQ(table.size(), kArchive.size() + 2) << readFile(tablePath);
  EXPECT_EQ(table[0], kTableHeader);
  std::map<std::string, std::vector<std::string>> byVideo;
  for (std::size_t r = 1; r < table.size(); ++r) byVideo[table[r][0]] = table[r];
  for (const Clip& clip : kArchive) {
    const std::string video = archive + "/" + clip.name;
    // Not const, because the lookups below use operator[]. A result the direct run did not write
    // is added there as an empty entry, which makes the comparison of the two maps at the end fail
    // as well.
    std::map<std::string, std::string> direct = directResults(madeClip(clip), switches);
    ASSERT_EQ(byVideo.count(video), 1u) << video;
    const std::vector<std::string>& row = byVideo[video];
    ASSERT_EQ(row.size(), kTableHeader.size());
    EXPECT_EQ(row[1], "0") << video;
    // The count is checked twice on purpose: against the lengths the clip was generated from, then
    // against the direct run. The second check alone would pass if shotscene miscounted in the
    // same way both times.
    EXPECT_EQ(row[2], std::to_string(clip.shotLengths.size())) << video;
    EXPECT_EQ(row[2], rowCount(direct["_shots.txt"])) << video;
    EXPECT_EQ(row[3], rowCount(direct["_scenes.txt"])) << video;
    EXPECT_GT(std::stod(row[4]), 0.0);
    EXPECT_EQ(resultsOf(video), direct) << "the batch writes what shotscene writes: " << video;
  }
  const std::string broken = archive + "/" + kBrokenName;
  ASSERT_EQ(byVideo.count(broken), 1u);
  // shotscene's exit code -1 as the system passes it on: one byte, so 255. Shots and scenes are a
  // dash, not 0, because there was no analysis to count them.
  EXPECT_EQ(byVideo[broken][1], "255");
  EXPECT_EQ(byVideo[broken][2], "-");
  EXPECT_EQ(byVideo[broken][3], "-");
  EXPECT_EQ(byVideo[broken][5], broken + ": Invalid data found when processing input")
      << "the first line shotscene wrote on standard error";
}

// One way of running the batch on this machine. The switches go to the batch and to the direct
// runs alike, so both sides of the comparison make the same files; the job count is text because
// it goes on the command line as it stands.
struct LocalCase {
  const char* what;
  std::vector<std::string> switches;
  std::string jobs;
};

class LocalBatch : public ::testing::TestWithParam<LocalCase> {};

// Builds the archive, runs the batch over it once, and checks its outcome from three sides: the
// exit code and printed text, the table file, and the results beside the videos. The last two are
// left to expectTableMatchesDirectRuns.
TEST_P(LocalBatch, AnalysesEveryVideoAndTablesTheOutcome) {
  const LocalCase& c = GetParam();
  TempDir dir;
  const std::string archive = dir.file("archive");
  writeArchive(archive);
  std::vector<std::string> arguments = {"--jobs", c.jobs, "--table", dir.file("table.tsv"), archive};
  // The switches land after the folder, so the cases that have some also show that the batch
  // accepts switches behind its operands.
  arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
  const ProgramResult run = runProgram(timed(batchCommand(arguments)), dir.path());
  // One failed video turns the whole exit code to 1, although the others were analysed. A 0 here
  // would mean the failure went unnoticed; other codes stand for other ends, such as 2 for a batch
  // that was refused.
  EXPECT_EQ(run.exitCode, 1) << "one video could not be used\n" << run.output << run.errors;
  // GNU parallel asks its users on standard error to cite it unless it is told not to. That notice
  // must not come through to the users of the batch.
  EXPECT_EQ(run.errors.find("cite"), std::string::npos) << run.errors;
  for (const Clip& clip : kArchive) {
    EXPECT_NE(run.output.find(archive + "/" + clip.name), std::string::npos) << "the printed table lists it";
  }
  EXPECT_NE(run.output.find("Table written to " + dir.file("table.tsv")), std::string::npos) << run.output;
  expectTableMatchesDirectRuns(archive, dir.file("table.tsv"), c.switches);
  EXPECT_FALSE(fileExists(archive + "/notes_shots.txt"));
}

// The second case runs three jobs side by side and asks for both image sets, so the comparison
// then covers the images in the subfolders as well, byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Runs, LocalBatch,
    ::testing::Values(LocalCase{"one video at a time", {}, "1"},
                      LocalCase{"three at once with both image sets", {"-kf_shot", "-kf_scene"}, "3"}),
    CaseName());

// The clip is renamed after it is written: its content stays a video while its suffix says
// nothing. The list names it twice, yet the table must have two lines, the header and one row,
// with the three shots of the first clip of kArchive.
TEST(LocalBatch, AListedFileIsRunEvenWithoutAVideoSuffixAndEveryVideoOnce) {
  TempDir dir;
  writeClip(dir.file("film.avi"), kArchive[0]);
  fs::rename(dir.file("film.avi"), dir.file("film.raw"));
  std::ofstream(dir.file("list.txt")) << dir.file("film.raw") << "\n" << dir.file("film.raw") << "\n";
  const ProgramResult run =
      runProgram(timed(batchCommand({"--from", dir.file("list.txt"), "--table", dir.file("t.tsv")})), dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  const std::vector<std::vector<std::string>> table = readTsv(dir.file("t.tsv"));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1][0], dir.file("film.raw"));
  EXPECT_EQ(table[1][2], "3");
}

// The batch as installed, with a shotscene beside it whose analysis of one
// video holds, doing nothing, until a signal ends it; the other videos, and
// that one too once released, are analysed by the real shotscene. A batch
// interrupted while it holds meets that job running, however fast or slow
// the machine is.
class HeldAnalysis {
 public:
  HeldAnalysis(const TempDir& dir, const std::string& video)
      : hold_(dir.file("hold")), held_(dir.file("held")) {
    // Made before any batch can start. Without the file the script would pass the video straight
    // on to the real shotscene and there would be nothing to interrupt.
    writeText(hold_, "");
    // The script compares its first argument with the video as text, so the path given here must
    // be spelt as the batch passes it. With exec, sleep takes the shell's place and process
    // number, so a signal to the job ends the sleep itself. Its 600 seconds are longer than the
    // 120 ctest allows the suite, so the hold does not run out by itself.
    batch_ = batchKit(dir.file("kit"), {{"shotscene", "#!/bin/sh\n"
                                                      "if [ \"$1\" = " + shellQuote(video) + " ] && [ -e " +
                                                          shellQuote(hold_) + " ]; then\n"
                                                          "  : > " + shellQuote(held_) + "\n"
                                                          "  exec sleep 600\n"
                                                          "fi\n"
                                                          "exec " + shellQuote(SHOTSCENE_BINARY) + " \"$@\"\n"}});
  }
  // Gives the command bare, without timed(), so that a StartedProgram made from it is the batch
  // itself and gets the test's signals. Runs that should end on their own are wrapped in timed()
  // by the caller.
  std::vector<std::string> command(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = {batch_};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
  }
  // The marker appears just before the sleep begins, so true means the job is under way. False
  // means the wait ran out, and the tests then stop at once.
  bool waitUntilHeld() const { return waitUntil([&] { return fileExists(held_); }); }
  // From now on the video is analysed as any other.
  void release() const { fs::remove(hold_); }

 private:
  std::string hold_;
  std::string held_;
  std::string batch_;
};

// Three runs share one job log: the first is stopped in its third job, the second must run just
// what is left, and the third must run nothing. GNU parallel numbers its jobs from 1, so videos[v]
// is job v + 1 throughout; the checks depend on that order.
TEST(InterruptedBatch, ResumesWithWhatDidNotFinishAndNothingElse) {
  TempDir dir;
  const std::string archive = dir.file("archive");
  // The unusable file first: it has its answer before the interruption.
  std::vector<std::string> videos = {archive + "/a_broken.mp4"};
  // Needed before the next line, which writes into the folder: an ofstream does not make it.
  fs::create_directories(archive);
  std::ofstream(videos[0]) << "not a video";
  for (const std::string& video : placeCopies(longClip(), archive, 4)) videos.push_back(video);
  // Interrupted while the third job runs: two have finished, two are yet to come.
  const HeldAnalysis held(dir, videos[2]);
  const std::string joblog = dir.file("batch.joblog");
  const std::vector<std::string> arguments = {"--jobs",          "1",    "--joblog", joblog, "--table",
                                              dir.file("t.tsv"), archive};

  std::map<std::string, fs::file_time_type> finishedFirst;
  {
    StartedProgram batch(held.command(arguments), dir.path(), dir.path());
    ASSERT_TRUE(held.waitUntilHeld()) << "the third job never started";
    batch.signal(SIGTERM);
    const ProgramResult stopped = batch.wait();
    // The shell's way of reporting an end by signal: 128 + 15 = 143. It sets an interrupted batch
    // apart from one that finished with failed videos, which ends with 1.
    EXPECT_EQ(stopped.exitCode, 128 + SIGTERM) << stopped.output << stopped.errors;
  }
  const std::map<int, std::vector<std::string>> before = joblogRows(joblog);
  ASSERT_EQ(before.size(), 2u) << "the unusable file and the first clip finished, nothing else";
  // Remembers when the results of the finished videos were written, to prove later that they were
  // not written again. Job 1 is videos[0], the unusable file, which has no results; job 2 is
  // videos[1]. So two rows in the log leave one time here.
  for (const auto& entry : before) {
    const std::string& video = videos[entry.first - 1];
    if (fileExists(base(video) + "_scenes.txt"))
      finishedFirst[video] = fs::last_write_time(base(video) + "_scenes.txt");
  }
  EXPECT_EQ(finishedFirst.size(), before.size() - 1)
      << "each finished video but the unusable one has its results";

  // Must come before the resume: with the marker still there, the third job would hold once more
  // and the run would not end in time.
  held.release();
  const ProgramResult resumed = runProgram(timed(held.command(arguments)), dir.path());
  // Still 1, although all that was left succeeds: the unusable file is not run again, but its
  // earlier answer counts towards the outcome.
  EXPECT_EQ(resumed.exitCode, 1) << resumed.output << resumed.errors;
  const std::map<int, std::vector<std::string>> after = joblogRows(joblog);
  EXPECT_EQ(after.size(), videos.size()) << "every video has exactly one finished job";
  // With jobs 1 and 2 in the log from before, videos 0 and 1 must not appear as run in the output,
  // and videos 2, 3 and 4 must. The rows of the first two are compared whole, start and run time
  // included, so a quiet second run would show.
  for (std::size_t v = 0; v < videos.size(); ++v) {
    const auto row = before.find(static_cast<int>(v) + 1);
    EXPECT_EQ(ranInOutput(resumed.output, videos[v]), row == before.end()) << videos[v];
    if (row != before.end()) {
      EXPECT_EQ(after.at(row->first), row->second) << "its job log row stays as it was";
    }
  }
  for (const auto& entry : finishedFirst) {
    EXPECT_EQ(fs::last_write_time(base(entry.first) + "_scenes.txt"), entry.second)
        << "rewritten: " << entry.first;
  }
  const std::vector<std::vector<std::string>> table = readTsv(dir.file("t.tsv"));
  ASSERT_EQ(table.size(), videos.size() + 1);
  // The table lists the videos in the order of their jobs, whichever run analysed them: row v + 1
  // belongs to videos[v], below the header.
  for (std::size_t v = 0; v < videos.size(); ++v) {
    EXPECT_EQ(table[v + 1][0], videos[v]);
    EXPECT_EQ(table[v + 1][1], v == 0 ? "255" : "0") << videos[v];
    if (v > 0) {
      EXPECT_EQ(table[v + 1][2], "2") << "nothing missed: " << videos[v];
    }
  }

  // Once more: everything has its answer, the unusable file included.
  const ProgramResult again = runProgram(timed(held.command(arguments)), dir.path());
  // The exit code tells the state of the whole batch and not what this run did: nothing is run
  // here, and the one failure is still reported.
  EXPECT_EQ(again.exitCode, 1);
  for (const std::string& video : videos) EXPECT_FALSE(ranInOutput(again.output, video)) << video;
  EXPECT_EQ(joblogRows(joblog).size(), videos.size());
}

// An sshd of the suite's own on 127.0.0.1, started once for all its cases: a
// free port, a throwaway host key and user key, everything in a temporary
// folder. Skips where it cannot start.
class SshBatch : public ::testing::Test {
 protected:
  // GoogleTest calls this once for each test suite, and SshHosts below inherits it, so that suite
  // gets a server of its own, made and taken down apart from this one's. server_ must be set
  // before startServer runs, because writeClientConfig, called from there, reads the key folder
  // through it.
  static void SetUpTestSuite() {
    server_ = new Server();
    server_->skip = startServer(*server_);
  }

  static void TearDownTestSuite() {
    // There is no process where startServer gave a reason to skip. Otherwise the server is stopped
    // and waited for before the delete takes away the folder with its keys and configuration.
    if (server_->sshd) {
      server_->sshd->signal(SIGTERM);
      server_->sshd->wait();
    }
    delete server_;
    server_ = nullptr;
  }

  // Runs before each case, while the server is started once for the suite. A skip in SetUp keeps
  // the body of the test from running, so no case has to ask for itself.
  void SetUp() override {
    if (!server_->skip.empty()) GTEST_SKIP() << server_->skip;
  }

  // The account the tests run under, which the client logs in as and the server's AllowUsers lets
  // in: both configurations take it from here, so they agree. A user id without an entry in the
  // password database, as containers may have, falls back to root.
  static std::string userName() {
    const passwd* user = getpwuid(getuid());
    return user != nullptr ? user->pw_name : "root";
  }

  // Takes the port as a parameter so that a test can write the same login for a port where nobody
  // answers. BatchMode makes ssh fail instead of asking a question no one would answer, and
  // IdentitiesOnly keeps it from offering the keys of the user's agent. The throwaway host key is
  // accepted unasked and its record goes to /dev/null, so no file of the user's changes.
  static void writeClientConfig(const std::string& path, int port) {
    std::ofstream(path)
        << "Host shotscene-test\n  HostName 127.0.0.1\n  Port " << port << "\n  User " << userName()
        << "\n  IdentityFile " << server_->keys.file("user_key")
        << "\n  IdentitiesOnly yes\n  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n"
        << "  BatchMode yes\n  ConnectTimeout 10\n  LogLevel ERROR\n";
  }

  // Used in two roles: written into the hosts file behind the job count, and compared with the
  // host column of the job log, which holds the same text. A change to its wording thus reaches
  // both.
  static std::string login() { return "ssh -F " + server_->keys.file("ssh_config") + " shotscene-test"; }

 private:
  // The order of the members matters: they are destroyed from last to first, so the process object
  // goes before the folder its files lie in.
  struct Server {
    TempDir keys;
    std::unique_ptr<StartedProgram> sshd;
    std::string skip;  // why the cases skip, empty when it runs
  };

  // Starts the server; says why not where it cannot start.
  static std::string startServer(Server& server) {
    // Returns an empty string when the server answers, else the reason the cases skip. The steps
    // depend on each other: keys, then the list of authorised keys, the server's configuration,
    // the process, the client's configuration, and a real login as the proof.
    if (!fileExists("/usr/sbin/sshd") || !fileExists("/usr/bin/ssh-keygen") || !fileExists("/usr/bin/ssh")) {
      return "no sshd here: install Debian's openssh-server (scripts/setup.sh --tests does)";
    }
    // Debian's sshd will not start without its privilege separation folder.
    std::error_code error;
    // The error_code form does not throw where the user may not write to /run; the next line looks
    // for the folder itself, which also holds if something else made it meanwhile.
    if (!fs::exists("/run/sshd")) fs::create_directories("/run/sshd", error);
    if (!fs::exists("/run/sshd")) return "sshd cannot start: /run/sshd is missing and cannot be made";
    const TempDir& keys = server.keys;
    for (const char* key : {"host_key", "user_key"}) {
      const ProgramResult made =
          runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", keys.file(key)});
      if (made.exitCode != 0) return "ssh-keygen failed: " + made.errors;
    }
    // The one user key just made is the one key the server accepts. The client configuration names
    // its private half as IdentityFile.
    fs::copy_file(keys.file("user_key.pub"), keys.file("authorized_keys"));
    const int port = freePort();
    // StrictModes is off because sshd would otherwise refuse an authorized_keys file over the
    // ownership and modes of the folders above it, and this one lies in a temporary folder.
    // Passwords and PAM are off, so the key alone decides, and prohibit-password still lets root
    // in by key where the tests run as root.
    std::ofstream(keys.file("sshd_config"))
        << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << keys.file("host_key") << "\nPidFile "
        << keys.file("sshd.pid") << "\nAuthorizedKeysFile " << keys.file("authorized_keys")
        << "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
        << "PubkeyAuthentication yes\nPermitRootLogin prohibit-password\nAllowUsers " << userName() << "\n";
    // sshd is named by its full path because it executes itself again and insists on an absolute
    // one. With -D it stays in the foreground, so the process started here is the server that
    // TearDownTestSuite signals, and -e sends its log to standard error.
    server.sshd = std::make_unique<StartedProgram>(
        std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", keys.file("sshd_config")}, keys.path());
    writeClientConfig(keys.file("ssh_config"), port);
    // Asks by logging in and running true, not by looking at the port: success shows that the
    // keys, the user and both configurations fit together. With 100 tries and a tenth of a second
    // after each, the pauses alone give the server about 10 seconds.
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (runProgram({"/usr/bin/ssh", "-F", keys.file("ssh_config"), "shotscene-test", "true"}).exitCode == 0)
        return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Empties the pointer, which TearDownTestSuite reads as nothing to signal or wait for.
    server.sshd.reset();
    return "sshd did not accept a login on 127.0.0.1:" + std::to_string(port);
  }

  static Server* server_;
};

// Null outside a running suite: SetUpTestSuite fills it and TearDownTestSuite clears it, so the
// next suite that shares the fixture starts afresh.
SshBatch::Server* SshBatch::server_ = nullptr;

// The lines go into the hosts file after SSH is replaced by login(): "2/SSH" becomes "2/ssh -F ...
// shotscene-test", two jobs at once on that host. The line "1/:" uses GNU parallel's sign for this
// machine, without SSH.
struct HostsCase {
  const char* what;
  std::vector<std::string> lines;  // "SSH" stands for the test host's login
  int sshJobsAtLeast;
};

// Takes the server and the skipping from SshBatch and adds the parameter. WithParamInterface is
// used because the fixture already is a Test; TestWithParam would bring in a second one.
class SshHosts : public SshBatch, public ::testing::WithParamInterface<HostsCase> {};

TEST_P(SshHosts, RunsTheJobsOnTheHostsOfTheFile) {
  const HostsCase& c = GetParam();
  TempDir dir;
  const std::string archive = dir.file("archive");
  writeArchive(archive);
  std::ofstream hosts(dir.file("hosts"));
  // Keeps what stands before SSH, the job count and the slash, and puts the login behind it. A
  // line without the word is written as it is.
  for (const std::string& line : c.lines)
    hosts << (line.find("SSH") == std::string::npos ? line : line.substr(0, line.find("SSH")) + login())
          << "\n";
  // Closed by hand because the stream lives to the end of the test: until it is flushed, the batch
  // could find the file empty.
  hosts.close();
  const ProgramResult run = runProgram(timed(batchCommand({"--hosts", dir.file("hosts"), "--jobs", "2", "--joblog",
                                                     dir.file("log"), "--table", dir.file("t.tsv"), archive})),
                                       dir.path());
  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  expectTableMatchesDirectRuns(archive, dir.file("t.tsv"), {});
  int onSsh = 0;
  // The second column of a job log row is the host. Jobs of this machine have another text there,
  // so the count is of jobs that did go through SSH.
  for (const auto& entry : joblogRows(dir.file("log"))) onSsh += entry.second[1] == login() ? 1 : 0;
  EXPECT_GE(onSsh, c.sshJobsAtLeast);
}

// With the SSH host alone, all the jobs must go there, so four is a fixed floor. With this machine
// beside it, the split depends on which slot is free first, so one job over SSH is all that can be
// asked for.
INSTANTIATE_TEST_SUITE_P(Hosts, SshHosts,
                         ::testing::Values(HostsCase{"only the SSH host", {"2/SSH"}, 4},
                                           HostsCase{"the SSH host and this machine", {"1/SSH", "1/:"}, 1}),
                         CaseName());

// Two runs on one job log, with different hosts files. The first cannot reach its host, so its
// jobs must not count as done; the second must then run them all and end with the same table as a
// batch that had no trouble.
TEST_F(SshBatch, AHostThatCannotBeReachedLeavesItsVideosForTheNextRun) {
  TempDir dir;
  const std::string archive = dir.file("archive");
  writeArchive(archive);
  // The same login on a port where nothing listens: ssh itself ends with 255.
  writeClientConfig(dir.file("closed_config"), freePort());
  std::ofstream(dir.file("closed")) << "1/ssh -F " << dir.file("closed_config") << " shotscene-test\n";
  std::ofstream(dir.file("open")) << "2/" << login() << "\n";
  const std::vector<std::string> common = {"--joblog", dir.file("log"), "--table", dir.file("t.tsv"),
                                           archive};
  std::vector<std::string> first = {"--hosts", dir.file("closed")};
  first.insert(first.end(), common.begin(), common.end());
  const ProgramResult lost = runProgram(timed(batchCommand(first)), dir.path());
  EXPECT_EQ(lost.exitCode, 1);
  // The unusable file also ends with 255, from shotscene itself, and that is a final answer. ssh's
  // own 255 means the job never ran, so all the rows must read "unfinished", the row of the
  // unusable file included.
  for (std::size_t r = 1; r < readTsv(dir.file("t.tsv")).size(); ++r) {
    EXPECT_EQ(readTsv(dir.file("t.tsv"))[r][1], "unfinished: 255") << "not the unusable file's 255";
  }
  std::vector<std::string> second = {"--hosts", dir.file("open")};
  second.insert(second.end(), common.begin(), common.end());
  const ProgramResult resumed = runProgram(timed(batchCommand(second)), dir.path());
  // 1 again, but for another reason than in the first run: now one video really is unusable, which
  // expectTableMatchesDirectRuns confirms row by row.
  EXPECT_EQ(resumed.exitCode, 1) << resumed.output << resumed.errors;
  expectTableMatchesDirectRuns(archive, dir.file("t.tsv"), {});
}


// ---- Odd sets, odd names, and batches that meet or are killed ----

std::string projectVersion() {
  // Reads the version CMake stored when the build was configured, so the test follows the project
  // without a number of its own. The line "CMAKE_PROJECT_VERSION:STATIC=1.2.3" would give "1.2.3".
  std::istringstream cache(readFile(std::string(SHOTSCENE_BUILD_DIR) + "/CMakeCache.txt"));
  const std::string key = "CMAKE_PROJECT_VERSION:STATIC=";
  for (std::string line; std::getline(cache, line);) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return "";
}

// Compared byte for byte, at the start of the help and in front of the line that says what is
// wrong. A change to the script's usage has to be made here too.
const std::string kBatchUsage =
    "Usage: shotscene-batch [OPTION]... [-kf_shot] [-kf_scene] [--] FOLDER|VIDEO...\n"
    "       shotscene-batch [OPTION]... --from LIST [-0] [--] [FOLDER|VIDEO]...\n"
    "       shotscene-batch --slurm [SLURM OPTION]... [OPTION]... [--] FOLDER|VIDEO...\n"
    "       shotscene-batch --help | --version\n";

// A command line and its complete answer. The words HELP and VERSION in output stand for texts the
// test puts together itself; any other value is compared as it is.
struct CommandLineCase {
  const char* what;
  std::vector<std::string> arguments;
  int exitCode;
  // "HELP": the usage, then the help naming every option; "VERSION": the version line.
  std::string output;
  std::string wrong;  // what the one line after the usage on standard error says; empty: nothing there
};

class BatchCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// Each entry is looked for as plain text in the help, which is why the pair "-h, --help" and the
// manual page's name can stand among the options. The list is kept by hand: an option missing here
// is not missed by the test.
const std::vector<std::string> kEveryOption = {
    "-kf_shot",      "-kf_scene",       "--jobs",    "--hosts",       "--joblog",       "--table",
    "--from",        "--null",          "--results", "--version",     "--report",       "--export",
    "--catalogue",   "--list-skipped",  "--slurm",   "--partition",   "--time",         "--array-limit",
    "--cpus-per-task", "--no-wait",     "--collect", "-h, --help",    "shotscene-batch(1)"};

// As the other programs of the project answer theirs: the usage first, on
// standard output with the help, or on standard error with one line saying
// what is wrong and the exit code -1.
TEST_P(BatchCommandLine, AnswersWithTheUsageFirstWithoutRunningAnything) {
  const CommandLineCase& c = GetParam();
  TempDir dir;
  const ProgramResult run = runProgram(timed(batchCommand(c.arguments)), dir.path());
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
  if (c.output == "HELP") {
    // The usage must open the output, followed by an empty line, so a warning printed ahead of it
    // would fail the case.
    EXPECT_EQ(run.output.rfind(kBatchUsage + "\n", 0), 0u) << run.output;
    for (const std::string& option : kEveryOption) {
      EXPECT_NE(run.output.find(option), std::string::npos) << option << " in\n" << run.output;
    }
  } else if (c.output == "VERSION") {
    EXPECT_EQ(run.output, "shotscene-batch " + projectVersion() + "\n");
  } else {
    EXPECT_EQ(run.output, c.output);
  }
  // The whole of standard error is compared, not searched: for a wrong command line the usage and
  // exactly one line, for help and version nothing at all.
  EXPECT_EQ(run.errors, c.wrong.empty() ? "" : kBatchUsage + "shotscene-batch: " + c.wrong + "\n");
  // The folder is the batch's working folder, where a table would land by default. It shows that a
  // command line is judged before any file is made.
  EXPECT_TRUE(folderEntries(dir.path()).empty()) << "no table, no job log";
}

// Starts with a quotation mark because it closes the one opened in the cases: 'unknown switch
// "--nosuch' and this tail make up the full message.
const std::string kUnknownSwitch = "\" (a video whose name starts with '-' comes after --)";

// Some cases fix which rule wins. Help is given even beside an unknown switch and a bad job count.
// In "--table --report ." the second word is not swallowed as a file name, so the message is about
// --table. An unknown export format is found before the first job, not after hours of analysis.
INSTANTIATE_TEST_SUITE_P(
    Switches, BatchCommandLine,
    ::testing::Values(
        CommandLineCase{"help lists every option on standard output", {"--help"}, 0, "HELP", ""},
        CommandLineCase{"h is help", {"-h"}, 0, "HELP", ""},
        CommandLineCase{"help among wrong switches is still help", {"--nosuch", "--jobs", "0", "--help"}, 0, "HELP",
                        ""},
        CommandLineCase{"version says the project's version", {"--version"}, 0, "VERSION", ""},
        CommandLineCase{"an unknown switch", {"--nosuch", "."}, 255, "", "unknown switch \"--nosuch" + kUnknownSwitch},
        CommandLineCase{"a switch of shotscene misspelt is unknown", {".", "-kf_shots"}, 255, "",
                        "unknown switch \"-kf_shots" + kUnknownSwitch},
        CommandLineCase{"no job count below one", {"--jobs", "0", "."}, 255, "",
                        "--jobs takes a number from 1, not '0'"},
        CommandLineCase{"a value after '=' is read as the switch's", {"--slurm", "--array-limit=0", "."}, 255, "",
                        "--array-limit takes a number from 1, not '0'"},
        CommandLineCase{"a switch without its value at the end", {".", "--joblog"}, 255, "",
                        "--joblog takes a value: --joblog FILE"},
        CommandLineCase{"the next switch is not taken as a value", {"--table", "--report", "."}, 255, "",
                        "--table takes a value: --table FILE"},
        CommandLineCase{"a switch that takes no value given one", {"--report=yes", "."}, 255, "",
                        "--report takes no value"},
        CommandLineCase{"nothing to run is a wrong command line", {}, 255, "",
                        "no folder or video named, nor --from LIST"},
        CommandLineCase{"export formats are words separated by commas", {"--export", ",", "."}, 255, "",
                        "--export takes formats separated by commas (csv,edl), not ','"},
        CommandLineCase{"an export format shotscene-export does not know, before any job",
                        {"--export", "csv,nosuch", "."}, 255, "",
                        "--export: unknown format or switch \"nosuch\" (formats: csv, edl, markers, otio, fcpxml, "
                        "xmeml, mlt, split, chapters, qpfile, keyframes, scenes-json)"},
        CommandLineCase{"Slurm's switches only with --slurm", {"--partition", "p", "--no-wait", "."}, 255, "",
                        "--partition and --no-wait work only with --slurm"},
        CommandLineCase{"the cluster or the hosts, not both", {"--slurm", "--hosts", "h", "."}, 255, "",
                        "--slurm and --hosts: the jobs run either on the cluster or on the hosts"},
        CommandLineCase{"collecting names the batch's job log", {"--slurm", "--collect", "."}, 255, "",
                        "--collect takes the --joblog of the batch it collects"},
        CommandLineCase{"collecting waits", {"--slurm", "--collect", "--no-wait", "--joblog", "log", "."}, 255, "",
                        "--collect waits for the batch: not with --no-wait"}),
    CaseName());

// After the double dash "--report" is the name of a video that does not exist. It gets a row with
// 255, which makes the exit code 1, and no report page is written for other.avi. The names are
// given relative to the working folder, but the table holds them with their full path.
TEST(BatchCommandLine, TakesWhatFollowsADoubleDashAsVideosAndSwitchesInAnyOrder) {
  TempDir dir;
  placeCopy(tinyClip(), dir.file("-clip.avi"));
  placeCopy(tinyClip(), dir.file("other.avi"));
  const ProgramResult run = runProgram(
      timed(batchCommand({"other.avi", "--table", "t.tsv", "--jobs=1", "--", "-clip.avi", "--report"})), dir.path());
  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  auto rows = tableByVideo(dir.file("t.tsv"));
  EXPECT_EQ(rows[dir.file("other.avi")][1], "0") << readFile(dir.file("t.tsv"));
  EXPECT_EQ(rows[dir.file("-clip.avi")][1], "0") << readFile(dir.file("t.tsv"));
  EXPECT_EQ(rows[dir.file("--report")][1], "255") << "a video, not the switch";
  EXPECT_FALSE(fileExists(dir.file("other_report.html")));
}

// Two videos whose results would overwrite each other, since the name of a result is the video's
// name cut at its first dot plus a suffix. "match.part1.avi" and "match.part2.webm" both give
// "match", and ".a.mp4" gives an empty base, so its results would start with the underscore.
struct CollisionCase {
  const char* what;
  const char* first;
  // Under the archive; through "again/", a link to it, with a name the
  // search passes over (a text file's).
  const char* second;
  const char* base;    // the file name both would write their results under, up to "_"
};

class CollidingNames : public ::testing::TestWithParam<CollisionCase> {};

// The second video is both found by the search and named on the command line. Apart from the pair,
// other.avi shows that a collision holds back the two videos concerned and not the batch.
TEST_P(CollidingNames, NeitherRunsAndBothAreNamedTheRestRuns) {
  const CollisionCase& c = GetParam();
  TempDir dir;
  const std::string archive = dir.file("archive");
  placeCopy(tinyClip(), archive + "/" + c.first);
  placeCopy(tinyClip(), archive + "/other.avi");
  // A link inside the archive that leads back to the archive. It gives the same folder a second
  // path, so the collision can be seen only if the folders are compared by where they lead, not by
  // how they are spelt.
  fs::create_directory_symlink(archive, archive + "/again");
  const std::string second = archive + "/" + c.second;
  // A plain name is copied where it stands. For "again/clip.txt" the file is put into the archive
  // as clip.txt: the search passes that suffix over, so the one way it enters the batch is by its
  // path through the link.
  if (fs::path(c.second).parent_path().empty()) placeCopy(tinyClip(), second);
  else placeCopy(tinyClip(), archive + "/" + fs::path(c.second).filename().string());
  const ProgramResult run = runProgram(timed(batchCommand({"--table", dir.file("t.tsv"), archive, second})), dir.path());
  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;

  auto rows = tableByVideo(dir.file("t.tsv"));
  const std::string first = archive + "/" + c.first;
  ASSERT_EQ(rows.count(first), 1u) << readFile(dir.file("t.tsv"));
  ASSERT_EQ(rows.count(second), 1u) << readFile(dir.file("t.tsv"));
  // Each row names the other file of the pair, so a reader of either row knows what to rename.
  EXPECT_EQ(rows[first][1], "not run: same base path as " + fs::path(c.second).filename().string());
  EXPECT_EQ(rows[second][1], "not run: same base path as " + fs::path(c.first).filename().string());
  EXPECT_EQ(rows[archive + "/other.avi"][1], "0") << "the rest of the batch runs";
  std::istringstream errors(run.errors);
  // Counts the lines about shared base paths. There must be one for the pair, naming both paths in
  // full, and not one from each side.
  int messages = 0;
  for (std::string line; std::getline(errors, line);) {
    if (line.find("share the base path") == std::string::npos) continue;
    ++messages;
    EXPECT_NE(line.find(first), std::string::npos) << line;
    EXPECT_NE(line.find(second), std::string::npos) << line;
  }
  EXPECT_EQ(messages, 1) << "one message names the pair\n" << run.errors;
  EXPECT_FALSE(ranInOutput(run.output, first));
  EXPECT_FALSE(ranInOutput(run.output, second));
  EXPECT_FALSE(fileExists(archive + "/" + c.base + "_shots.txt")) << "neither wrote its results";
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CollidingNames,
    ::testing::Values(CollisionCase{"two suffixes of one name", "clip.mp4", "clip.mkv", "clip"},
                      CollisionCase{"parts cut at the first dot", "match.part1.avi", "match.part2.webm", "match"},
                      CollisionCase{"names that begin with a dot", ".a.mp4", ".b.mp4", ""},
                      CollisionCase{"one folder reached through a link", "clip.mp4", "again/clip.txt", "clip"}),
    CaseName());

// The same name takes three forms: its own bytes for the files, the bytes with tabs and line ends
// made spaces in the table, and escapes on the terminal. The checks keep the three apart.
TEST(BatchNames, ANameOfAnyBytesIsRunTabledAndShownEscaped) {
  TempDir dir;
  const std::string archive = dir.file("archive");
  const std::string latin1 = archive + "/caf\xe9.avi";              // no UTF-8
  const std::string controls = archive + "/two\nlines\tand \x1b[31m.avi";  // listed with NULs between
  placeCopy(tinyClip(), latin1);
  placeCopy(tinyClip(), controls);
  // The second name contains a line end, so a list with one name a line could not hold it. NUL is
  // the one byte a path cannot contain, and --null tells the batch to split there.
  std::ofstream(dir.file("list"), std::ios::binary) << latin1 << '\0' << controls << '\0';
  const std::vector<std::string> arguments = {"--null", "--from", dir.file("list"), "--joblog",
                                              dir.file("log"), "--table", dir.file("t.tsv")};
  const ProgramResult run = runProgram(timed(batchCommand(arguments)), dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
  for (const std::string& video : {latin1, controls}) {
    EXPECT_TRUE(fileExists(base(video) + "_scenes.txt")) << "results under the name's own bytes";
  }
  auto rows = tableByVideo(dir.file("t.tsv"));
  ASSERT_EQ(rows.count(latin1), 1u) << "the table holds the name byte for byte";
  EXPECT_EQ(rows[latin1][1], "0");
  // A tab or a line end would break the table's columns and rows, so "two\nlines\tand" becomes
  // "two lines and". The escape character does no harm to the layout and stays.
  EXPECT_EQ(rows.count(archive + "/two lines and \x1b[31m.avi"), 1u) << "a tab or line end is a space there";
  // The single byte 0xe9 is shown as the four characters \xe9. Printed raw, the other name's
  // escape sequence would turn the terminal's text red.
  EXPECT_NE(run.output.find(archive + "/caf\\xe9.avi\tCompleted!"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(archive + "/two\\nlines\\tand \\x1b[31m.avi"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find('\xe9'), std::string::npos) << "no raw byte on the terminal";
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "no escape sequence on the terminal";

  // The resume has to match these names with what the first run recorded. If the bytes were
  // altered on the way, the videos would look new and be run again.
  const ProgramResult again = runProgram(timed(batchCommand(arguments)), dir.path());
  EXPECT_EQ(again.exitCode, 0) << again.output << again.errors;
  EXPECT_EQ(again.output.find("Completed!"), std::string::npos) << "resumed: nothing left to run";
  EXPECT_EQ(joblogRows(dir.file("log")).size(), 2u);
}

TEST(BatchNames, ThingsThatAreNoRegularFileAreNeverOpened) {
  TempDir dir;
  const std::string archive = dir.file("archive");
  placeCopy(tinyClip(), archive + "/clip.avi");
  // A link to a regular file counts as a video of its own. It is the contrast to zero.h264 below,
  // a link too, but one that leads to a device whose content never ends.
  fs::create_symlink(archive + "/clip.avi", archive + "/linked.avi");
  ASSERT_EQ(mkfifo((archive + "/fifo.mp4").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", archive + "/zero.h264");
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = archive + "/socket.mp4";
  // sun_path is a short fixed array, so the length is checked before the copy. Less-than leaves
  // room for the final zero that strcpy writes. The test stops here when the temporary folder's
  // path is too long.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  // Binding is what creates the socket's file in the archive. Nobody needs to listen on it: the
  // test is about the kind of file.
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // A FIFO opened would wait for a writer for ever: the batch must end on its own.
  const ProgramResult searched =
      runProgram(timed(batchCommand({"--table", dir.file("searched.tsv"), archive})), dir.path());
  EXPECT_EQ(searched.exitCode, 0) << "the search takes regular files and links to them only\n"
                                  << searched.output << searched.errors;
  auto rows = tableByVideo(dir.file("searched.tsv"));
  // clip.avi and the link to it, nothing else. What the search passes over gets no row and does
  // not spoil the exit code, unlike the same files named by hand below.
  EXPECT_EQ(rows.size(), 2u) << readFile(dir.file("searched.tsv"));
  EXPECT_EQ(rows[archive + "/linked.avi"][1], "0");

  // Named on the command line, the same three are not passed over in silence: each gets a row and
  // a message that says what it is, and the batch ends with 1.
  const std::map<std::string, std::string> listed = {{"fifo.mp4", "a FIFO"},
                                                     {"zero.h264", "a device"},
                                                     {"socket.mp4", "a socket"}};
  std::vector<std::string> arguments = {"--table", dir.file("listed.tsv")};
  for (const auto& entry : listed) arguments.push_back(archive + "/" + entry.first);
  const ProgramResult named = runProgram(timed(batchCommand(arguments)), dir.path());
  EXPECT_EQ(named.exitCode, 1) << named.output << named.errors;
  rows = tableByVideo(dir.file("listed.tsv"));
  for (const auto& entry : listed) {
    const std::string path = archive + "/" + entry.first;
    EXPECT_EQ(rows[path][1], "not run: " + entry.second + ", not a regular file") << path;
    EXPECT_NE(named.errors.find("not run: " + path + " is " + entry.second), std::string::npos) << named.errors;
  }
  close(listening);
}

// The first batch is frozen while it holds the lock, so the refusals do not depend on how fast it
// works. It is started without timed(), because the lock file must hold the very process number
// that pid() gives.
TEST(BatchLock, ASecondBatchOnTheSameJobLogIsRefusedWhileTheFirstRuns) {
  TempDir dir;
  placeCopy(longClip(), dir.file("archive/a.avi"));
  placeCopy(tinyClip(), dir.file("other/b.avi"));
  const std::string joblog = dir.file("batch.joblog");
  const std::vector<std::string> command = batchCommand({"--joblog", joblog, dir.file("archive")});
  StartedProgram first(command, dir.path(), dir.path());
  // Held still once it holds the lock, so the others meet it running whatever the timing.
  ASSERT_TRUE(waitUntil([&] { return readFile(joblog + ".lock") == std::to_string(first.pid()) + "\n"; }));
  first.signal(SIGSTOP);
  // One batch is a repeat of the first, the other has a different folder. Both must be refused, as
  // the lock belongs to the job log and not to the set of videos.
  for (const std::vector<std::string>& other :
       {command, batchCommand({"--joblog", joblog, dir.file("other")})}) {
    const ProgramResult refused = runProgram(timed(other), dir.path());
    EXPECT_EQ(refused.exitCode, 2) << refused.output << refused.errors;
    EXPECT_NE(refused.errors.find(joblog + " is in use by another batch (process " + std::to_string(first.pid())),
              std::string::npos)
        << refused.errors;
    EXPECT_EQ(refused.output, "") << "nothing run, no table";
  }
  EXPECT_FALSE(fileExists(dir.file("other/b_shots.txt")));
  // Must come before wait(): a stopped process does not end, and the test would wait for it in
  // vain.
  first.signal(SIGCONT);
  const ProgramResult ended = first.wait();
  EXPECT_EQ(ended.exitCode, 0) << ended.output << ended.errors;
  // The same command again, after its batch has ended: a lock that outlived it would give exit
  // code 2 here.
  const ProgramResult after = runProgram(timed(command), dir.path());
  EXPECT_EQ(after.exitCode, 0) << "the lock ends with its batch\n" << after.errors;
}

// SIGKILL cannot be caught, so the batch gets no chance to clean up after itself. What is checked
// is therefore what the rest of its processes do once it is gone, and whether the job log is still
// good enough to resume from.
TEST(KilledBatch, LeavesNoProcessAndNoTemporaryFileAndResumesTheKilledJobs) {
  TempDir dir;
  std::vector<std::string> videos;
  for (int v = 0; v < 4; ++v) {
    videos.push_back(dir.file("archive/clip" + std::to_string(v) + ".avi"));
    placeCopy(longClip(), videos.back());
  }
  // The batch gets a temporary folder of its own, made beforehand, so that whatever it leaves
  // behind can be listed without mixing it up with the files of other programs.
  fs::create_directories(dir.file("tmp"));
  const std::string joblog = dir.file("batch.joblog");
  const std::vector<std::string> command =
      batchCommand({"--jobs", "2", "--joblog", joblog, "--table", dir.file("t.tsv"), dir.file("archive")});
  const std::vector<std::string> environment = {"TMPDIR=" + dir.file("tmp")};
  {
    StartedProgram batch(command, dir.path(), dir.path(), environment);
    // Picks the running analyses out of the processes that have this test's folder in their
    // command line: those whose command starts with the shotscene binary, not the shells and
    // helpers that merely mention it.
    const auto analyses = [&] {
      std::map<pid_t, std::string> running;
      for (const auto& process : processesNaming(dir.path())) {
        if (process.second.rfind(std::string(SHOTSCENE_BINARY) + " ", 0) == 0) running.insert(process);
      }
      return running;
    };
    // Waits for a moment with one job in the log and another one running. Both are needed: a
    // finished job to be kept by the resume, and a running one to be orphaned by the kill.
    ASSERT_TRUE(waitUntil([&] { return joblogRows(joblog).size() >= 1 && !analyses().empty(); }))
        << "no job ever finished";
    // Held still, the running analyses print nothing: only the batch's end can end them.
    for (const auto& process : analyses()) kill(process.first, SIGSTOP);
    batch.signal(SIGKILL);
    batch.wait();
  }
  // The marker: this test's own folder, in the command line of every process of the batch.
  EXPECT_TRUE(waitUntil([&] { return processesNaming(dir.path()).empty(); }, 10))
      << "left running:\n" << joined(processesNaming(dir.path()));
  // Finds nothing when the check above passed. After a failure it ends the frozen analyses, which
  // would otherwise stay on the machine after the test.
  for (const auto& process : processesNaming(dir.path())) kill(process.first, SIGKILL);  // the test's own
  for (const std::string& entry : folderEntries(dir.file("tmp"))) {
    // Each host's locks on its shares of the cores, kept for every batch of the user's.
    EXPECT_EQ(entry, "shotscene-batch-" + std::to_string(getuid())) << "left behind";
  }
  const std::map<int, std::vector<std::string>> before = joblogRows(joblog);
  // With all four videos in the log there would be no killed job left to resume, and the checks
  // below would pass without testing anything. So the test fails here instead.
  ASSERT_LT(before.size(), videos.size()) << "the kill came too late to test anything";

  const ProgramResult resumed = runProgram(timed(command), dir.path(), environment);
  EXPECT_EQ(resumed.exitCode, 0) << resumed.output << resumed.errors;
  const std::map<int, std::vector<std::string>> after = joblogRows(joblog);
  EXPECT_EQ(after.size(), videos.size());
  // Job v + 1 is videos[v]. A job in the log before the kill must not run again, any other must,
  // and in the end each video has the two shots of the long clip in its row.
  for (std::size_t v = 0; v < videos.size(); ++v) {
    const bool finishedBefore = before.count(static_cast<int>(v) + 1) > 0;
    EXPECT_EQ(ranInOutput(resumed.output, videos[v]), !finishedBefore) << videos[v];
    EXPECT_EQ(tableByVideo(dir.file("t.tsv"))[videos[v]][2], "2") << videos[v];
  }
}

// The three videos end in three different states: finished, stopped while running and never
// started. The test then takes the command the batch prints, runs it as it stands and expects the
// two open videos to be done.
TEST(InterruptedBatch, ShowsTheStoppedJobUnfinishedAndTellsTheCommandThatResumesIt) {
  TempDir dir;
  const std::vector<std::string> videos = placeCopies(tinyClip(), dir.file("archive"), 3);
  // Interrupted while the second job runs.
  const HeldAnalysis held(dir, videos[1]);
  // No job log asked for: the interruption keeps the batch's own.
  StartedProgram batch(held.command({"--jobs", "1", dir.file("archive")}), dir.path(), dir.path());
  ASSERT_TRUE(held.waitUntilHeld()) << "the second job never started";
  batch.signal(SIGTERM);
  const ProgramResult stopped = batch.wait();
  EXPECT_EQ(stopped.exitCode, 128 + SIGTERM) << stopped.output << stopped.errors;
  auto rows = tableByVideo(dir.file("shotscene-batch.tsv"));
  // A dash means the job never began, "unfinished" that it did and was cut off. The first video
  // keeps its 0 although the batch itself ended by a signal.
  EXPECT_EQ(rows[videos[0]][1], "0");
  EXPECT_EQ(rows[videos[1]][1], "unfinished: stopped") << "killed with the batch, not a job yet to come";
  EXPECT_EQ(rows[videos[2]][1], "-");

  // The command stands on the line after this text, indented by two spaces. The marker includes
  // the indentation, so what follows it up to the next line end is the command alone.
  const std::string marker = "this command resumes it:\n  ";
  const std::size_t hint = stopped.errors.find(marker);
  ASSERT_NE(hint, std::string::npos) << stopped.errors;
  std::string resume = stopped.errors.substr(hint + marker.size());
  resume = resume.substr(0, resume.find('\n'));
  held.release();
  // Handed to bash as one string, as a user would paste it, so the quoting the batch puts into the
  // line is tested along with it.
  const ProgramResult resumed = runProgram(timed({"/bin/bash", "-c", resume}), dir.path());
  EXPECT_EQ(resumed.exitCode, 0) << resume << "\n" << resumed.output << resumed.errors;
  EXPECT_FALSE(ranInOutput(resumed.output, videos[0]));
  EXPECT_TRUE(ranInOutput(resumed.output, videos[1]));
  EXPECT_TRUE(ranInOutput(resumed.output, videos[2]));
  // Read from the same file as before: the resumed batch updates its own table and does not move
  // on to a second name, as a new batch would.
  rows = tableByVideo(dir.file("shotscene-batch.tsv"));
  for (const std::string& video : videos) EXPECT_EQ(rows[video][1], "0") << video;
}

// The same signal twice: by the name the shell's kill takes, and by the number the table shows.
// The two must agree, as TERM with 15 and KILL with 9 do.
struct SignalCase {
  const char* what;
  const char* signal;
  int number;
};

class SignalledJob : public ::testing::TestWithParam<SignalCase> {};

// A shotscene that a signal ends leaves its job ended by that signal: the
// table says so, and the next run of the batch takes the video again.
TEST_P(SignalledJob, IsUnfinishedByThatSignalInTheTable) {
  TempDir dir;
  // The batch as installed, with a shotscene beside it that a signal ends.
  const std::string kit =
      batchKit(dir.file("kit"), {{"shotscene", std::string("#!/bin/sh\nkill -") + GetParam().signal + " $$\n"}});
  // The content does not matter, because the script in shotscene's place kills itself by its own
  // process number ($$) before it opens anything.
  writeText(dir.file("clip.avi"), "never read");
  const ProgramResult run =
      runProgram(timed({kit, "--table", dir.file("t.tsv"), dir.file("clip.avi")}), dir.path());
  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  // Searches for the whole start of the row: the video, the signal's number, then dashes for shots
  // and scenes. The leading line end ties the match to the beginning of a row.
  EXPECT_NE(readFile(dir.file("t.tsv"))
                .find("\n" + dir.file("clip.avi") + "\tunfinished: signal " + std::to_string(GetParam().number) +
                      "\t-\t-\t"),
            std::string::npos)
      << readFile(dir.file("t.tsv"));
  // A job ended by a signal is an ordinary outcome, so the batch's Python programs must not answer
  // it with a stack trace.
  EXPECT_EQ(run.errors.find("Traceback"), std::string::npos) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledJob,
                         ::testing::Values(SignalCase{"terminated", "TERM", 15},
                                           SignalCase{"killed as the out-of-memory killer kills", "KILL", 9}),
                         CaseName());

// A damaged stream that once aborted every program is answered by shotscene
// (its damaged frames analysed): the job log holds the verdict, and a resumed
// batch does not run it again.
TEST(BatchResume, ADamagedVideoIsAnsweredOnceAndNotRunAgain) {
  TempDir dir;
  writeDamagedProgramStream(dir.file("damaged.mpg"), 2, 3);
  const std::vector<std::string> arguments = {"--joblog", dir.file("log"), dir.file("damaged.mpg")};
  const ProgramResult first = runProgram(timed(batchCommand(arguments)), dir.path());
  EXPECT_EQ(first.exitCode, 0) << first.output << first.errors;
  // With a job log and no --table the table is named after the log: log gives log.tsv.
  auto rows = tableByVideo(dir.file("log.tsv"));
  ASSERT_EQ(rows.count(dir.file("damaged.mpg")), 1u) << readFile(dir.file("log.tsv"));
  EXPECT_EQ(rows[dir.file("damaged.mpg")][1], "0");
  const ProgramResult again = runProgram(timed(batchCommand(arguments)), dir.path());
  EXPECT_EQ(again.exitCode, 0) << again.output << again.errors;
  EXPECT_FALSE(ranInOutput(again.output, dir.file("damaged.mpg"))) << "resumed: nothing left to run\n" << again.output;
  EXPECT_EQ(joblogRows(dir.file("log")).size(), 1u);
}

// A link is planted at one of the batch's own file names before it starts. With exit code 2 the
// batch refuses to run and says which file is a link; with 0 it runs and puts its own file in the
// link's place.
struct OwnFileCase {
  const char* what;
  const char* name;  // in the batch's folder; "log" is its job log
  int exitCode;
  const char* says;  // on standard error, after the folder; nullptr: nothing about it
};

class BatchOwnFiles : public ::testing::TestWithParam<OwnFileCase> {};

// The batch's lock, job log and the lists beside it, and its table, in a
// folder others write to: a link planted at one of their names is refused or
// replaced, and whatever it leads to is never read or written.
TEST_P(BatchOwnFiles, AreNeverReadOrWrittenThroughALinkPlantedAtTheirName) {
  const OwnFileCase& c = GetParam();
  TempDir dir;
  // A second folder, so that the target lies outside everything the batch is told to write. Its
  // text is compared afterwards: writing through the link would change it.
  TempDir outside;
  const std::string theirs = outside.file("their_file");
  writeText(theirs, "their text\n");
  placeCopy(tinyClip(), dir.file("clip.avi"));
  fs::create_symlink(theirs, dir.file(c.name));
  const ProgramResult run =
      runProgram(timed(batchCommand({"--joblog", dir.file("log"), dir.file("clip.avi")})), dir.path());
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
  if (c.says != nullptr) {
    EXPECT_NE(run.errors.find(dir.file(c.says)), std::string::npos) << run.errors;
  }
  EXPECT_EQ(readFile(theirs), "their text\n") << "the link's target is left alone";
  if (c.exitCode == 0) {
    EXPECT_FALSE(fs::is_symlink(dir.file(c.name))) << "replaced by the batch's own file";
  }
}

// The lock, the job log and the lists beside it stop the batch. The table does not: it is written
// anew under its name, which removes the link and leaves the target as it was.
INSTANTIATE_TEST_SUITE_P(
    Links, BatchOwnFiles,
    ::testing::Values(OwnFileCase{"at the lock", "log.lock", 2, "log.lock: a symbolic link, not followed"},
                      OwnFileCase{"at the job log", "log", 2, "log: a symbolic link, not followed"},
                      OwnFileCase{"at the list of videos", "log.videos", 2, "log.videos: a symbolic link, not followed"},
                      OwnFileCase{"at the results folder's note", "log.results", 2,
                                  "log.results: a symbolic link, not followed"},
                      OwnFileCase{"at the table", "log.tsv", 0, nullptr}),
    CaseName());

// Here no name was asked for, so the batch is free to choose. A link at the usual name counts as
// taken, the table goes to the next name, and the link itself stays, unlike the log.tsv case
// above, where it is replaced.
TEST(BatchTable, ALinkAtTheUsualTableNameIsPassedOver) {
  TempDir dir;
  TempDir outside;
  writeText(outside.file("their_file"), "their text\n");
  placeCopy(tinyClip(), dir.file("clip.avi"));
  fs::create_symlink(outside.file("their_file"), dir.file("shotscene-batch.tsv"));
  const ProgramResult run = runProgram(timed(batchCommand({"clip.avi"})), dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("Table written to shotscene-batch-2.tsv"), std::string::npos) << run.output;
  EXPECT_EQ(readFile(outside.file("their_file")), "their text\n");
  EXPECT_TRUE(fs::is_symlink(dir.file("shotscene-batch.tsv")));
}

// Goes through the ways a table gets its name: the usual one when it is free, the same with -2
// when it is taken, the job log's name plus .tsv, and the name given with --table. Only the last
// may overwrite what is there.
TEST(BatchTable, ANewBatchNeverReplacesAnotherBatchsTableUnasked) {
  TempDir dir;
  placeCopy(tinyClip(), dir.file("clip.avi"));
  ASSERT_EQ(runProgram(timed(batchCommand({"clip.avi"})), dir.path()).exitCode, 0);
  const std::string first = readFile(dir.file("shotscene-batch.tsv"));
  ASSERT_NE(first.find(dir.file("clip.avi")), std::string::npos);

  // A video that does not exist still makes a batch with a row and exit code 1, so there is a
  // second table that needs a name.
  const ProgramResult other = runProgram(timed(batchCommand({"nosuch.mp4"})), dir.path());
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_EQ(readFile(dir.file("shotscene-batch.tsv")), first) << "the first batch's table is left alone";
  EXPECT_NE(other.output.find("Table written to shotscene-batch-2.tsv"), std::string::npos) << other.output;
  EXPECT_EQ(tableByVideo(dir.file("shotscene-batch-2.tsv")).count(dir.file("nosuch.mp4")), 1u);

  const ProgramResult logged = runProgram(timed(batchCommand({"--joblog", "run.log", "clip.avi"})), dir.path());
  EXPECT_NE(logged.output.find("Table written to " + dir.file("run.log.tsv")), std::string::npos)
      << "named after its job log\n" << logged.output;
  EXPECT_EQ(readFile(dir.file("shotscene-batch.tsv")), first);

  const ProgramResult asked = runProgram(timed(batchCommand({"--table", "shotscene-batch.tsv", "nosuch.mp4"})), dir.path());
  EXPECT_EQ(asked.exitCode, 1);
  EXPECT_NE(readFile(dir.file("shotscene-batch.tsv")), first) << "a table asked for by name is replaced";
}

// Under --results the batch mirrors the full path of each video below the given folder, puts a
// link to the video there and has shotscene analyse the link, so the results land beside the link.
TEST(ResultsFolder, VideosInAReadOnlyFolderHaveTheirResultsUnderItByTheUsualNames) {
  TempDir dir;
  const std::string archive = dir.file("archive");
  placeCopy(tinyClip(), archive + "/a.avi");
  placeCopy(longClip(), archive + "/sub/b.avi");
  fs::permissions(archive + "/sub", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::permissions(archive, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Root may write in spite of the missing permission, so the run alone would prove nothing for
  // root. The listing before and after is what shows that the archive was left alone.
  const std::vector<std::string> before = everythingUnder(archive);
  const std::vector<std::string> arguments = {"--results", dir.file("out"), "--joblog", dir.file("log"),
                                              archive, "-kf_shot", "-kf_scene"};
  const ProgramResult run = runProgram(timed(batchCommand(arguments)), dir.path());
  // Given back before the first check, so that the folders can be cleared away whatever fails
  // below.
  fs::permissions(archive, fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(archive + "/sub", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_EQ(everythingUnder(archive), before) << "nothing written beside the videos";

  const std::vector<std::vector<std::string>> table = readTsv(dir.file("log.tsv"));
  ASSERT_EQ(table.size(), 3u) << readFile(dir.file("log.tsv"));
  EXPECT_EQ(table[0][5], "analysed_as");
  const std::map<std::string, std::string> clips = {{"a.avi", tinyClip()}, {"sub/b.avi", longClip()}};
  for (const auto& [name, clip] : clips) {
    const std::string video = archive + "/" + name;
    // The video's absolute path is appended to the folder: out and /x/archive/a.avi give
    // out/x/archive/a.avi. Videos of the same name in different folders thus keep apart.
    const std::string mirror = dir.file("out") + video;
    EXPECT_EQ(tableByVideo(dir.file("log.tsv"))[video][5], mirror);
    EXPECT_TRUE(fs::is_symlink(mirror));
    EXPECT_EQ(fs::read_symlink(mirror), video);
    // The link is the video's file alone. Were the folder a link, the results would be written
    // through it into the archive.
    EXPECT_FALSE(fs::is_symlink(fs::path(mirror).parent_path())) << "results never land through a link";
    const std::map<std::string, std::string> direct = directResults(clip, {"-kf_shot", "-kf_scene"});
    EXPECT_EQ(resultsOf(mirror), direct) << "the same results as a run beside the video: " << name;
    // Two empty maps are equal as well. This makes sure the comparison above had files to compare.
    EXPECT_FALSE(resultsOf(mirror).empty());
  }

  // The same job log without --results would put the remaining results elsewhere than the first
  // ones, so the batch refuses with 2 and says which switch is missing.
  const ProgramResult moved = runProgram(timed(batchCommand({"--joblog", dir.file("log"), archive})), dir.path());
  EXPECT_EQ(moved.exitCode, 2) << "a resume writes where the batch began";
  EXPECT_NE(moved.errors.find("give it the same --results"), std::string::npos) << moved.errors;
}

// The arguments are pasted into a Python call. From the cases, a completed job is a pair of
// seconds taken and size, a running one a pair of seconds so far and size; pending holds sizes,
// and slots is how many jobs run at once.
struct EstimateCase {
  const char* what;
  const char* arguments;  // completed, running, pending, slots as Python values
  const char* expected;
};

class TimeLeft : public ::testing::TestWithParam<EstimateCase> {};

// Calls the function itself in a small Python program, with PYTHONPATH leading to the built
// module, so the estimate is tested without a batch and without waiting.
TEST_P(TimeLeft, CountsWhatTheRunningJobsHaveLeft) {
  const EstimateCase& c = GetParam();
  // Debian's interpreter, the one the batch's programs name, whatever else is first on the path.
  const ProgramResult run = runProgram(
      timed({"/usr/bin/python3", "-c",
             std::string("import batch_progress; print(batch_progress.time_left(") + c.arguments + "))"}),
      "", {"PYTHONPATH=" + std::string(SHOTSCENE_BUILD_DIR) + "/libexec/shotscene"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, std::string(c.expected) + "\n");
}

// Seconds per size come from the completed jobs: 100 took 10, so 300 needs 30. A job 4 seconds in
// has 6 left; one at 20 has outrun its 10 and gets a tenth of 20, which is 2. With two slots and
// jobs having 5 and 10 left, the waiting one starts at 5, takes 10 and ends at 15.
INSTANTIATE_TEST_SUITE_P(
    Estimates, TimeLeft,
    ::testing::Values(
        EstimateCase{"no video done yet tells nothing", "[], [(4.0, 100)], [100], 1", "None"},
        EstimateCase{"the last job running has what it has not run yet", "[(10.0, 100)], [(4.0, 100)], [], 1", "6.0"},
        EstimateCase{"a job past its estimate still has a tenth of its time",
                     "[(10.0, 100)], [(20.0, 100)], [], 1", "2.0"},
        EstimateCase{"a waiting job starts when the first job ends",
                     "[(10.0, 100)], [(5.0, 100), (0.0, 100)], [100], 2", "15.0"},
        EstimateCase{"free slots start waiting jobs at once", "[(10.0, 100)], [], [100, 100], 2", "10.0"},
        EstimateCase{"sizes weigh the jobs", "[(10.0, 100)], [], [300], 1", "30.0"}),
    CaseName());

TEST_F(SshBatch, AResultsFolderAndANameOfAnyBytesWorkOnTheHosts) {
  TempDir dir;
  const std::string archive = dir.file("archive");
  // A space, an apostrophe and bytes that are no UTF-8 in one name. Over SSH it passes through one
  // more shell than on this machine, and a single missing layer of quoting would split or change
  // it.
  writeClip(archive + "/caf\xe9 d'\xe9t\xe9.avi", kArchive[0]);
  writeClip(archive + "/plain.avi", kArchive[1]);
  std::ofstream(dir.file("hosts")) << "2/" << login() << "\n";
  const std::vector<std::string> arguments = {"--hosts", dir.file("hosts"), "--results", dir.file("out"),
                                              "--joblog", dir.file("log"), archive};
  const ProgramResult run = runProgram(timed(batchCommand(arguments)), dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  // Confirms that the host did the work: on this machine alone the name would have been tested
  // without the extra shell.
  for (const auto& entry : joblogRows(dir.file("log"))) EXPECT_EQ(entry.second[1], login());
  auto rows = tableByVideo(dir.file("log.tsv"));
  ASSERT_EQ(rows.size(), 2u) << readFile(dir.file("log.tsv"));
  for (const auto& row : rows) {
    EXPECT_EQ(row.second[1], "0") << row.first;
    // Column 5 is the path under the results folder that was analysed, and the results are looked
    // for beside it. The archive itself must still hold its two videos and nothing more.
    EXPECT_EQ(row.second[5], dir.file("out") + row.first);
    EXPECT_TRUE(fileExists(base(row.second[5]) + "_scenes.txt")) << row.first;
  }
  EXPECT_EQ(folderEntries(archive).size(), 2u) << "nothing beside the videos";
  const ProgramResult again = runProgram(timed(batchCommand(arguments)), dir.path());
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.output.find("Completed!"), std::string::npos) << "resumed: nothing left\n" << again.output;
}

TEST(BatchConsole, ShowsOneLineAVideoNotShotscenesThree) {
  TempDir dir;
  const std::string archive = dir.file("archive");
  writeArchive(archive);
  const ProgramResult run = runProgram(timed(batchCommand({"--table", dir.file("t.tsv"), archive})), dir.path());
  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  for (const Clip& clip : kArchive) {
    const std::string video = archive + "/" + clip.name;
    // The table printed at the end names the videos as well. The tab behind the name marks the
    // line of the job, and there must be one of it for each video.
    EXPECT_EQ(occurrences(run.output, video + "\t"), 1u) << run.output;
    EXPECT_NE(run.output.find(video + "\tCompleted!\n"), std::string::npos) << run.output;
  }
  EXPECT_NE(run.output.find(archive + "/" + kBrokenName + "\tCan not load video file\n"), std::string::npos);
  // The progress lines shotscene prints on its own. With many jobs at once they would fill the
  // terminal without saying which video they belong to.
  EXPECT_EQ(run.output.find("Shot segmentation analysis..."), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Scene segmentation analysis..."), std::string::npos) << run.output;
}

// New files are asked for with 0666 and the umask takes bits away: 022 leaves 0644, 007 leaves
// 0660. A file made privately and then renamed into place would show up here with 0600.
struct UmaskCase {
  const char* what;
  const char* umask;
  fs::perms mode;
};

class BatchFiles : public ::testing::TestWithParam<UmaskCase> {};

TEST_P(BatchFiles, TakeTheUmaskAsEveryOtherResult) {
  const UmaskCase& c = GetParam();
  TempDir dir;
  placeCopy(tinyClip(), dir.file("clip.avi"));
  // The umask is set in a shell that then becomes the batch through exec. The last word, "sh",
  // fills $0, so that "$@" starts with the batch's own name and loses no argument.
  std::vector<std::string> command = {"/bin/sh", "-c", std::string("umask ") + c.umask + " && exec \"$@\"", "sh"};
  for (const std::string& word : batchCommand({"--joblog", dir.file("log"), "--catalogue", dir.file("cat"),
                                               dir.file("clip.avi")}))
    command.push_back(word);
  const ProgramResult run = runProgram(timed(command), dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
  // A sample of every origin: the batch's table and lists, a result of shotscene, and the three
  // files of the catalogue. All of them must have the same mode.
  for (const char* name : {"log.tsv", "log.videos", "log.outcomes", "clip_shots.txt", "cat/catalogue.sqlite",
                           "cat/catalogue.jsonl", "cat/catalogue.html"}) {
    EXPECT_EQ(fs::status(dir.file(name)).permissions(), c.mode) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Umasks, BatchFiles,
                         ::testing::Values(UmaskCase{"the usual umask", "022", fs::perms(0644)},
                                           UmaskCase{"a group's umask", "007", fs::perms(0660)}),
                         CaseName());

// The batch is started in an empty folder that is neither the archive nor the results folder, so a
// table written to the working folder out of habit would be seen there.
TEST(BatchTable, GoesIntoTheResultsFolderWhenThereIsNoJobLogAndTheBatchSaysWhere) {
  TempDir dir;
  placeCopy(tinyClip(), dir.file("archive/clip.avi"));
  fs::create_directories(dir.file("work"));
  const ProgramResult run =
      runProgram(timed(batchCommand({"--results", dir.file("out"), dir.file("archive")})), dir.file("work"));
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("Table written to " + dir.file("out/shotscene-batch.tsv") + "\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(tableByVideo(dir.file("out/shotscene-batch.tsv")).count(dir.file("archive/clip.avi")), 1u);
  EXPECT_TRUE(folderEntries(dir.file("work")).empty()) << "nothing piled in the working folder";
}

TEST(ReadOnlyFolder, EveryRowGivesItsReasonAndTheBatchNamesResults) {
  TempDir dir;
  const std::string archive = dir.file("archive");
  placeCopy(tinyClip(), archive + "/a.avi");
  placeCopy(tinyClip(), archive + "/b.avi");
  // The table needs a place where it can be written even though the archive cannot. The folder is
  // open to all because the batch may run as another user below, and the test's own folder is
  // opened so that this user can get through it.
  fs::create_directories(dir.file("out"));
  fs::permissions(dir.file("out"), fs::perms::all);
  fs::permissions(dir.path(), fs::perms(0755));
  fs::permissions(archive, fs::perms(0555));
  std::vector<std::string> command = batchCommand({"--table", dir.file("out/t.tsv"), archive});
  std::vector<std::string> environment;
  // Root is not stopped by the mode 0555, and the failure under test would not happen. setpriv
  // goes in front of the command and drops the user, the group and the extra groups. HOME is moved
  // as well, since GNU parallel keeps files of its own there and root's is closed to nobody.
  if (geteuid() == 0) {
    // Root writes into any folder: the batch runs as nobody, as a user of the archive would.
    command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    environment.push_back("HOME=" + dir.file("out"));
  }
  const ProgramResult run = runProgram(timed(command), dir.path(), environment);
  // Restored at once, before an ASSERT can leave the test, so that the folder can be emptied
  // again.
  fs::permissions(archive, fs::perms(0755));
  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  const auto rows = tableByVideo(dir.file("out/t.tsv"));
  ASSERT_EQ(rows.size(), 2u) << run.output << run.errors;
  for (const auto& [video, row] : rows) {
    EXPECT_EQ(row[1], "255") << video;
    EXPECT_EQ(row[5], base(video) + "_shots.txt: Permission denied") << "the first line of its standard error";
  }
  // The single rows say what failed; this one message says what to do about it. It counts the
  // videos concerned against all, here 2 of 2.
  EXPECT_NE(run.errors.find("2 of 2 videos could not have their results written beside them (see the reason "
                            "column); --results DIR writes every video's results under DIR instead"),
            std::string::npos)
      << run.errors;
}

// Three videos show how the parts of a job depend on each other: failed exports leave the analysis
// standing, whereas a failed page takes the analysis down with it, and without an analysis there
// are no exports.
TEST(BatchExtras, MakesEachVideosPageAndExportsInItsJobAndTablesHowTheyWent) {
  TempDir dir;
  const std::string archive = dir.file("archive");
  for (const char* name : {"fine.avi", "blocked.avi", "pageless.avi"}) placeCopy(tinyClip(), archive + "/" + name);
  // Where a result is a folder, it cannot be written.
  fs::create_directories(archive + "/blocked_shots.csv");
  // The same trick for the page of the third video: a folder already has the name, so the page
  // cannot be put there.
  fs::create_directories(archive + "/pageless_report.html");
  const ProgramResult run = runProgram(
      timed(batchCommand({"--report", "--export", "csv,edl", "--table", dir.file("t.tsv"), archive})), dir.path());
  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  const std::vector<std::vector<std::string>> table = readTsv(dir.file("t.tsv"));
  ASSERT_FALSE(table.empty());
  // The exports column comes before the reason and moves it from index 5 to 6, which the checks
  // below rely on.
  EXPECT_EQ(table[0], (std::vector<std::string>{"video", "exit_code", "shots", "scenes", "seconds", "exports",
                                                "reason"}));
  auto rows = tableByVideo(dir.file("t.tsv"));
  const std::string fine = archive + "/fine.avi";
  EXPECT_EQ(rows[fine][1], "0");
  EXPECT_EQ(rows[fine][5], "written");
  for (const char* result : {"_report.html", "_shots.csv", "_shots.edl", "_shots.txt"}) {
    EXPECT_TRUE(fileExists(archive + "/fine" + result)) << result;
  }
  const std::string blocked = archive + "/blocked.avi";
  // The exit code column is about the analysis alone. The failure is told in the exports column
  // and on the video's line, and it still makes the batch end with 1.
  EXPECT_EQ(rows[blocked][1], "0") << "its analysis completed";
  EXPECT_EQ(rows[blocked][5].rfind("failed: " + archive + "/blocked_shots.csv", 0), 0u) << rows[blocked][5];
  // The edl file had nothing in its way. It is missing because the csv beside it failed, so a
  // reader never finds half a set.
  EXPECT_FALSE(fileExists(archive + "/blocked_shots.edl")) << "the exports are written together or not at all";
  EXPECT_NE(run.output.find(blocked + "\tCompleted!; exports failed: "), std::string::npos) << run.output;
  const std::string pageless = archive + "/pageless.avi";
  EXPECT_EQ(rows[pageless][1], "255") << "the page is one of the run's results";
  EXPECT_EQ(rows[pageless][5], "-") << "no exports without the analysis";
  EXPECT_EQ(rows[pageless][6].rfind(archive + "/pageless_report.html: ", 0), 0u) << rows[pageless][6];
  // The page is among the files the run puts in place together, so the shot list is held back
  // along with it.
  EXPECT_FALSE(fileExists(archive + "/pageless_shots.txt")) << "none of its results is in place";
}

struct ExtraCase {
  const char* what;
  std::vector<std::string> options;
  std::vector<std::string> added;  // the result files the options add, by name after the base
};

class ExtraResults : public ::testing::TestWithParam<ExtraCase> {};

// Takes the files the options are expected to add out of the results; the rest must equal a direct
// run without those options. Both an extra file that is not listed and a change to one of
// shotscene's own files make the comparison fail.
TEST_P(ExtraResults, LeaveShotscenesOwnFilesAsShotsceneWritesThem) {
  const ExtraCase& c = GetParam();
  TempDir dir;
  const std::string video = dir.file("archive/clip.avi");
  writeClip(video, kArchive[0]);
  std::vector<std::string> arguments = c.options;
  for (const std::string& word : {std::string("-kf_shot"), std::string("-kf_scene"), dir.file("archive")})
    arguments.push_back(word);
  const ProgramResult run = runProgram(timed(batchCommand(arguments)), dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
  std::map<std::string, std::string> written = resultsOf(video);
  for (const std::string& added : c.added) {
    // erase gives the number of entries removed, so 1 proves that the file was there, and the same
    // call clears it away for the comparison.
    EXPECT_EQ(written.erase(added), 1u) << added << " is written too";
  }
  EXPECT_EQ(written, directResults(madeClip(kArchive[0]), {"-kf_shot", "-kf_scene"}));
}

// Both options also add a table of transitions, but only --report adds the page. The catalogue
// goes to "cat" in the working folder, beside the archive and not in it, so its files do not
// appear among the video's results.
INSTANTIATE_TEST_SUITE_P(
    Asked, ExtraResults,
    ::testing::Values(ExtraCase{"a page", {"--report"}, {"_report.html", "_transitions.csv"}},
                      ExtraCase{"a catalogue, without pages", {"--catalogue", "cat"}, {"_transitions.csv"}}),
    CaseName());

}  // namespace
