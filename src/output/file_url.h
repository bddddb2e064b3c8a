#pragma once
// A file's name as a URL: relative to the folder it lies in, or absolute.
#include <string>

namespace shotscene_internal {

// Letters, digits and "-._~" as they are, every other byte percent-encoded,
// so that no name can add a path, a query or a scheme.
std::string relativeFileUrl(const std::string& fileName);

// A relative path ("../clips/a b.mp4") as a relative URL: each name encoded as
// above, the folders between them kept, ".." climbing as in the path.
std::string relativePathUrl(const std::string& relativePath);

// "file://" and the file's absolute path (from the working folder, dot
// segments taken out, links not followed), each byte of it percent-encoded
// as above but for the "/" between folders: "/tmp/a b.mov" ->
// "file:///tmp/a%20b.mov".
std::string absoluteFileUrl(const std::string& path);

}  // namespace shotscene_internal
