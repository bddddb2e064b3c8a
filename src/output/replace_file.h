#pragma once
// One result that appears whole or not at all: written under a temporary
// name beside the target, then renamed over it.
#include <string>

// A temporary name beside a result: same folder, hidden, unique to the
// process and the call, and short whatever the result's name.
std::string temporaryNameBeside(const std::string& path);

// Writes the text under a temporary name and renames it to path; a symbolic
// link at path is replaced, never written through. On failure leaves nothing
// behind (an existing file of that name is untouched) and returns what went
// wrong; an empty text on success.
std::string replaceFile(const std::string& path, const std::string& text);
