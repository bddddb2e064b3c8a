#pragma once
// Text from outside (a file name, a title) as each kind of file may hold it.
#include <cstddef>
#include <string>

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

// Valid UTF-8 (as above) made safe inside XML elements and quoted
// attributes: the five markup characters as entities, and each control
// character XML 1.0 cannot hold at all (all of C0 but tab, line feed and
// carriage return) as U+FFFD. Line breaks and tabs are kept as character references, so that
// no reader folds them into spaces.
std::string escapeXml(const std::string& text);
