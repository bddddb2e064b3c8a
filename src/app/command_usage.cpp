/*
 * Composes a program's usage text and prints it, on standard output with the help or on standard
 * error before the failure line.
 */
#include "app/command_usage.h"

#include <iostream>

#include "app/failure_line.h"

namespace shotscene_internal {

std::string usageText(const std::string& program, const std::vector<std::string>& forms) {
  std::string text;
  // The seven spaces match the width of "Usage: ", so later forms align.
  for (const std::string& form : forms) text += (text.empty() ? "Usage: " : "       ") + program + " " + form + "\n";
  return text;
}

void printHelp(const std::string& usage, const std::string& help) { std::cout << usage << "\n" << help << std::flush; }

int refuseCommandLine(const std::string& program, const std::string& usage, const std::string& reason) {
  std::cerr << usage;
  printFailureLine(program, reason);
  return -1;
}

}  // namespace shotscene_internal
