/*
 * Starts programs with fork and execve, their output sent to files, and reads those files back
 * once the program has ended. The StartedProgram constructor prepares paths, arguments and
 * environment before the fork; wait then collects the exit status, peak memory and both texts, and
 * the destructor kills a program nobody waited for and removes its files. The run functions build
 * on this: runProgram waits at once, using a temporary folder of its own, and the later ones go
 * through it with a command put in front or the output parsed.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/test_support.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Numbers the starts within this process; with the process id it keeps the file names of several
// runs in one folder apart.
std::atomic<int> started{0};

// "PATH=/bin" gives "PATH="; an entry without '=' gives an empty text, as npos + 1 wraps to 0.
std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=') + 1); }

// The test's own environment with the given entries added or replaced.
std::vector<std::string> childEnvironment(const std::vector<std::string>& environment) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const std::string& added : environment) replaced = replaced || nameOf(text) == nameOf(added);
    if (!replaced) entries.push_back(text);
  }
  entries.insert(entries.end(), environment.begin(), environment.end());
  return entries;
}

// The program as the child's PATH finds it.
std::string programPath(const std::string& program, const std::vector<std::string>& entries) {
  // A name with a '/' skips the search, since execve takes a path and does not look at PATH
  // itself.
  if (program.find('/') != std::string::npos) return program;
  std::string path;
  for (const std::string& entry : entries) {
    if (entry.rfind("PATH=", 0) == 0) path = entry.substr(5);
  }
  // With "/a:/b" the first round tries "/a" and sets from to 3, the second tries "/b" and sets it
  // to 6, past the size of 5, which ends the loop.
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t colon = std::min(path.find(':', from), path.size());
    const fs::path candidate = fs::path(path.substr(from, colon - from)) / program;
    if (fs::exists(candidate)) return candidate.string();
    from = colon + 1;
  }
  // Found nowhere: execve gets the bare name, which it takes relative to the child's working
  // folder.
  return program;
}

}  // namespace

StartedProgram::StartedProgram(const std::vector<std::string>& argv, const std::string& folder,
                               const std::string& workingDir, const std::vector<std::string>& environment) {
  const std::string stem = folder + "/run" + std::to_string(getpid()) + "-" + std::to_string(started++);
  outputFile_ = stem + ".out";
  errorFile_ = stem + ".err";
  std::vector<std::string> entries = childEnvironment(environment);
  const std::string program = programPath(argv.at(0), entries);
  // These vectors only point into argv and entries, so neither may change or go away before the
  // fork. The closing null pointers are how execve finds the ends.
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // All strings are built by now: in a process with threads, a forked child may only make
  // async-signal-safe calls until execve, so nothing that allocates belongs below.
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 126 for a failed setup and 127 for a failed execve follow the shell's codes. _exit leaves
    // out the exit handlers and buffered output that the child inherited from the test.
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // Changed only after the files are open, so a relative output folder still counts from the
    // test's own working folder.
    if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) _exit(126);
    execve(program.c_str(), arguments.data(), envp.data());
    _exit(127);
  }
}

StartedProgram::~StartedProgram() {
  // Reaped after the kill as well, so that no zombie is left and the program has stopped before
  // its files are removed.
  if (!waited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code error;
  fs::remove(outputFile_, error);
  fs::remove(errorFile_, error);
}

void StartedProgram::signal(int number) const { kill(pid_, number); }

ProgramResult StartedProgram::wait() {
  ProgramResult result;
  int status = 0;
  struct rusage usage {};
  // wait4 rather than waitpid, because it also reports the resource usage of this one child. If it
  // fails, the exit code stays -1.
  if (wait4(pid_, &status, 0, &usage) == pid_) {
    // A program ended by SIGKILL (9) gives 128 + 9 = 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.peakKilobytes = usage.ru_maxrss;
  }
  waited_ = true;
  result.output = readFile(outputFile_);
  result.errors = readFile(errorFile_);
  return result;
}

ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& workingDir,
                         const std::vector<std::string>& environment) {
  TempDir folder;
  // Declared after the folder and so destroyed before it: the program is done with its files when
  // the folder goes.
  StartedProgram program(argv, folder.path(), workingDir, environment);
  return program.wait();
}

ProgramResult runProgramWithFileSizeLimit(long bytes, const std::vector<std::string>& argv) {
  // The second "bash" becomes $0, so that "$@" begins with the program itself. An ignored signal
  // stays ignored across exec, which carries the trap over to the program.
  std::vector<std::string> limited{"bash", "-c",
                                   "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(bytes) + " \"$@\"", "bash"};
  limited.insert(limited.end(), argv.begin(), argv.end());
  return runProgram(limited);
}

std::string exportBinary() {
  return (fs::path(SHOTSCENE_BINARY).parent_path() / "shotscene-export").string();
}

ProgramResult runExport(const std::vector<std::string>& arguments, const std::string& workingDir,
                        const std::vector<std::string>& environment) {
  // After 60 seconds timeout sends TERM, and KILL 5 seconds later to an export that is still
  // running.
  std::vector<std::string> argv = {"timeout", "-k", "5", "60", exportBinary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, workingDir, environment);
}

std::vector<std::string> probedFrameValues(const std::string& video, const std::string& entry) {
  // The "file:" prefix keeps ffprobe from reading a colon in the name as the end of a protocol.
  const ProgramResult run = runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "frame=" + entry, "-of", "csv=p=0", "file:" + video});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  std::vector<std::string> values;
  std::size_t from = 0;
  while (from < run.output.size()) {
    std::size_t end = run.output.find('\n', from);
    if (end == std::string::npos) end = run.output.size();
    // A frame with side data has more after its value; blank lines separate it.
    const std::string line = run.output.substr(from, end - from);
    if (!line.empty()) values.push_back(line.substr(0, line.find(',')));
    from = end + 1;
  }
  return values;
}
