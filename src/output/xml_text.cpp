#include "output/xml_text.h"

#include "output/utf8_text.h"

namespace {

// U+FFFE and U+FFFF are no characters at all to an XML reader.
bool xmlNonCharacter(const std::string& text, std::size_t at, std::size_t length) {
  return length == 3 && static_cast<unsigned char>(text[at]) == 0xef &&
         static_cast<unsigned char>(text[at + 1]) == 0xbf &&
         (static_cast<unsigned char>(text[at + 2]) & 0xfe) == 0xbe;
}

}  // namespace

std::string xmlEscaped(const std::string& text) {
  std::string escaped;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8SequenceLength(text, at);
    if (length == 0 || xmlNonCharacter(text, at, length)) {
      escaped += kReplacementCharacter;
      at += length == 0 ? 1 : length;
      continue;
    }
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      case '\t': escaped += "&#9;"; break;
      case '\n': escaped += "&#10;"; break;
      case '\r': escaped += "&#13;"; break;
      default:
        if (c < 0x20) {
          escaped += kReplacementCharacter;
        } else {
          escaped.append(text, at, length);
        }
    }
    at += length;
  }
  return escaped;
}

bool xmlCarriesExactly(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8SequenceLength(text, at);
    if (length == 0 || xmlNonCharacter(text, at, length)) return false;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    at += length;
  }
  return true;
}

XmlDocument::XmlDocument(const std::string& doctypeRoot) {
  text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (!doctypeRoot.empty()) text += "<!DOCTYPE " + doctypeRoot + ">\n";
}

void XmlDocument::tag(const std::string& name, const XmlAttributes& attributes) {
  text += std::string(2 * open.size(), ' ') + "<" + name;
  for (const auto& [key, value] : attributes) text += " " + key + "=\"" + xmlEscaped(value) + "\"";
}

void XmlDocument::start(const std::string& name, const XmlAttributes& attributes) {
  tag(name, attributes);
  text += ">\n";
  open.push_back(name);
}

void XmlDocument::end() {
  const std::string name = open.back();
  open.pop_back();
  text += std::string(2 * open.size(), ' ') + "</" + name + ">\n";
}

void XmlDocument::empty(const std::string& name, const XmlAttributes& attributes) {
  tag(name, attributes);
  text += "/>\n";
}

void XmlDocument::leaf(const std::string& name, const std::string& content,
                       const XmlAttributes& attributes) {
  tag(name, attributes);
  text += ">" + xmlEscaped(content) + "</" + name + ">\n";
}

std::string XmlDocument::finish() {
  while (!open.empty()) end();
  return text;
}
