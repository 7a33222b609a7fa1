// The search for the end of a plain payload text.
#include "xmldb/text_stop.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELK_TEXT_STOP_AVX512 1
#endif

namespace orv {

namespace {

#if defined(VELK_TEXT_STOP_AVX512)
// 64 bytes at a time, the four compares of each block merged into one
// mask: one pass instead of four.
__attribute__((target("avx512f,avx512bw"))) const char* FindByVectors(
    const char* p, const char* end) {
  const __m512i lt = _mm512_set1_epi8('<');
  const __m512i amp = _mm512_set1_epi8('&');
  const __m512i cr = _mm512_set1_epi8('\r');
  const __m512i digit0 = _mm512_set1_epi8('0');
  for (; end - p >= 64; p += 64) {
    const __m512i v = _mm512_loadu_si512(p);
    // The four all lie below '0' but '<': a block of a payload's digits
    // passes two compares, and only one with other bytes takes all four.
    if ((_mm512_cmplt_epu8_mask(v, digit0) | _mm512_cmpeq_epi8_mask(v, lt)) ==
        0)
      continue;
    const __mmask64 stops =
        _mm512_cmpeq_epi8_mask(v, lt) | _mm512_cmpeq_epi8_mask(v, amp) |
        _mm512_cmpeq_epi8_mask(v, cr) | _mm512_testn_epi8_mask(v, v);
    if (stops != 0) return p + __builtin_ctzll(stops);
  }
  if (p == end) return end;
  // The last bytes as one block whose lanes past the end are neither read
  // nor stops.
  const __mmask64 live = (1ull << (end - p)) - 1;
  const __m512i v = _mm512_maskz_loadu_epi8(live, p);
  const __mmask64 stops =
      (_mm512_cmpeq_epi8_mask(v, lt) | _mm512_cmpeq_epi8_mask(v, amp) |
       _mm512_cmpeq_epi8_mask(v, cr) | _mm512_testn_epi8_mask(v, v)) &
      live;
  return stops != 0 ? p + __builtin_ctzll(stops) : end;
}

using Finder = const char* (*)(const char*, const char*);

Finder ChooseFinder() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512bw") ? FindByVectors
                                            : FindTextStopBySearches;
}
#endif

}  // namespace

// Four searches over a window, each bounded by the one before: each runs
// at the speed of the C library's memchr, which is the fastest a single
// byte is found. The window grows from one block to kTextStopReach: a
// search reads no further past the stop than its window, wherever the
// next byte of another kind lies, and a long text costs four calls a
// window.
const char* FindTextStopBySearches(const char* p, const char* end) {
  size_t window = 64;
  while (p < end) {
    const char* limit =
        static_cast<size_t>(end - p) > window ? p + window : end;
    const char* stop = limit;
    for (const char c : {'<', '&', '\r', '\0'}) {
      const void* found = std::memchr(p, c, static_cast<size_t>(stop - p));
      if (found != nullptr) stop = static_cast<const char*>(found);
    }
    if (stop != limit) return stop;
    p = limit;
    if (window < kTextStopReach) window *= 2;
  }
  return end;
}

const char* FindTextStop(const char* p, const char* end) {
#if defined(VELK_TEXT_STOP_AVX512)
  static const Finder finder = ChooseFinder();
  return finder(p, end);
#else
  return FindTextStopBySearches(p, end);
#endif
}

}  // namespace orv
