#pragma once
// Well-formed UTF-8, as JSON and XML readers insist on: text from outside
// (a file name) may hold any bytes.
#include <cstddef>
#include <string>

// The length of the well-formed sequence that starts at `at` (1 to 4), or 0
// when the byte there does not start one (a stray continuation byte, an
// overlong form, a surrogate, a code point past U+10FFFF, a cut sequence).
std::size_t utf8SequenceLength(const std::string& text, std::size_t at);

// U+FFFD, what a byte that starts no sequence becomes.
extern const char* const kReplacementCharacter;
