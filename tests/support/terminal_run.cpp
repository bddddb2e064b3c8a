/*
 * Runs a child on one side of a pseudo-terminal while the test types and reads on the other.
 * Whatever is read is appended to shown_, which waitFor searches and finish returns as the output.
 * ended_ stops further reading once the terminal is closed, and waited_ tells the destructor that
 * the child is already reaped, so its pid must not be killed again.
 */
#include "support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The other side of a new pseudo-terminal, or -1 with the reason.
int openTerminalPair(std::string& programSide, std::string& reason) {
  // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0) {
    reason = std::string("posix_openpt: ") + std::strerror(errno);
    return -1;
  }
  char name[128];
  // The program's side can be opened only after it has been granted and unlocked.
  if (grantpt(terminal) != 0 || unlockpt(terminal) != 0 || ptsname_r(terminal, name, sizeof name) != 0) {
    reason = std::string("grantpt/unlockpt: ") + std::strerror(errno);
    close(terminal);
    return -1;
  }
  programSide = name;
  return terminal;
}

Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

std::string pseudoTerminalMissing() {
  std::string programSide;
  std::string reason;
  const int terminal = openTerminalPair(programSide, reason);
  if (terminal < 0) return "no pseudo-terminal on this machine (" + reason + "; is /dev/pts mounted?)";
  // Getting a terminal is not enough: its name must open too, as it will have to in the child.
  const int other = open(programSide.c_str(), O_RDWR | O_NOCTTY);
  // Saved at once, because close may overwrite errno before the message is built.
  const int openError = errno;
  close(terminal);
  if (other < 0) return "no pseudo-terminal on this machine (" + programSide + ": " + std::strerror(openError) + ")";
  close(other);
  if (access("/usr/bin/script", X_OK) != 0) return "no /usr/bin/script (Debian's util-linux)";
  return "";
}

TerminalProgram::TerminalProgram(const std::vector<std::string>& argv, const std::string& outputFile) {
  std::string programSide;
  std::string reason;
  terminal_ = openTerminalPair(programSide, reason);
  if (terminal_ < 0) throw std::runtime_error(reason);
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A session of its own, with the terminal as its controlling terminal:
    // Ctrl-C typed there reaches it as a person's would.
    setsid();
    // No O_NOCTTY here: on Linux a session leader without a terminal gets the first one it opens
    // as its controlling terminal, so this must follow setsid.
    const int own = open(programSide.c_str(), O_RDWR);
    if (own < 0) _exit(126);
    const int out = outputFile.empty() ? own : open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) _exit(126);
    dup2(own, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(own, STDERR_FILENO);
    // If the program kept a copy of the test's side, closing it in the test would not hang up the
    // terminal.
    close(terminal_);
    // A descriptor from 0 to 2 is itself a standard stream and must stay open. When out is the
    // same as own, it is closed once only.
    if (own > STDERR_FILENO) close(own);
    if (out > STDERR_FILENO && out != own) close(out);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
}

TerminalProgram::~TerminalProgram() {
  if (!waited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) close(terminal_);
}

void TerminalProgram::signal(int number) const { kill(pid_, number); }

void TerminalProgram::type(const std::string& text) const {
  // A short write counts as a failure too, so a text is never left half typed unnoticed.
  if (write(terminal_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("cannot type at the terminal");
  }
}

void TerminalProgram::readFor(double seconds, const std::string& until) {
  const Clock::time_point deadline = after(seconds);
  // Searches all that was ever shown, so a part that came earlier ends the wait at once, and one
  // split over two reads is still found. An empty text means reading to the end or the deadline.
  while (!ended_ && (until.empty() || shown_.find(until) == std::string::npos)) {
    // Worked out anew on each turn, so interruptions do not lengthen the wait. Less than a
    // millisecond rounds to 0 and stops; a negative time would make poll wait without limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    pollfd ready{terminal_, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return;
    char buffer[4096];
    const ssize_t got = read(terminal_, buffer, sizeof buffer);
    if (got > 0) {
      shown_.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      // EIO: the program and everything it started have closed their side.
      ended_ = true;
    }
  }
}

bool TerminalProgram::waitFor(const std::string& part, double seconds) {
  readFor(seconds, part);
  return shown_.find(part) != std::string::npos;
}

ProgramResult TerminalProgram::finish(double seconds) {
  const Clock::time_point deadline = after(seconds);
  // Reading comes before waiting, because a program that writes to a full terminal blocks and
  // could not exit.
  readFor(seconds, "");
  int status = 0;
  pid_t done = 0;
  // A closed terminal does not mean the program has ended. Both steps share one deadline: if
  // reading takes 3 of 5 seconds, 2 are left for the exit.
  while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ProgramResult result;
  // Still 0 when the time ran out. A killed program then shows 128 + 9 = 137, unless it ended by
  // itself just before the signal.
  if (done != pid_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    result.errors = "killed after " + std::to_string(seconds) + " s";
  }
  waited_ = true;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = shown_;
  return result;
}
