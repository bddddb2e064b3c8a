#pragma once
// Runs a program from an argument vector, never through a shell, and keeps
// what it wrote to standard output and standard error apart.
#include <string>
#include <vector>

struct ProgramResult {
  int exitCode = 0;    // as the shell sees it (255 for -1)
  std::string output;  // standard output
  std::string errors;  // standard error
};

// arguments[0] is the program, found on PATH when it has no '/'. The working
// folder is changed when one is named; environment entries "NAME=value" are
// added to (or replace those of) the test's own environment.
ProgramResult runProgram(const std::vector<std::string>& arguments,
                         const std::string& workingDir = "",
                         const std::vector<std::string>& environment = {});

// The shotscene-export binary built beside shotscene.
std::string exportBinary();
