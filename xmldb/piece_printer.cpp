// Printing a document in pieces.
#include "xmldb/piece_printer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace orv {

bool PiecePrinter::Visit(const tinyxml2::XMLText& text) {
  const char* value = text.Value();
  const size_t plain = std::strcspn(value, "&<>");
  // The scan stops at the first special character or the terminator: "a<b" gives 1 and goes to the
  // base class for escaping, as does CDATA for its wrapper.
  if (text.CData() || value[plain] != '\0') {
    return tinyxml2::XMLPrinter::Visit(text);
  }
  PushText("", false);
  Write(value, plain);
  return true;
}

void PiecePrinter::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second formatting pass needs its own copy.
  va_copy(again, args);
  char text[256];
  const int n = std::vsnprintf(text, sizeof(text), format, args);
  // n leaves out the terminator, so 255 characters still fit and 256 take the longer path.
  if (n > 0 && static_cast<size_t>(n) < sizeof(text)) {
    Write(text, static_cast<size_t>(n));
  } else if (n > 0) {
    std::string longer(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&longer[0], longer.size(), format, again);
    Write(longer.data(), static_cast<size_t>(n));
  }
  va_end(again);
  va_end(args);
}

}  // namespace orv
