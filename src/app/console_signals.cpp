/*
 * Turns the first stopping signal into a flag for the run to watch, so that the program can tidy
 * up and then end by that same signal. The constructor saves the earlier actions and installs the
 * handler; the destructor or endByTheSignal puts them back. All state is at file scope, where the
 * handler can reach it, so only one ConsoleSignals should live at a time.
 */
#include "app/console_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/progress_line.h"

namespace shotscene_internal {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStopSignalCount = 3;
constexpr int kWriteErrorSignals[] = {SIGPIPE, SIGXFSZ};

std::atomic<bool> stopAsked{false};
volatile sig_atomic_t receivedSignal = 0;
struct sigaction earlierStop[kStopSignalCount];
bool handled[kStopSignalCount] = {false, false, false};
struct sigaction earlierWriteError[2];

static_assert(std::atomic<bool>::is_always_lock_free, "set inside a signal handler");

extern "C" void askToStop(int number) {
  clearProgressLineNow();
  if (receivedSignal == 0) receivedSignal = number;
  stopAsked.store(true);
  // A second one ends the process at once.
  for (int i = 0; i < kStopSignalCount; ++i) {
    if (kStopSignals[i] == number) sigaction(number, &earlierStop[i], nullptr);
  }
}

}  // namespace

ConsoleSignals::ConsoleSignals() {
  stopAsked.store(false);
  receivedSignal = 0;
  for (int i = 0; i < kStopSignalCount; ++i) {
    struct sigaction earlier {};
    if (sigaction(kStopSignals[i], nullptr, &earlier) != 0 || earlier.sa_handler == SIG_IGN) continue;
    earlierStop[i] = earlier;
    struct sigaction stopping {};
    stopping.sa_handler = askToStop;
    // Interrupted system calls resume where they can, so the run learns of the stop from the flag.
    stopping.sa_flags = SA_RESTART;
    sigemptyset(&stopping.sa_mask);
    // Holds back the other stopping signals while the handler runs, so it is not interrupted by
    // itself.
    for (int other : kStopSignals) sigaddset(&stopping.sa_mask, other);
    handled[i] = sigaction(kStopSignals[i], &stopping, nullptr) == 0;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < 2; ++i) sigaction(kWriteErrorSignals[i], &ignore, &earlierWriteError[i]);
}

ConsoleSignals::~ConsoleSignals() {
  for (int i = 0; i < kStopSignalCount; ++i) {
    if (handled[i]) sigaction(kStopSignals[i], &earlierStop[i], nullptr);
    handled[i] = false;
  }
  for (int i = 0; i < 2; ++i) sigaction(kWriteErrorSignals[i], &earlierWriteError[i], nullptr);
}

std::atomic<bool>& ConsoleSignals::stop() { return stopAsked; }

int ConsoleSignals::received() const { return receivedSignal; }

void ConsoleSignals::endByTheSignal() const {
  const int number = receivedSignal;
  for (int i = 0; i < kStopSignalCount; ++i) {
    // For a signal that was not handled the null pointer changes nothing.
    if (kStopSignals[i] == number) sigaction(number, handled[i] ? &earlierStop[i] : nullptr, nullptr);
  }
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  // A blocked signal would only stay pending, and raise would return without ending the process.
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
  // An earlier action that did not end the process: end as the signal would have.
  std::_Exit(128 + number);
}

void keepStandardStreamsTaken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as the lower ones are taken.
    const int taken = open("/dev/null", O_RDONLY);
    if (taken >= 0 && taken != fd) close(taken);
  }
}

}  // namespace shotscene_internal
