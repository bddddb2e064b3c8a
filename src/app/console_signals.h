#pragma once
// How a program's run meets the signals that end it. While a ConsoleSignals
// lives, an interrupt, a termination or a hang-up asks the run to stop (it
// takes its temporaries and the folders it made away) and the program then
// ends by that signal, as it would have at once; a second one ends it at
// once. A signal its starter ignored (nohup) stays ignored. A broken pipe
// and a file grown past its size limit are write errors that the run
// reports, not signals that end the process without a word.
#include <atomic>

namespace shotscene_internal {

class ConsoleSignals {
 public:
  ConsoleSignals();
  ~ConsoleSignals();
  ConsoleSignals(const ConsoleSignals&) = delete;
  ConsoleSignals& operator=(const ConsoleSignals&) = delete;

  // Set by a stopping signal, or by the program itself (standard output lost).
  std::atomic<bool>& stop();
  // The stopping signal that came, or 0.
  int received() const;
  // Puts the signal's earlier action back and lets it end the process.
  [[noreturn]] void endByTheSignal() const;
};

// Standard input, output and error, when the program was started without
// them, are held by /dev/null opened for reading only: no file the run opens
// takes their place, and a write to them fails as it should.
void keepStandardStreamsTaken();

}  // namespace shotscene_internal
