/*
 * Writes a single file through a result set of its own, staging the text first and placing it only
 * if that succeeded.
 */
#include "output/replace_file.h"

#include <filesystem>

#include "output/result_set.h"

std::string temporaryNameBeside(const std::string& path) {
  return (std::filesystem::path(path).parent_path() / temporaryResultName()).string();
}

std::string replaceFile(const std::string& path, const std::string& text) {
  ResultSet set;
  if (stageResult(set, path, text) && placeResults(set)) return "";
  return "cannot write " + path + ": " + set.problem->reason;
}
