#pragma once
// Results that appear whole or not at all: written under a temporary name
// beside the target, then renamed over it.
#include <string>

// The temporary name beside a result: same folder, hidden, marked with the process.
std::string temporaryNameBeside(const std::string& path);

// Writes the text under a temporary name and renames it to path. On failure
// leaves nothing behind (an existing file of that name is untouched) and
// returns what went wrong; an empty text on success.
std::string replaceFile(const std::string& path, const std::string& text);
