/*
 * Prints a failure as one line on standard error, passing both parts through shownOnTerminal
 * first.
 */
#include "app/failure_line.h"

#include <iostream>

#include "app/terminal_text.h"

namespace shotscene_internal {

void printFailureLine(const std::string& subject, const std::string& reason) {
  std::cerr << shownOnTerminal(subject) << ": " << shownOnTerminal(reason) << std::endl;
}

}  // namespace shotscene_internal
