// The hex text form of byte payloads.
#include "xmldb/hex_codec.h"

#include <string.h>  // strnlen (POSIX)

#include <cstring>

namespace orv {

namespace {

// Both directions work in blocks of this many bytes through a local array:
// with no aliasing between text and bytes to prove, and a fixed trip
// count, GCC and Clang turn the inner loops into vector code at -O2 and -O3
// from this plain C++ (a payload of 118 KB decodes at several GB/s). The
// tail of a payload goes byte by byte.
constexpr size_t kBlockBytes = 32;

// The nibble of character code c by the file format's arithmetic: the low
// four bits of c - '0' when c is at most '9', of c - 0x37 otherwise. As '0'
// is 0x30 and -0x37 is 9 modulo 16, that is (c + 9 when c > '9') & 0xF.
inline uint8_t Nibble(uint8_t c) {
  return static_cast<uint8_t>(((c & 0x0F) + (c > 0x39 ? 9 : 0)) & 0x0F);
}

inline uint8_t Byte(uint8_t high, uint8_t low) {
  return static_cast<uint8_t>((Nibble(high) << 4) | Nibble(low));
}

// The upper-case digit of a nibble: '0' to '9', then 'A' (0x41) onwards.
inline char Digit(uint8_t nibble) {
  return static_cast<char>(nibble + 0x30 + (nibble > 9 ? 7 : 0));
}

// Decodes `count` whole bytes from 2 x `count` characters.
void DecodeBytes(const uint8_t* in, size_t count, uint8_t* out) {
  size_t i = 0;
  for (; i + kBlockBytes <= count; i += kBlockBytes) {
    const uint8_t* text = in + 2 * i;
    uint8_t block[kBlockBytes];
    for (size_t k = 0; k < kBlockBytes; ++k) {
      block[k] = Byte(text[2 * k], text[2 * k + 1]);
    }
    std::memcpy(out + i, block, kBlockBytes);
  }
  for (; i < count; ++i) out[i] = Byte(in[2 * i], in[2 * i + 1]);
}

}  // namespace

void HexEncode(const uint8_t* data, size_t size, char* out) {
  size_t i = 0;
  for (; i + kBlockBytes <= size; i += kBlockBytes) {
    uint8_t bytes[kBlockBytes];
    std::memcpy(bytes, data + i, kBlockBytes);
    char text[2 * kBlockBytes];
    for (size_t k = 0; k < kBlockBytes; ++k) {
      text[2 * k] = Digit(bytes[k] >> 4);
      text[2 * k + 1] = Digit(bytes[k] & 0x0F);
    }
    std::memcpy(out + 2 * i, text, sizeof text);
  }
  for (; i < size; ++i) {
    out[2 * i] = Digit(data[i] >> 4);
    out[2 * i + 1] = Digit(data[i] & 0x0F);
  }
}

void HexDecodeWhole(const char* text, size_t size, uint8_t* out) {
  DecodeBytes(reinterpret_cast<const uint8_t*>(text), size, out);
}

void HexDecode(const char* text, size_t size, uint8_t* out) {
  // strnlen finds a shorter text's end without reading past it; the loop
  // then needs no test per character.
  const size_t length = strnlen(text, 2 * size);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(text);
  const size_t whole = length / 2;
  DecodeBytes(in, whole, out);
  size_t done = whole;
  if (length % 2 != 0) {
    out[done++] = static_cast<uint8_t>(Nibble(in[length - 1]) << 4);
  }
  if (done < size) std::memset(out + done, 0, size - done);
}

}  // namespace orv
