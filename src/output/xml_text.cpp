/*
 * Escapes text for XML and builds an indented document by appending to one string. Names of
 * started elements wait on a stack, whose depth sets the indent and whose top names the next
 * closing tag. Attribute values and leaf content pass through the escaping; element and attribute
 * names go in as given.
 */
#include "output/xml_text.h"

#include "output/outside_text.h"

namespace shotscene_internal {

namespace {

const char* const kReplacement = "\xef\xbf\xbd";  // U+FFFD

}  // namespace

std::string xmlEscaped(const std::string& text) {
  // Repairing the bytes first lets the loop work byte by byte: those of multi-byte characters are
  // all 0x80 or above and pass through the default case untouched.
  const std::string valid = validUtf8(text);
  std::string escaped;
  escaped.reserve(valid.size());
  for (char byte : valid) {
    const unsigned char c = static_cast<unsigned char>(byte);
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
          escaped += kReplacement;
        } else {
          escaped += static_cast<char>(c);
        }
    }
  }
  return escaped;
}

bool xmlCarriesExactly(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  }
  // Any byte the repair had to replace makes the two strings differ.
  return validUtf8(text) == text;
}

XmlDocument::XmlDocument(const std::string& doctypeRoot) {
  text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (!doctypeRoot.empty()) text += "<!DOCTYPE " + doctypeRoot + ">\n";
}

void XmlDocument::tag(const std::string& name, const XmlAttributes& attributes) {
  // Leaves the tag unclosed, so that each caller can add its own ending.
  text += std::string(2 * open.size(), ' ') + "<" + name;
  for (const auto& [key, value] : attributes) text += " " + key + "=\"" + xmlEscaped(value) + "\"";
}

void XmlDocument::start(const std::string& name, const XmlAttributes& attributes) {
  tag(name, attributes);
  text += ">\n";
  open.push_back(name);
}

void XmlDocument::end() {
  // Needs an open element. The name is copied because pop_back destroys the original, and popping
  // first gives the closing tag its start tag's indent.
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

}  // namespace shotscene_internal
