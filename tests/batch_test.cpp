// shotscene-batch end to end: the real script on GNU parallel, over folders
// of generated videos, on this machine, resumed after an interruption, and
// over SSH to an sshd started here on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Clip {
  const char* name;  // relative to the archive folder
  std::vector<int> shotLengths;
  std::vector<int> seeds;
};

const std::vector<Clip> kArchive = {
    {"a.avi", {30, 25, 40}, {1, 2, 3}},
    {"c.avi", {45}, {4}},
    {"sub/b.avi", {35, 30}, {5, 6}},
};
const char* kBrokenName = "broken.mp4";

void writeClip(const std::string& path, const Clip& clip, int width = 320, int height = 240) {
  fs::create_directories(fs::path(path).parent_path());
  writeLosslessVideo(path, shotFrames(width, height, clip.shotLengths, clip.seeds), 25);
}

// An archive of videos, one that cannot be used and a file that is no video.
void writeArchive(const std::string& folder) {
  for (const Clip& clip : kArchive) writeClip(folder + "/" + clip.name, clip);
  std::ofstream(folder + "/" + kBrokenName) << "not a video";
  std::ofstream(folder + "/notes.txt") << "not looked at";
}

std::vector<std::vector<std::string>> readTsv(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream text(readFile(path));
  std::string line;
  while (std::getline(text, line)) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

std::string rowCount(const std::string& path) {
  std::istringstream text(readFile(path));
  std::string line;
  int rows = 0;
  while (std::getline(text, line)) rows += line.empty() ? 0 : 1;
  return std::to_string(rows);
}

std::string base(const std::string& video) { return video.substr(0, video.rfind('.')); }

// What a direct run of shotscene writes, file name -> bytes, names relative to the base.
std::map<std::string, std::string> resultsOf(const std::string& video) {
  std::map<std::string, std::string> files;
  const std::string stem = fs::path(base(video)).filename().string();
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(video).parent_path())) {
    const std::string name = fs::relative(entry.path(), fs::path(video).parent_path()).string();
    if (entry.is_regular_file() && name.rfind(stem + "_", 0) == 0)
      files[name.substr(stem.size())] = readFile(entry.path());
  }
  return files;
}

std::vector<std::string> batchCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {SHOTSCENE_BATCH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// Rows of a job log (without its header) by sequence number.
std::map<int, std::vector<std::string>> joblogRows(const std::string& path) {
  std::map<int, std::vector<std::string>> rows;
  for (const std::vector<std::string>& row : readTsv(path)) {
    if (row.empty() || row[0] == "Seq") continue;
    EXPECT_EQ(rows.count(std::stoi(row[0])), 0u) << "job " << row[0] << " logged twice";
    rows[std::stoi(row[0])] = row;
  }
  return rows;
}

// Whether the batch's output shows a job of this video (parallel tags each job's lines with it).
bool ranInOutput(const std::string& output, const std::string& video) {
  return output.find(video + "\t") != std::string::npos;
}

const std::vector<std::string> kTableHeader = {"video", "exit_code", "shots", "scenes", "seconds"};

// Checks the table against a direct run of shotscene on a copy of each video.
void expectTableMatchesDirectRuns(const std::string& archive, const std::string& tablePath,
                                  const std::vector<std::string>& switches, const std::string& reference) {
  const std::vector<std::vector<std::string>> table = readTsv(tablePath);
  ASSERT_EQ(table.size(), kArchive.size() + 2) << readFile(tablePath);
  EXPECT_EQ(table[0], kTableHeader);
  std::map<std::string, std::vector<std::string>> byVideo;
  for (std::size_t r = 1; r < table.size(); ++r) byVideo[table[r][0]] = table[r];
  for (const Clip& clip : kArchive) {
    const std::string video = archive + "/" + clip.name;
    const std::string copy = reference + "/" + fs::path(clip.name).filename().string();
    fs::create_directories(reference);
    fs::copy_file(video, copy, fs::copy_options::overwrite_existing);
    std::vector<std::string> direct = {SHOTSCENE_BINARY, copy};
    direct.insert(direct.end(), switches.begin(), switches.end());
    ASSERT_EQ(runProgram(direct).exitCode, 0);
    ASSERT_EQ(byVideo.count(video), 1u) << video;
    const std::vector<std::string>& row = byVideo[video];
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(row[1], "0") << video;
    EXPECT_EQ(row[2], std::to_string(clip.shotLengths.size())) << video;
    EXPECT_EQ(row[2], rowCount(base(copy) + "_shots.txt")) << video;
    EXPECT_EQ(row[3], rowCount(base(copy) + "_scenes.txt")) << video;
    EXPECT_GT(std::stod(row[4]), 0.0);
    EXPECT_EQ(resultsOf(video), resultsOf(copy)) << "the batch writes what shotscene writes: " << video;
  }
  const std::string broken = archive + "/" + kBrokenName;
  ASSERT_EQ(byVideo.count(broken), 1u);
  EXPECT_EQ(byVideo[broken][1], "255");
  EXPECT_EQ(byVideo[broken][2], "-");
  EXPECT_EQ(byVideo[broken][3], "-");
}

struct LocalCase {
  const char* what;
  std::vector<std::string> switches;
  std::string jobs;
};

class LocalBatch : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalBatch, AnalysesEveryVideoAndTablesTheOutcome) {
  const LocalCase& c = GetParam();
  TempDir dir;
  const std::string archive = dir.file("archive");
  writeArchive(archive);
  std::vector<std::string> arguments = {"--jobs", c.jobs, "--table", dir.file("table.tsv"), archive};
  arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
  const ProgramResult run = runProgram(batchCommand(arguments), dir.path());
  EXPECT_EQ(run.exitCode, 1) << "one video could not be used\n" << run.output << run.errors;
  EXPECT_EQ(run.errors.find("cite"), std::string::npos) << run.errors;
  for (const Clip& clip : kArchive) {
    EXPECT_NE(run.output.find(archive + "/" + clip.name), std::string::npos) << "the printed table lists it";
  }
  EXPECT_NE(run.output.find("Table written to " + dir.file("table.tsv")), std::string::npos) << run.output;
  expectTableMatchesDirectRuns(archive, dir.file("table.tsv"), c.switches, dir.file("reference"));
  EXPECT_FALSE(fileExists(archive + "/notes_shots.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LocalBatch,
    ::testing::Values(LocalCase{"one video at a time", {}, "1"},
                      LocalCase{"three at once with both image sets", {"-kf_shot", "-kf_scene"}, "3"}),
    CaseName());

TEST(LocalBatch, AListedFileIsRunEvenWithoutAVideoSuffixAndEveryVideoOnce) {
  TempDir dir;
  writeClip(dir.file("film.avi"), kArchive[0]);
  fs::rename(dir.file("film.avi"), dir.file("film.raw"));
  std::ofstream(dir.file("list.txt")) << dir.file("film.raw") << "\n" << dir.file("film.raw") << "\n";
  const ProgramResult run =
      runProgram(batchCommand({"--from", dir.file("list.txt"), "--table", dir.file("t.tsv")}), dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  const std::vector<std::vector<std::string>> table = readTsv(dir.file("t.tsv"));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1][0], dir.file("film.raw"));
  EXPECT_EQ(table[1][2], "3");
}

// Polls until the file holds at least `lines` lines, for at most a minute.
bool waitForLines(const std::string& path, std::size_t lines) {
  for (int wait = 0; wait < 1200; ++wait) {
    const std::string text = readFile(path);
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(InterruptedBatch, ResumesWithWhatDidNotFinishAndNothingElse) {
  TempDir dir;
  const std::string archive = dir.file("archive");
  // The unusable file first: it has its answer before the interruption.
  std::vector<std::string> videos = {archive + "/a_broken.mp4"};
  fs::create_directories(archive);
  std::ofstream(videos[0]) << "not a video";
  for (int v = 0; v < 4; ++v) {
    videos.push_back(archive + "/clip" + std::to_string(v) + ".avi");
    // Long enough that the interruption finds a job running.
    writeClip(videos.back(), Clip{"", {150, 150}, {v + 1, v + 7}});
  }
  const std::string joblog = dir.file("batch.joblog");
  const std::vector<std::string> arguments = {"--jobs",          "1",    "--joblog", joblog, "--table",
                                              dir.file("t.tsv"), archive};

  std::map<std::string, fs::file_time_type> finishedFirst;
  {
    StartedProgram batch(batchCommand(arguments), dir.path(), dir.path());
    // Header, the unusable file and the first video.
    ASSERT_TRUE(waitForLines(joblog, 3)) << "the first jobs never finished";
    batch.signal(SIGTERM);
    const ProgramResult stopped = batch.wait();
    EXPECT_EQ(stopped.exitCode, 128 + SIGTERM) << stopped.output << stopped.errors;
  }
  const std::map<int, std::vector<std::string>> before = joblogRows(joblog);
  ASSERT_GE(before.size(), 2u);
  ASSERT_LT(before.size(), videos.size()) << "the interruption came too late to test anything";
  for (const auto& entry : before) {
    const std::string& video = videos[entry.first - 1];
    if (fileExists(base(video) + "_scenes.txt"))
      finishedFirst[video] = fs::last_write_time(base(video) + "_scenes.txt");
  }
  EXPECT_EQ(finishedFirst.size(), before.size() - 1)
      << "each finished video but the unusable one has its results";

  const ProgramResult resumed = runProgram(batchCommand(arguments), dir.path());
  EXPECT_EQ(resumed.exitCode, 1) << resumed.output << resumed.errors;
  const std::map<int, std::vector<std::string>> after = joblogRows(joblog);
  EXPECT_EQ(after.size(), videos.size()) << "every video has exactly one finished job";
  for (const auto& entry : before) {
    const std::string& video = videos[entry.first - 1];
    EXPECT_FALSE(ranInOutput(resumed.output, video)) << "analysed twice: " << video;
    EXPECT_EQ(after.at(entry.first), entry.second) << "its job log row stays as it was";
  }
  for (const auto& entry : finishedFirst) {
    EXPECT_EQ(fs::last_write_time(base(entry.first) + "_scenes.txt"), entry.second)
        << "rewritten: " << entry.first;
  }
  const std::vector<std::vector<std::string>> table = readTsv(dir.file("t.tsv"));
  ASSERT_EQ(table.size(), videos.size() + 1);
  for (std::size_t v = 0; v < videos.size(); ++v) {
    EXPECT_EQ(table[v + 1][0], videos[v]);
    EXPECT_EQ(table[v + 1][1], v == 0 ? "255" : "0") << videos[v];
    if (v > 0) {
      EXPECT_EQ(table[v + 1][2], "2") << "nothing missed: " << videos[v];
    }
  }

  // Once more: everything has its answer, the unusable file included.
  const ProgramResult again = runProgram(batchCommand(arguments), dir.path());
  EXPECT_EQ(again.exitCode, 1);
  for (const std::string& video : videos) EXPECT_FALSE(ranInOutput(again.output, video)) << video;
  EXPECT_EQ(joblogRows(joblog).size(), videos.size());
}

// An sshd of the test's own on 127.0.0.1: a free port, a throwaway host key
// and user key, everything in a temporary folder. Skips where it cannot start.
class SshBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fileExists("/usr/sbin/sshd") || !fileExists("/usr/bin/ssh-keygen") || !fileExists("/usr/bin/ssh")) {
      GTEST_SKIP() << "no sshd here: install Debian's openssh-server (scripts/setup.sh --tests does)";
    }
    // Debian's sshd will not start without its privilege separation folder.
    std::error_code error;
    if (!fs::exists("/run/sshd")) fs::create_directories("/run/sshd", error);
    if (!fs::exists("/run/sshd"))
      GTEST_SKIP() << "sshd cannot start: /run/sshd is missing and cannot be made";
    for (const char* key : {"host_key", "user_key"}) {
      const ProgramResult made =
          runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", keys_.file(key)});
      ASSERT_EQ(made.exitCode, 0) << made.errors;
    }
    fs::copy_file(keys_.file("user_key.pub"), keys_.file("authorized_keys"));
    port_ = freePort();
    std::ofstream(keys_.file("sshd_config"))
        << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << keys_.file("host_key") << "\nPidFile "
        << keys_.file("sshd.pid") << "\nAuthorizedKeysFile " << keys_.file("authorized_keys")
        << "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
        << "PubkeyAuthentication yes\nPermitRootLogin prohibit-password\nAllowUsers " << userName() << "\n";
    sshd_ = std::make_unique<StartedProgram>(
        std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", keys_.file("sshd_config")},
        keys_.path());
    writeClientConfig(keys_.file("ssh_config"), port_);
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (runProgram({"/usr/bin/ssh", "-F", keys_.file("ssh_config"), "shotscene-test", "true"}).exitCode ==
          0)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    sshd_.reset();
    GTEST_SKIP() << "sshd did not accept a login on 127.0.0.1:" << port_;
  }

  void TearDown() override {
    if (!sshd_) return;
    sshd_->signal(SIGTERM);
    sshd_->wait();
  }

  static std::string userName() {
    const passwd* user = getpwuid(getuid());
    return user != nullptr ? user->pw_name : "root";
  }

  static int freePort() {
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

  void writeClientConfig(const std::string& path, int port) const {
    std::ofstream(path)
        << "Host shotscene-test\n  HostName 127.0.0.1\n  Port " << port << "\n  User " << userName()
        << "\n  IdentityFile " << keys_.file("user_key")
        << "\n  IdentitiesOnly yes\n  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n"
        << "  BatchMode yes\n  ConnectTimeout 10\n  LogLevel ERROR\n";
  }

  std::string login() const { return "ssh -F " + keys_.file("ssh_config") + " shotscene-test"; }

  TempDir keys_;
  int port_ = 0;
  std::unique_ptr<StartedProgram> sshd_;
};

struct HostsCase {
  const char* what;
  std::vector<std::string> lines;  // "SSH" stands for the test host's login
  int sshJobsAtLeast;
};

class SshHosts : public SshBatch, public ::testing::WithParamInterface<HostsCase> {};

TEST_P(SshHosts, RunsTheJobsOnTheHostsOfTheFile) {
  const HostsCase& c = GetParam();
  TempDir dir;
  const std::string archive = dir.file("archive");
  writeArchive(archive);
  std::ofstream hosts(dir.file("hosts"));
  for (const std::string& line : c.lines)
    hosts << (line.find("SSH") == std::string::npos ? line : line.substr(0, line.find("SSH")) + login())
          << "\n";
  hosts.close();
  const ProgramResult run = runProgram(batchCommand({"--hosts", dir.file("hosts"), "--jobs", "2", "--joblog",
                                                     dir.file("log"), "--table", dir.file("t.tsv"), archive}),
                                       dir.path());
  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  expectTableMatchesDirectRuns(archive, dir.file("t.tsv"), {}, dir.file("reference"));
  int onSsh = 0;
  for (const auto& entry : joblogRows(dir.file("log"))) onSsh += entry.second[1] == login() ? 1 : 0;
  EXPECT_GE(onSsh, c.sshJobsAtLeast);
}

INSTANTIATE_TEST_SUITE_P(Hosts, SshHosts,
                         ::testing::Values(HostsCase{"only the SSH host", {"2/SSH"}, 4},
                                           HostsCase{"the SSH host and this machine", {"1/SSH", "1/:"}, 1}),
                         CaseName());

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
  const ProgramResult lost = runProgram(batchCommand(first), dir.path());
  EXPECT_EQ(lost.exitCode, 1);
  for (std::size_t r = 1; r < readTsv(dir.file("t.tsv")).size(); ++r) {
    EXPECT_EQ(readTsv(dir.file("t.tsv"))[r][1], "unfinished: 255") << "not the unusable file's 255";
  }
  std::vector<std::string> second = {"--hosts", dir.file("open")};
  second.insert(second.end(), common.begin(), common.end());
  const ProgramResult resumed = runProgram(batchCommand(second), dir.path());
  EXPECT_EQ(resumed.exitCode, 1) << resumed.output << resumed.errors;
  expectTableMatchesDirectRuns(archive, dir.file("t.tsv"), {}, dir.file("reference"));
}

}  // namespace
