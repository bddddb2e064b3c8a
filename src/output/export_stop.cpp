/*
 * Turns SIGINT, SIGTERM and SIGHUP into a flag for as long as an ExportStopSignals object lives,
 * and puts the earlier handlers back when it goes.
 */
#include "output/export_stop.h"

#include <cstdlib>

namespace {

volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t stopSignal = 0;

void requestStop(int number) {
  stopRequested = 1;
  stopSignal = number;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

ExportStopSignals::ExportStopSignals() {
  stopRequested = 0;
  struct sigaction action {};
  action.sa_handler = requestStop;
  // Restarts system calls such as read after the handler has run, where they would otherwise fail
  // with EINTR.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int k = 0; k < 3; ++k) sigaction(kStopSignals[k], &action, &earlier_[k]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &earlier_[3]);
  sigaction(SIGXFSZ, &ignore, &earlier_[4]);
}

ExportStopSignals::~ExportStopSignals() {
  for (int k = 0; k < 3; ++k) sigaction(kStopSignals[k], &earlier_[k], nullptr);
  sigaction(SIGPIPE, &earlier_[3], nullptr);
  sigaction(SIGXFSZ, &earlier_[4], nullptr);
}

bool exportStopRequested() { return stopRequested != 0; }

void endByStopSignal() {
  const int number = stopSignal != 0 ? stopSignal : SIGTERM;
  std::signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  // A blocked signal would stay pending after raise, and the process would go on to the plain exit
  // below, with 130 for SIGINT (2).
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(number);
  std::_Exit(128 + number);
}
