#pragma once
// How the companion programs answer their command line, all in one way: the
// usage first ("Usage: PROGRAM ..."), on standard output with the help for
// --help, on standard error with one line saying what is wrong otherwise.
#include <string>
#include <vector>

namespace shotscene_internal {

// "Usage: shotscene-report [--stats] [--] VIDEO\n       shotscene-report --help | --version\n".
std::string usageText(const std::string& program, const std::vector<std::string>& forms);

// The usage and the help after it, on standard output.
void printHelp(const std::string& usage, const std::string& help);

// The usage and "PROGRAM: reason" on standard error; the exit code for a wrong command line.
int refuseCommandLine(const std::string& program, const std::string& usage, const std::string& reason);

}  // namespace shotscene_internal
