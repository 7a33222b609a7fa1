// The search of a payload text for the bytes that end it or change how it
// reads.
#ifndef VELK_XMLDB_TEXT_STOP_H_
#define VELK_XMLDB_TEXT_STOP_H_

#include <cstddef>

namespace orv {

// How far past the stop it finds a search may read: the walk searches a
// payload text again after each line end in it, so that a search that read
// on to the text's end each time would make a text of many short lines
// cost its length once per line.
constexpr size_t kTextStopReach = 4096;

// The first byte of [p, end) that is '<', '&', CR or NUL, or `end`: where
// a payload text stops being plain (see PlainText). One pass over the
// bytes where the processor has wide vector compares, else one search per
// byte value. Reads nothing kTextStopReach bytes or more past the stop.
const char* FindTextStop(const char* p, const char* end);

// FindTextStop by the searches alone, as machines without wide vector
// compares have it (so that the tests reach it on any machine).
const char* FindTextStopBySearches(const char* p, const char* end);

}  // namespace orv

#endif  // VELK_XMLDB_TEXT_STOP_H_
