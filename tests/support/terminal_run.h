#pragma once
// Runs a program on a pseudo-terminal of its own, as a person at a terminal
// would: its standard input and standard error are the terminal, and so is
// its standard output unless it goes to a file. What the terminal received
// is kept byte for byte (the terminal turns each line end into "\r\n").
#include <sys/types.h>

#include <string>
#include <vector>

#include "support/program_run.h"

// Why this machine cannot give a program a pseudo-terminal (no /dev/pts, no
// script(1) for the tests that use it), or empty when it can. A test that
// needs one skips with this text.
std::string pseudoTerminalMissing();

class TerminalProgram {
 public:
  // argv[0] is a path. outputFile, when not empty, receives standard output
  // instead of the terminal.
  explicit TerminalProgram(const std::vector<std::string>& argv, const std::string& outputFile = "");
  ~TerminalProgram();
  TerminalProgram(const TerminalProgram&) = delete;
  TerminalProgram& operator=(const TerminalProgram&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number) const;
  // Text typed at the terminal ("\x03" is Ctrl-C).
  void type(const std::string& text) const;
  // Reads what the terminal shows until it holds `part` or the seconds have
  // passed; true when it does.
  bool waitFor(const std::string& part, double seconds);
  // Reads to the end and waits for the program; killed after the seconds.
  // output: everything the terminal received; errors says when the program
  // had to be killed.
  ProgramResult finish(double seconds);

 private:
  void readFor(double seconds, const std::string& until);

  pid_t pid_ = -1;
  int terminal_ = -1;  // the side the test reads
  std::string shown_;
  bool ended_ = false;  // every copy of the program's side is closed
  bool waited_ = false;
};
