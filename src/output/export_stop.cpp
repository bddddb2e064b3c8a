#include "output/export_stop.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

ExportStopSignals::ExportStopSignals() {
  stopRequested = 0;
  struct sigaction action {};
  action.sa_handler = requestStop;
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
