// A string from a file (a mode's name, an attribute's value) as the text
// outputs show it in double quotes: one line, and inside its quotes,
// whatever bytes the file holds.
#ifndef VELK_TOOLS_VELKCAL_SUPPORT_QUOTING_H_
#define VELK_TOOLS_VELKCAL_SUPPORT_QUOTING_H_

#include <cstddef>
#include <string>

namespace velkcal {

// The text with '"' as \", '\' as \\, a newline, carriage return and tab
// as \n, \r and \t, and any other control byte (C0 and DEL) as \xHH. Other
// bytes (UTF-8 included) stay as they are.
std::string Escaped(const std::string& text);

// Escaped(text) in double quotes.
std::string Quoted(const std::string& text);

// The byte offset of the first control byte (C0 or DEL) of `text`, or
// std::string::npos when there is none.
size_t FirstControlByte(const std::string& text);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_SUPPORT_QUOTING_H_
