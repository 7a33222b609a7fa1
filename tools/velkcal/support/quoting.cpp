// Quoting strings from files for the text outputs.
#include "tools/velkcal/support/quoting.h"

namespace velkcal {

namespace {

// Turns control bytes into visible escapes, or finds the first one. Escaped and FirstControlByte
// share this test, so they agree on what a control byte is.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string Escaped(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        // Doubled so that a backslash and an "n" in the input stay distinct from an escaped
        // newline.
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (IsControl(c)) {
          // Two digits, high half first: byte 0x1B gives 1 and 11, written as \x1B.
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string Quoted(const std::string& text) {
  return "\"" + Escaped(text) + "\"";
}

size_t FirstControlByte(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsControl(static_cast<unsigned char>(text[i]))) return i;
  }
  return std::string::npos;
}

}  // namespace velkcal
