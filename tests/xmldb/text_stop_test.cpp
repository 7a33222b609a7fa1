// The search for where a payload text stops being plain.
#include "xmldb/text_stop.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace velk::test {
namespace {

// The search of this machine, and the one machines without wide vector
// compares use.
using Search = const char* (*)(const char*, const char*);
struct Searcher {
  const char* name;
  Search search;
};
constexpr Searcher kSearchers[] = {
    {"FindTextStop", orv::FindTextStop},
    {"FindTextStopBySearches", orv::FindTextStopBySearches}};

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
TEST(TextStopTest, FindsTheFirstStopAtEveryOffset) {
  for (const Searcher& s : kSearchers) {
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
          EXPECT_EQ(s.search(begin, begin + length) - begin,
                    Expected(begin, begin + length) - begin)
              << s.name << ": byte " << static_cast<int>(put) << " at " << at
              << " of " << length;
        }
      }
    }
  }
}

// Two stops in one block: the first is found, whichever of the four it is.
TEST(TextStopTest, FindsTheEarlierOfTwoStops) {
  const std::string stops("<&\r", 4);
  for (const Searcher& s : kSearchers) {
    for (const char first : stops) {
      for (const char second : stops) {
        std::string text(130, '7');
        text[70] = first;
        text[66] = second;
        EXPECT_EQ(
            s.search(text.data(), text.data() + text.size()) - text.data(), 66)
            << s.name;
      }
    }
  }
}

// Each search reads nothing kTextStopReach bytes or more past the stop it
// finds, however long the text goes on: a payload of many short lines is
// searched again after each line end, and a search that read on to the
// payload's end each time would cost its length once per line. The stop
// lies kTextStopReach bytes before a page that cannot be read, and the
// search is told that the text goes on past that page; the searches run in
// a child process, so that a read of the page fails this test alone.
TEST(TextStopTest, ReadsNoFurtherThanItsReachPastTheStop) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  constexpr size_t kLongest = 5000;  // of the texts before the stop
  const size_t readable =
      (orv::kTextStopReach + kLongest + page - 1) / page * page;
  void* mapped = mmap(nullptr, readable + page, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* base = static_cast<char*>(mapped);
  ASSERT_EQ(mprotect(base + readable, page, PROT_NONE), 0);
  char* const stop_at = base + readable - orv::kTextStopReach;
  const char* const end = base + readable + page;
  EXPECT_EXIT(
      {
        for (const Searcher& s : kSearchers) {
          for (const char stop : std::string("<&\r", 4)) {
            for (const size_t before : {0, 1, 7, 63, 64, 65, 200, 4096, 5000}) {
              std::memset(base, '7', readable);
              *stop_at = stop;
              if (s.search(stop_at - before, end) != stop_at) std::abort();
            }
          }
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  munmap(mapped, readable + page);
}

}  // namespace
}  // namespace velk::test
