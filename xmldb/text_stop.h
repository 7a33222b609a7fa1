// The search of a payload text for the bytes that end it or change how it
// reads.
#ifndef VELK_XMLDB_TEXT_STOP_H_
#define VELK_XMLDB_TEXT_STOP_H_

namespace orv {

// The first byte of [p, end) that is '<', '&', CR or NUL, or `end`: where
// a payload text stops being plain (see PlainText). One pass over the
// bytes where the processor has wide vector compares, else one search per
// byte value.
const char* FindTextStop(const char* p, const char* end);

}  // namespace orv

#endif  // VELK_XMLDB_TEXT_STOP_H_
