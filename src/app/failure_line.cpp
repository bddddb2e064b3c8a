/*
 * Joins subject and reason into one flushed line on standard error.
 */
#include "app/failure_line.h"

#include <iostream>

void printFailureLine(const std::string& subject, const std::string& reason) {
  std::cerr << subject << ": " << reason << std::endl;
}
