#pragma once
// While an export writes, an interrupt, a termination or a hang-up only asks
// it to stop: a running ffmpeg is let end, then what was half made is taken
// away before the export exits. A broken pipe (to ffmpeg or on standard
// output) and a file grown past its size limit are failed writes, not the
// end of the export.
#include <csignal>

class ExportStopSignals {
 public:
  ExportStopSignals();
  ~ExportStopSignals();
  ExportStopSignals(const ExportStopSignals&) = delete;
  ExportStopSignals& operator=(const ExportStopSignals&) = delete;

 private:
  struct sigaction earlier_[5];
};

// True once one of the signals arrived while an ExportStopSignals lived.
bool exportStopRequested();

// Ends the process by the signal that asked it to stop, as if it had not been
// caught, so that a shell sees 130 for an interrupt and 143 for a termination.
[[noreturn]] void endByStopSignal();
