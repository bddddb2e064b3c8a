#include "output/result_folders.h"

#include <filesystem>
#include <system_error>

std::string numberToText(int number) { return std::to_string(number); }

bool makeResultFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}
