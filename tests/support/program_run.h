#pragma once
// Runs a program from an argument vector (no shell between), its standard
// output and standard error kept apart, standard input empty.
#include <sys/types.h>

#include <string>
#include <vector>

struct ProgramResult {
  int exitCode = -1;  // as a shell would show it (255 for -1, 128 + n after signal n)
  std::string output;
  std::string errors;
  long peakKilobytes = 0;  // the program's largest resident set, as the system counted it
};

// argv[0] is the program, found on the child's PATH when it has no '/'. The
// working folder is changed when one is named; environment entries
// "NAME=value" are added to (or replace those of) the test's own environment.
// A started program's output goes to files in `folder`; for runs a test
// interrupts or waits on in the middle.
class StartedProgram {
 public:
  StartedProgram(const std::vector<std::string>& argv, const std::string& folder,
                 const std::string& workingDir = "", const std::vector<std::string>& environment = {});
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  pid_t pid() const { return pid_; }
  void signal(int number) const;
  ProgramResult wait();

 private:
  pid_t pid_ = -1;
  std::string outputFile_;
  std::string errorFile_;
  bool waited_ = false;
};

ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& workingDir = "",
                         const std::vector<std::string>& environment = {});

// The same with every file the program writes limited to a size, as on a
// full disk: writes past it fail with "File too large" (the signal such a
// write would send is ignored).
ProgramResult runProgramWithFileSizeLimit(long bytes, const std::vector<std::string>& argv);

// The shotscene-export binary built beside shotscene.
std::string exportBinary();

// shotscene-export with the arguments, ended (exit 124) if it runs past a
// minute: a hung export fails its test instead of the suite.
ProgramResult runExport(const std::vector<std::string>& arguments, const std::string& workingDir = "",
                        const std::vector<std::string>& environment = {});

// One value of every frame ffprobe's decode gives of the first video stream
// ("best_effort_timestamp", "best_effort_timestamp_time"), in frame order.
std::vector<std::string> probedFrameValues(const std::string& video, const std::string& entry);
