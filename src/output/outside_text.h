#pragma once
// Text from outside (a file name, a title) as each kind of file may hold it.
#include <cstddef>
#include <string>

namespace shotscene_internal {

// The length of the well-formed UTF-8 sequence that starts at the byte, or 0
// when the byte starts none (a stray continuation, an overlong form, a
// surrogate, past U+10FFFF or cut short by the end).
std::size_t utf8SequenceLength(const std::string& text, std::size_t at);

// The text with every byte that starts no well-formed sequence replaced by
// U+FFFD, and the two noncharacters U+FFFE and U+FFFF too, which no reader shows.
std::string validUtf8(const std::string& text);

// A list read line by line: every control character (C0 and DEL) becomes a
// space, so that a name can neither break nor bend a line.
std::string oneLine(const std::string& text);

}  // namespace shotscene_internal
