#pragma once
// A file's name as a URL relative to the folder it lies in.
#include <string>

// Letters, digits and "-._~" as they are, every other byte percent-encoded,
// so that no name can add a path, a query or a scheme.
std::string relativeFileUrl(const std::string& fileName);
