// shotscene-batch on Slurm job arrays, on a one-node cluster of the suite's
// own: munged on a private socket and key, slurmctld and slurmd on free
// ports, state and logs in a temporary folder, stopped by their process ids.
// The same batch as on GNU parallel; interrupted and resumed; a task past
// its time limit. Skips where the machine cannot run Slurm.
// ctest label slurm
// ctest timeout 240
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/batch_runs.h"
#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// One controller, one node (this machine), one partition; its clients find
// it through SLURM_CONF in the environment they are given.
class OneNodeCluster {
 public:
  // Empty when the cluster runs; otherwise why it cannot.
  std::string start(const std::string& extraConfig) {
    // These checks come before anything is created or started. The text returned here ends up as
    // the skip message of each test in the suite, so it says what to install.
    for (const char* program : {"/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd", "/usr/bin/sbatch"}) {
      if (!fileExists(program)) {
        return std::string("no ") + program + " here: install Debian's slurm-wlm and munge "
                                              "(scripts/setup.sh --tests does)";
      }
    }
    if (geteuid() != 0) return "slurmd runs its tasks as root: this test needs to run as root";
    for (const char* folder : {"munge", "state", "spool", "log"}) {
      fs::create_directories(dir_.file(folder));
      // fs::permissions replaces the whole mode by default, so group and others lose the access
      // that the umask may have left them.
      fs::permissions(dir_.file(folder), fs::perms::owner_all);
    }
    // A key of this cluster's own, readable by its daemon alone.
    const ProgramResult key = runProgram({"dd", "if=/dev/urandom", "of=" + dir_.file("munge/key"), "bs=1024",
                                          "count=1"});
    if (key.exitCode != 0) return "cannot make a munge key: " + key.errors;
    // Set before munged starts, because munged looks at the mode of its key file when it loads it.
    fs::permissions(dir_.file("munge/key"), fs::perms::owner_read);
    munged_ = std::make_unique<StartedProgram>(
        std::vector<std::string>{"/usr/sbin/munged", "--foreground", "--force", "--socket=" + dir_.file("munge/socket"),
                                 "--key-file=" + dir_.file("munge/key"), "--pid-file=" + dir_.file("munge/pid"),
                                 "--log-file=" + dir_.file("munge/log"), "--seed-file=" + dir_.file("munge/seed")},
        dir_.file("log"));
    // munged stays in the foreground as a child process, so its start says nothing about
    // readiness; the socket appearing does. The two Slurm daemons authenticate through that socket
    // and must not start earlier.
    if (!waitUntil([&] { return fs::exists(dir_.file("munge/socket")); }, 20)) return "munged did not start";

    char host[256] = {};
    // The buffer is zeroed and its last byte is withheld from the call, so the name stays
    // terminated even if it is cut short.
    gethostname(host, sizeof host - 1);
    // The node as slurmd finds it ("NodeName=vm CPUs=15 Boards=1 ..."), under a name of the test's own.
    std::istringstream found(runProgram({"/usr/sbin/slurmd", "-C"}).output);
    std::string node;
    std::getline(found, node);
    if (node.rfind("NodeName=", 0) != 0) return "slurmd -C does not say what this machine is";
    // The text from the first blank on is kept, blank included: "NodeName=vm CPUs=15 Boards=1"
    // becomes "NodeName=shotscene-node CPUs=15 Boards=1". Only the first line of the output is
    // used, since it becomes a line of the configuration.
    node = std::string("NodeName=") + kNode + node.substr(node.find(' '));
    // The 5 skips "CPUs=", and std::stoi stops at the first character that is no digit, so "15
    // Boards=1" gives 15.
    cpus_ = std::stoi(node.substr(node.find("CPUs=") + 5));
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before a daemon reads it. `extraConfig` must end in a newline because the node line follows
    // it directly. CR_CPU lets several tasks share the node by CPU. No accounting is stored, so
    // MinJobAge=600 matters: it keeps ended jobs in the controller's memory for ten minutes, where
    // their state can still be asked for.
    std::ofstream(config()) << "ClusterName=shotscenetest\nSlurmctldHost=" << host << "(127.0.0.1)\n"
                            << "SlurmctldPort=" << freePort() << "\nSlurmdPort=" << freePort() << "\n"
                            << "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=" << dir_.file("munge/socket")
                            << "\nSlurmUser=root\nSlurmdUser=root\n"
                            << "StateSaveLocation=" << dir_.file("state") << "\nSlurmdSpoolDir=" << dir_.file("spool")
                            << "\nSlurmctldPidFile=" << dir_.file("slurmctld.pid")
                            << "\nSlurmdPidFile=" << dir_.file("slurmd.pid")
                            << "\nSlurmctldLogFile=" << dir_.file("log/slurmctld.log")
                            << "\nSlurmdLogFile=" << dir_.file("log/slurmd.log")
                            << "\nProctrackType=proctrack/linuxproc\nTaskPlugin=task/affinity\n"
                            << "SelectType=select/cons_tres\nSelectTypeParameters=CR_CPU\nMpiDefault=none\n"
                            << "JobAcctGatherType=jobacct_gather/none\nAccountingStorageType=accounting_storage/none\n"
                            << "SchedulerParameters=batch_sched_delay=0,sched_min_interval=0\n"
                            << "ReturnToService=2\nKillWait=2\nMinJobAge=600\n"
                            << extraConfig << node << " NodeHostname=" << host << " NodeAddr=127.0.0.1 State=UNKNOWN\n"
                            << "PartitionName=" << kPartition << " Nodes=ALL Default=YES MaxTime=INFINITE State=UP\n";
    // Both daemons run with -D, in the foreground, so the process started here is the daemon
    // itself and stop() can signal it and wait for it.
    controller_ = std::make_unique<StartedProgram>(
        std::vector<std::string>{"/usr/sbin/slurmctld", "-D", "-i", "-f", config()}, dir_.file("log"));
    daemon_ = std::make_unique<StartedProgram>(
        std::vector<std::string>{"/usr/sbin/slurmd", "-D", "-N", kNode, "-f", config()}, dir_.file("log"));
    // The node counts as up once sinfo's answer begins with "idle", which needs the controller to
    // answer and slurmd to have registered with it. Until then a submitted job could not start.
    const bool idle = waitUntil(
        [&] {
          return runProgram({"sinfo", "--noheader", "--format=%T"}, "", environment()).output.rfind("idle", 0) == 0;
        },
        60);
    if (!idle) return "the one-node cluster did not come up:\n" + readFile(dir_.file("log/slurmctld.log"));
    return "";
  }

  // Stopped by their process ids, node first, then the controller, then munge.
  void stop() {
    // Waiting for each process before signalling the next keeps the order: slurmd can still reach
    // the controller while it ends, and both can still reach munged. The null check covers a
    // start() that gave up early, and the reset makes a second call harmless.
    for (std::unique_ptr<StartedProgram>* daemon : {&daemon_, &controller_, &munged_}) {
      if (*daemon) {
        (*daemon)->signal(SIGTERM);
        (*daemon)->wait();
        daemon->reset();
      }
    }
  }

  std::vector<std::string> environment() const { return {"SLURM_CONF=" + config()}; }
  int cpus() const { return cpus_; }
  // The batch's tasks Slurm still holds, as squeue lists them.
  std::string queued() const {
    // With no header asked for, an empty text means that no task of that name is pending or
    // running, which is what the tests compare with.
    return runProgram({"squeue", "--noheader", "--name=shotscene-batch", "--format=%i %T"}, "", environment()).output;
  }

  static constexpr const char* kNode = "shotscene-node";
  static constexpr const char* kPartition = "batch";

 private:
  std::string config() const { return dir_.file("slurm.conf"); }

  // Declared before the daemons so that it is destroyed after them: members go in reverse order,
  // and the folder holds their socket, state and logs.
  TempDir dir_;
  std::unique_ptr<StartedProgram> munged_;
  std::unique_ptr<StartedProgram> controller_;
  std::unique_ptr<StartedProgram> daemon_;
  int cpus_ = 0;
};

// The cluster of one suite, started once for all its cases.
template <int MaxArraySize>
class ClusterSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cluster_ = new OneNodeCluster();
    // Slurm's MaxArraySize is one more than the highest task index allowed, so 5 permits the
    // indexes 0 to 4. A failed start is kept as text and not reported here, which lets SetUp()
    // skip each test with the reason.
    skip_ = cluster_->start("MaxArraySize=" + std::to_string(MaxArraySize) + "\n");
  }

  static void TearDownTestSuite() {
    // This also runs after a failed start, when some daemons may be up and others were never made;
    // stop() copes with both.
    cluster_->stop();
    delete cluster_;
    cluster_ = nullptr;
  }

  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
  }

  static ProgramResult runBatch(const std::vector<std::string>& arguments, const std::string& folder,
                                int seconds = 120) {
    return runProgram(timed(batchCommand(arguments), seconds), folder, cluster_->environment());
  }

  static OneNodeCluster* cluster_;
  static std::string skip_;
};

// Each array size is a class of its own with its own pair of statics, so the two suites below run
// separate clusters and never share a controller.
template <int MaxArraySize>
OneNodeCluster* ClusterSuite<MaxArraySize>::cluster_ = nullptr;
template <int MaxArraySize>
std::string ClusterSuite<MaxArraySize>::skip_;

// Five tasks an array at most: six videos need two arrays.
using SlurmBatch = ClusterSuite<5>;
using SlurmTimeLimit = ClusterSuite<1001>;

// Six clips, one unusable; names a shell or a file pattern would read otherwise.
const std::vector<Clip> kClips = {
    {"a.avi", {30, 25, 40}, {1, 2, 3}}, {"c.avi", {45}, {4}},           {"sub/b.avi", {35, 30}, {5, 6}},
    {"it's 100% one.avi", {20, 20}, {7, 8}}, {"$(touch x) d.avi", {25, 30}, {9, 10}},
};
const char* kUnusable = "broken.mp4";

// The unusable file is written last because an output stream does not create folders: the archive
// has to exist by then. It is the sixth video beside the five in `kClips`.
std::string writeSixClips(const std::string& folder) {
  for (const Clip& clip : kClips) writeClip(folder + "/" + clip.name, clip);
  std::ofstream(folder + "/" + kUnusable) << "not a video";
  return folder;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty: an empty text matches everywhere and the loop would
  // not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The catalogue's contents that do not depend on when or where a job ran, one text a table.
std::map<std::string, std::string> catalogueContents(const std::string& database, const std::string& folder) {
  // Each query names an order, since the results are compared as text and rows otherwise come in
  // whatever order the jobs stored them. The pictures are read as hex, which turns binary data
  // into comparable text.
  const std::map<std::string, std::string> queries = {
      {"videos", "SELECT path, frame_count, frame_rate, duration_seconds, outcome, exit_code, reason, shots, scenes, "
                 "transitions_known, report_page, exports FROM videos ORDER BY path"},
      {"shots", "SELECT v.path, s.* FROM shots s JOIN videos v USING (video_id) ORDER BY v.path, s.shot"},
      {"scenes", "SELECT v.path, s.* FROM scenes s JOIN videos v USING (video_id) ORDER BY v.path, s.scene"},
      {"transitions", "SELECT v.path, t.kind, t.first_frame, t.last_frame, t.verdict FROM transitions t "
                      "JOIN videos v USING (video_id) ORDER BY v.path, t.first_frame, t.kind"},
      {"keyframes", "SELECT v.path, k.kind, k.number, k.position, k.frame, k.path FROM keyframes k "
                    "JOIN videos v USING (video_id) ORDER BY 1, 2, 3, 4"},
      {"strips", "SELECT v.path, hex(jpeg) FROM strips JOIN videos v USING (video_id) ORDER BY 1"}};
  std::map<std::string, std::string> contents;
  for (const auto& [table, sql] : queries) {
    std::string text;
    for (const std::vector<std::string>& row : queryRows(database, sql)) {
      for (std::size_t c = 0; c < row.size(); ++c) {
        // video_id differs with the order the jobs ended in.
        if (table != "videos" && c == 1 && (table == "shots" || table == "scenes")) continue;
        // The bar ends each cell, so that the cells 1 and 23 do not read like 12 and 3; the
        // newline after each row lets a caller count rows.
        text += row[c] + "|";
      }
      text += "\n";
    }
    // The two batches work in different folders, so their paths can match only after the folder is
    // replaced by a fixed word.
    contents[table] = replaced(text, folder, "ARCHIVE");
  }
  return contents;
}

// Runs one archive through both ways of running a batch and compares all that should not depend on
// the choice: table, job log and catalogue. What must differ, such as times, folders and node
// names, is masked or left out of the comparison.
TEST_F(SlurmBatch, GivesTheTableJobLogAndCatalogueOfTheSameBatchOnParallel) {
  TempDir dir;
  const std::vector<std::string> options = {"--jobs", "3", "-kf_shot", "--report"};
  // The blank and the percent sign are part of the test: a shell splits words at blanks, and Slurm
  // expands percent patterns in the names of output files.
  std::map<std::string, std::string> folders = {{"parallel", dir.file("on parallel 100%")},
                                                {"slurm", dir.file("on slurm 100%")}};
  std::map<std::string, ProgramResult> runs;
  for (const auto& [how, folder] : folders) {
    writeSixClips(folder + "/archive");
    std::vector<std::string> arguments = options;
    if (how == "slurm") arguments.insert(arguments.begin(), {"--slurm", "--array-limit", "2"});
    for (const std::string& word :
         std::vector<std::string>{"--joblog", folder + "/log", "--catalogue", folder + "/cat", folder + "/archive"})
      arguments.push_back(word);
    runs[how] = runBatch(arguments, folder);
    EXPECT_EQ(runs[how].exitCode, 1) << how << ": one video is unusable\n" << runs[how].output << runs[how].errors;
  }
  const ProgramResult& slurm = runs["slurm"];
  EXPECT_NE(slurm.output.find("Submitted 6 videos as Slurm job arrays "), std::string::npos)
      << "two arrays of at most five tasks\n" << slurm.output;
  // The expected share is rounded down but is at least one: 15 CPUs over 3 jobs give 5 each, and a
  // machine with 2 gives 0, raised to 1.
  EXPECT_NE(slurm.output.find("(" + std::to_string(std::max(cluster_->cpus() / 3, 1)) + " CPUs a task)"),
            std::string::npos)
      << "a third of the node's CPUs for each task\n" << slurm.output;
  for (const std::string& entry : everythingUnder(dir.path())) {
    EXPECT_NE(fs::path(entry).filename(), "x") << "a name reached a shell: " << entry;
  }
  EXPECT_EQ(cluster_->queued(), "") << "no task left";

  // The tables, but for the seconds each job took.
  std::map<std::string, std::vector<std::vector<std::string>>> tables;
  for (const auto& [how, folder] : folders) {
    tables[how] = readTsv(folder + "/log.tsv");
    for (std::vector<std::string>& row : tables[how]) {
      for (std::string& cell : row) cell = replaced(cell, folder, "ARCHIVE");
      // Measured times become "S", but the heading and the "-" stay, so a job that has a time on
      // one side and none on the other still shows up as a difference.
      row[4] = row[4] == "seconds" || row[4] == "-" ? row[4] : "S";
    }
  }
  // Five clips, the unusable file and the heading make seven rows.
  ASSERT_EQ(tables["slurm"].size(), kClips.size() + 2);
  EXPECT_EQ(tables["slurm"], tables["parallel"]);
  for (const auto& [video, row] : tableByVideo(folders["slurm"] + "/log.tsv")) {
    EXPECT_EQ(row[1], video.find(kUnusable) == std::string::npos ? "0" : "255") << video;
  }

  // The job logs, job by job: the same verdicts.
  std::map<int, std::vector<std::string>> logged = joblogRows(folders["parallel"] + "/log");
  const std::map<int, std::vector<std::string>> onSlurm = joblogRows(folders["slurm"] + "/log");
  ASSERT_EQ(onSlurm.size(), logged.size());
  for (const auto& [seq, row] : onSlurm) {
    // The cells follow the column order of GNU parallel's job log: 1 is the host, 6 the exit
    // value, 7 the signal. Start and run times are not compared, as they differ between any two
    // runs.
    EXPECT_EQ(row[6], logged[seq][6]) << "exit value of job " << seq;
    EXPECT_EQ(row[7], logged[seq][7]) << "signal of job " << seq;
    EXPECT_EQ(row[1], OneNodeCluster::kNode) << "the node it ran on";
  }

  const std::map<std::string, std::string> expected =
      catalogueContents(folders["parallel"] + "/cat/catalogue.sqlite", folders["parallel"]);
  const std::map<std::string, std::string> got =
      catalogueContents(folders["slurm"] + "/cat/catalogue.sqlite", folders["slurm"]);
  for (const auto& [table, text] : expected) EXPECT_EQ(got.at(table), text) << "catalogue table " << table;
  EXPECT_EQ(std::count(got.at("videos").begin(), got.at("videos").end(), '\n'), 6);
  // Two empty tables would also have compared equal above, so this makes sure there was something
  // to compare.
  EXPECT_NE(got.at("strips"), "") << "keyframes give the index page its pictures";
}

// Stops a batch after at least two videos are done, checks that nothing is left in the queue or
// running, then gives the same command again. Finished videos must keep their files and log rows,
// and the others must end up analysed.
TEST_F(SlurmBatch, AnInterruptedBatchCancelsItsArrayAndItsResumeSubmitsOnlyTheRest) {
  TempDir dir;
  const std::vector<std::string> videos = placeCopies(madeClip(Clip{"", {500, 500}, {3, 4}}), dir.file("archive"), 6);
  const std::vector<std::string> arguments = {"--slurm", "--array-limit", "1", "--joblog", dir.file("log"),
                                              dir.file("archive")};
  {
    // Signalled itself: a timeout between would end it by force soon after.
    StartedProgram batch(batchCommand(arguments), dir.path(), dir.path(), cluster_->environment());
    // Waiting for two rows in the job log ties the interruption to progress and not to a fixed
    // delay, so it works on slow and fast machines alike.
    ASSERT_TRUE(waitUntil([&] { return joblogRows(dir.file("log")).size() >= 2; }, 90))
        << "no two videos ever finished";
    batch.signal(SIGTERM);
    const ProgramResult stopped = batch.wait();
    EXPECT_EQ(stopped.exitCode, 128 + SIGTERM) << stopped.output << stopped.errors;
    EXPECT_NE(stopped.errors.find("The same command resumes it"), std::string::npos) << stopped.errors;
  }
  EXPECT_EQ(cluster_->queued(), "") << "the array is cancelled, its tasks ended";
  for (const auto& process : processesNaming(dir.path())) {
    ADD_FAILURE() << "left running: " << process.second;
  }
  // Read before the resume, which works on the same log file; the rows are compared with it
  // afterwards.
  const std::map<int, std::vector<std::string>> before = joblogRows(dir.file("log"));
  std::map<std::string, fs::file_time_type> finished;
  for (const auto& [video, row] : tableByVideo(dir.file("log.tsv"))) {
    EXPECT_TRUE(row[1] == "0" || row[1] == "-" || row[1] == "unfinished: stopped") << video << ": " << row[1];
    // The time of the scenes file is kept because an unchanged time later shows that the file was
    // not written again, even with the same contents.
    if (row[1] == "0") finished[video] = fs::last_write_time(base(video) + "_scenes.txt");
  }
  ASSERT_GE(finished.size(), 2u) << readFile(dir.file("log.tsv")) << readFile(dir.file("log"));
  ASSERT_LT(finished.size(), videos.size()) << "the interruption came too late to test anything\n"
                                            << readFile(dir.file("log.tsv"));

  const ProgramResult resumed = runBatch(arguments, dir.path());
  EXPECT_EQ(resumed.exitCode, 0) << resumed.output << resumed.errors;
  const std::size_t rest = videos.size() - finished.size();
  // The text stops at "video", so it fits both the singular and the plural: with two of six
  // finished it looks for "Submitted 4 video".
  EXPECT_NE(resumed.output.find("Submitted " + std::to_string(rest) + " video"), std::string::npos)
      << "only what did not finish\n" << resumed.output;
  for (const auto& [video, when] : finished) {
    EXPECT_FALSE(ranInOutput(resumed.output, video)) << "analysed twice: " << video;
    EXPECT_EQ(fs::last_write_time(base(video) + "_scenes.txt"), when) << "rewritten: " << video;
  }
  for (const auto& [seq, row] : before) {
    // Only rows with exit value 0 and signal 0 have to stay as they were; a job that was cut off
    // runs again, so its row may change.
    if (row[6] == "0" && row[7] == "0") {
      EXPECT_EQ(joblogRows(dir.file("log")).at(seq), row) << "kept as it was";
    }
  }
  for (const auto& [video, row] : tableByVideo(dir.file("log.tsv"))) EXPECT_EQ(row[1], "0") << video;
  // The rows are keyed by job number, so this counts different jobs: each of the six has a row
  // after the resume.
  EXPECT_EQ(joblogRows(dir.file("log")).size(), videos.size());
}

// Takes the collecting command from the printed text and runs it as a user would, so both the
// wording and the command itself are tested.
TEST_F(SlurmBatch, ReturnsAtOnceWithTheJobAndTheCommandThatCollectsTheTable) {
  TempDir dir;
  placeCopy(tinyClip(), dir.file("archive/one.avi"));
  placeCopy(tinyClip(), dir.file("archive/two.avi"));
  const ProgramResult submitted = runBatch({"--slurm", "--no-wait", dir.file("archive")}, dir.path());
  ASSERT_EQ(submitted.exitCode, 0) << submitted.output << submitted.errors;
  EXPECT_NE(submitted.output.find("Submitted 2 videos as Slurm job array "), std::string::npos) << submitted.output;
  const std::string marker = "Collect its table, when it is done or to wait for it, with:\n  ";
  const std::size_t at = submitted.output.find(marker);
  ASSERT_NE(at, std::string::npos) << submitted.output;
  std::string collect = submitted.output.substr(at + marker.size());
  // The command is the single line after the marker; whatever is printed below it is cut off.
  collect = collect.substr(0, collect.find('\n'));
  EXPECT_FALSE(fileExists(dir.file("shotscene-batch.tsv"))) << "no table before the tasks end";

  // The command goes through bash because it is printed for a shell, with whatever quoting its
  // paths need.
  const ProgramResult collected =
      runProgram(timed({"/bin/bash", "-c", collect}, 120), dir.path(), cluster_->environment());
  EXPECT_EQ(collected.exitCode, 0) << collect << "\n" << collected.output << collected.errors;
  EXPECT_EQ(collected.output.find("Submitted"), std::string::npos) << "collecting submits nothing";
  const auto rows = tableByVideo(dir.file("shotscene-batch.joblog.tsv"));
  ASSERT_EQ(rows.size(), 2u) << collected.output;
  for (const auto& [video, row] : rows) {
    EXPECT_EQ(row[1], "0") << video;
    // The shot count in the table is checked against the number of rows, five numbers each, in the
    // video's own shots file.
    EXPECT_EQ(row[2], std::to_string(readIntRows(base(video) + "_shots.txt", 5).size())) << video;
  }
}

TEST_F(SlurmTimeLimit, ATaskPastItsTimeIsUnfinishedWithSlurmsReasonAndRunsAgain) {
  TempDir dir;
  // A shotscene that never ends by itself; Slurm's shortest limit is a minute.
  const std::string kit = batchKit(dir.file("kit"), {{"shotscene", "#!/bin/sh\nexec sleep 600\n"}});
  writeText(dir.file("clip.avi"), "never read");
  // In Slurm's minutes:seconds notation 0:01 is one second, which Slurm rounds up to a whole
  // minute.
  const std::vector<std::string> arguments = {kit, "--slurm", "--time", "0:01", "--joblog", dir.file("log"),
                                              dir.file("clip.avi")};
  const ProgramResult run = runProgram(timed(arguments, 200), dir.path(), cluster_->environment());
  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  // Copied, because the map is a temporary that is gone after this statement. A video missing from
  // the table gives an empty row, which the size check below catches before any cell is read.
  const std::vector<std::string> row = tableByVideo(dir.file("log.tsv"))[dir.file("clip.avi")];
  ASSERT_EQ(row.size(), 6u) << readFile(dir.file("log.tsv"));
  EXPECT_EQ(row[1], "unfinished: TIMEOUT");
  EXPECT_NE(row[5].find("DUE TO TIME LIMIT"), std::string::npos) << "Slurm's own words: " << row[5];
  ASSERT_EQ(joblogRows(dir.file("log")).size(), 1u);
  EXPECT_NE(joblogRows(dir.file("log")).at(1)[7], "0") << "ended by a signal: a resume runs it again";
  // The task that ran out of time must not be waiting in the queue for another try; running it
  // again is left to a resume.
  EXPECT_EQ(cluster_->queued(), "");
}

}  // namespace
