#pragma once
// Inputs that many cases share (videos, the results of a reference run),
// made once per build tree and then only read: by every suite of a test
// program (each runs in a process of its own) and by every later run of the
// same build. What no run has used for two days is removed.
#include <functional>
#include <string>

// The folder that holds what `make` puts into the folder it is given. The
// key must name everything the contents depend on beyond this test program
// (a maker's parameters, programFingerprint of a program it runs); the test
// program's own fingerprint is added, so a rebuilt test makes its inputs
// anew. The first case that asks makes it while any other waits; a case
// copies what it means to change.
std::string madeOnce(const std::string& key, const std::function<void(const std::string& folder)>& make);

// Changes whenever the file at the path is rebuilt: its size, time and inode.
std::string programFingerprint(const std::string& path);

// The file that ffmpeg writes from the arguments (options and inputs, the
// output left out) under the name, made once as above: the key is the
// arguments and ffmpeg's own build. A case that runs shotscene on it copies
// it first, as the results are written beside the video.
std::string ffmpegMadeOnce(const std::string& arguments, const std::string& name);
