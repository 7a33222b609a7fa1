// Text made safe for the XML and HTML the tool writes (SVG charts, the
// report), as element content and as attribute values.
#ifndef VELK_TOOLS_VELKCAL_SUPPORT_MARKUP_H_
#define VELK_TOOLS_VELKCAL_SUPPORT_MARKUP_H_

#include <cstddef>
#include <string>

namespace velkcal {

// The length of the well-formed UTF-8 sequence at byte `i` of `s`, or 0
// when none starts there.
size_t Utf8Length(const std::string& s, size_t i);

// "&", "<", ">", '"' and "'" as references; bytes that are not UTF-8 (a
// name in a calibration file may hold any) as U+FFFD, so that a strict
// reader still takes the document.
std::string XmlEscape(const std::string& text);

// The text with each bidirectional control character (U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069) shown as "<U+202E>", for places that
// cannot isolate a name (an SVG heading, a page title): a control there
// would reorder the text after it.
std::string ShownBidiControls(const std::string& text);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_SUPPORT_MARKUP_H_
