#include "support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "support/test_support.h"

namespace {

std::atomic<int> started{0};

}  // namespace

StartedProgram::StartedProgram(const std::vector<std::string>& argv, const std::string& folder,
                               const std::string& workingDir) {
  const std::string stem = folder + "/run" + std::to_string(getpid()) + "-" + std::to_string(started++);
  outputFile_ = stem + ".out";
  errorFile_ = stem + ".err";
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) _exit(126);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
}

StartedProgram::~StartedProgram() {
  if (!waited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code error;
  std::filesystem::remove(outputFile_, error);
  std::filesystem::remove(errorFile_, error);
}

void StartedProgram::signal(int number) const { kill(pid_, number); }

ProgramResult StartedProgram::wait() {
  ProgramResult result;
  int status = 0;
  if (waitpid(pid_, &status, 0) == pid_) {
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  waited_ = true;
  result.output = readFile(outputFile_);
  result.errors = readFile(errorFile_);
  return result;
}

ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& workingDir) {
  TempDir folder;
  StartedProgram program(argv, folder.path(), workingDir);
  return program.wait();
}
