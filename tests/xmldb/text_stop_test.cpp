// The search for where a payload text stops being plain.
#include "xmldb/text_stop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Built twice: over the library's choice for this processor, and over the
// searches alone (VELK_TEXT_STOP_SEARCHES_ONLY), each suite named for it.
#if defined(VELK_TEXT_STOP_SEARCHES_ONLY)
#define TEXT_STOP_SUITE TextStopSearchesTest
#else
#define TEXT_STOP_SUITE TextStopTest
#endif

namespace velk::test {
namespace {

// The first of '<', '&', CR and NUL, byte by byte.
const char* Expected(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (*p == '<' || *p == '&' || *p == '\r' || *p == '\0') return p;
  }
  return end;
}

// Digits with one byte put at every offset of texts of every length up to
// a few blocks: the four that stop a text and bytes near them that do not
// (white space, '/', a quote, '=', '>', ';', bytes above 0x7F). The text
// sits in a buffer of exactly its length, so that a read past its end is
// caught by the address sanitizer.
TEST(TEXT_STOP_SUITE, FindsTheFirstStopAtEveryOffset) {
  for (const char put : {'<', '&', '\r', '\0', ' ', '\n', '\t', '/', '"', '=',
                         '>', ';', '0', '9', 'A', static_cast<char>(0x80),
                         static_cast<char>(0xBC), static_cast<char>(0xFF)}) {
    for (size_t length = 0; length <= 200; ++length) {
      std::unique_ptr<char[]> text(new char[length > 0 ? length : 1]);
      for (size_t at = 0; at <= length; ++at) {
        for (size_t i = 0; i < length; ++i)
          text[i] = "0123456789ABCDEF"[i % 16];
        if (at < length) text[at] = put;
        const char* begin = text.get();
        EXPECT_EQ(orv::FindTextStop(begin, begin + length) - begin,
                  Expected(begin, begin + length) - begin)
            << "byte " << static_cast<int>(put) << " at " << at << " of "
            << length;
      }
    }
  }
}

// Two stops in one block: the first is found, whichever of the four it is.
TEST(TEXT_STOP_SUITE, FindsTheEarlierOfTwoStops) {
  const std::string stops("<&\r", 4);
  for (const char first : stops) {
    for (const char second : stops) {
      std::string text(130, '7');
      text[70] = first;
      text[66] = second;
      EXPECT_EQ(orv::FindTextStop(text.data(), text.data() + text.size()) -
                    text.data(),
                66);
    }
  }
}

}  // namespace
}  // namespace velk::test
