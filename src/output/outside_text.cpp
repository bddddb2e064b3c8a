/*
 * Checks and repairs text byte by byte. utf8SequenceLength judges the sequence at one position,
 * and validUtf8 steps through the text with it, copying good sequences and replacing the rest.
 * oneLine is separate and only blanks control characters.
 */
#include "output/outside_text.h"

namespace shotscene_internal {

namespace {

const char* const kReplacement = "\xef\xbf\xbd";  // U+FFFD

}  // namespace

std::size_t utf8SequenceLength(const std::string& text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  else if (lead >= 0xe0 && lead <= 0xef) length = 3;
  else if (lead >= 0xf0 && lead <= 0xf4) length = 4;
  else return 0;
  // A sequence cut off by the end of the text is refused before its later bytes are read.
  if (at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xc0) != 0x80) return 0;
  }
  const unsigned char second = static_cast<unsigned char>(text[at + 1]);
  // These leads allow a narrower second byte: after 0xe0 and 0xf0 it rules out overlong forms,
  // after 0xed surrogates, after 0xf4 values above U+10FFFF.
  if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) ||
      (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second > 0x8f)) {
    return 0;
  }
  return length;
}

namespace {

// U+FFFE and U+FFFF: well-formed, but no character; readers drop or replace them.
bool nonCharacter(const std::string& text, std::size_t at, std::size_t length) {
  // The mask drops the lowest bit, so the last bytes 0xbe and 0xbf both match.
  return length == 3 && text.compare(at, 2, "\xef\xbf") == 0 &&
         (static_cast<unsigned char>(text[at + 2]) & 0xfe) == 0xbe;
}

}  // namespace

std::string validUtf8(const std::string& text) {
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8SequenceLength(text, at);
    if (length == 0 || nonCharacter(text, at, length)) {
      valid += kReplacement;
      // A bad byte is replaced alone, a noncharacter as a whole: its three bytes give one U+FFFD.
      at += length == 0 ? 1 : length;
    } else {
      valid.append(text, at, length);
      at += length;
    }
  }
  return valid;
}

std::string oneLine(const std::string& text) {
  std::string line;
  // One byte for one, so the length stays; bytes from 0x80 up pass unchanged, which keeps UTF-8
  // sequences whole.
  for (unsigned char c : text) line += c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c);
  return line;
}

}  // namespace shotscene_internal
