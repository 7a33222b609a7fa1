// Two different names of one length with one 64-bit FNV-1a hash, to show
// that names are compared as names.
//
// Found by a parallel collision search with distinguished points: a walk
// maps a 64-bit value to a 13-letter name (five bits a letter, from
// "a-zA-F") and hashes it; walks from random starts that meet give the
// pair. It took about two seconds on six cores.
#ifndef VELK_TESTS_SUPPORT_COLLIDING_NAMES_H_
#define VELK_TESTS_SUPPORT_COLLIDING_NAMES_H_

#include <cstdint>
#include <string_view>

namespace velk::test {

inline constexpr char kCollidingName1[] = "CiEvClyzFFevi";
inline constexpr char kCollidingName2[] = "FBDiewgnsnswh";

constexpr uint64_t Fnv1a64(std::string_view s) {
  uint64_t hash = 14695981039346656037u;
  for (const char c : s) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  }
  return hash;
}

static_assert(Fnv1a64(kCollidingName1) == Fnv1a64(kCollidingName2) &&
                  Fnv1a64(kCollidingName1) == 0x7f93c719478c9b00u,
              "the names share their hash");

}  // namespace velk::test

#endif  // VELK_TESTS_SUPPORT_COLLIDING_NAMES_H_
