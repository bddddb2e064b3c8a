#include "support/program_run.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/test_support.h"

extern char** environ;

namespace fs = std::filesystem;

ProgramResult runProgram(const std::vector<std::string>& arguments, const std::string& workingDir,
                         const std::vector<std::string>& environment) {
  TempDir capture;
  const std::string outputFile = capture.file("stdout");
  const std::string errorFile = capture.file("stderr");

  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const std::string& added : environment) {
      replaced = replaced || text.substr(0, text.find('=') + 1) == added.substr(0, added.find('=') + 1);
    }
    if (!replaced) entries.push_back(text);
  }
  entries.insert(entries.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argumentCopies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : argumentCopies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  pid_t child = 0;
  // The program is looked up on the PATH the child will have.
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  for (const std::string& added : environment) {
    if (added.rfind("PATH=", 0) == 0) path = added.substr(5);
  }
  std::string program = arguments.at(0);
  if (program.find('/') == std::string::npos) {
    std::size_t from = 0;
    while (from <= path.size()) {
      const std::size_t colon = std::min(path.find(':', from), path.size());
      const fs::path candidate = fs::path(path.substr(from, colon - from)) / program;
      if (fs::exists(candidate)) {
        program = candidate.string();
        break;
      }
      from = colon + 1;
    }
  }
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + arguments.at(0));
  int status = 0;
  waitpid(child, &status, 0);
  ProgramResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = readFile(outputFile);
  result.errors = readFile(errorFile);
  return result;
}

std::string exportBinary() {
  return (fs::path(SHOTSCENE_BINARY).parent_path() / "shotscene-export").string();
}
