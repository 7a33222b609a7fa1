// Escaping for XML and HTML.
#include "tools/velkcal/support/markup.h"

#include <cstdio>

namespace velkcal {

// Prepares text for markup in two independent passes. XmlEscape replaces the five special
// characters and asks Utf8Length how many bytes to copy for anything else, where 0 means a byte to
// be replaced. ShownBidiControls writes literal "<" and ">", so where both are needed it has to
// run before XmlEscape.
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80         ? 1
             : (c >> 5) == 6  ? 2
             : (c >> 4) == 14 ? 3
             : (c >> 3) == 30 ? 4
                              : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  // Overlong two-byte forms and code points above U+10FFFF are not UTF-8.
  if (n == 2 && c < 0xC2) return 0;
  if (n == 4 && c > 0xF4) return 0;
  return n;
}

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default: {
        const size_t n = Utf8Length(text, i);
        const unsigned char u = static_cast<unsigned char>(c);
        if (n == 0) {
          out += "\xEF\xBF\xBD";
        } else if (n == 1 && u < 0x20 && c != '\n' && c != '\t') {
          out += ' ';  // control characters are not allowed in XML
        } else {
          out.append(text, i, n);
        }
        // A bad byte is skipped alone and the scan resumes at the next one, so a text ending in a
        // cut-off E2 80 yields two U+FFFD.
        i += n == 0 ? 1 : n;
        continue;
      }
    }
    ++i;
  }
  return out;
}

std::string ShownBidiControls(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // All of them are three bytes: E2 80 8E/8F/AA-AE, E2 81 A6-A9.
    if (static_cast<unsigned char>(text[i]) == 0xE2 && i + 2 < text.size()) {
      const unsigned b = static_cast<unsigned char>(text[i + 1]);
      const unsigned c = static_cast<unsigned char>(text[i + 2]);
      const bool control =
          (b == 0x80 && (c == 0x8E || c == 0x8F || (c >= 0xAA && c <= 0xAE))) ||
          (b == 0x81 && c >= 0xA6 && c <= 0xA9);
      if (control) {
        char name[12];
        // The lead byte E2 contributes 0x2000. E2 81 A6 adds 0x40 and 0x26, giving "<U+2066>": 8
        // characters and the terminator, which fit in name.
        std::snprintf(name, sizeof(name), "<U+%04X>",
                      0x2000 + ((b & 0x3F) << 6) + (c & 0x3F));
        out += name;
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace velkcal
