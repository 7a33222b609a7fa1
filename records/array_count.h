// The element count of a record's array allocation.
#ifndef VELK_RECORDS_ARRAY_COUNT_H_
#define VELK_RECORDS_ARRAY_COUNT_H_

#include <cstddef>
#include <new>

namespace orv {

// A negative count fails as new[] is required to fail on one, with
// std::bad_array_new_length. Not every compiler emits that check itself, and
// a sanitizer runtime would abort on the huge size instead of throwing.
inline size_t ArrayCount(int count) {
  if (count < 0) throw std::bad_array_new_length();
  return static_cast<size_t>(count);
}

}  // namespace orv

#endif  // VELK_RECORDS_ARRAY_COUNT_H_
