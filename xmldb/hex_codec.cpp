// The hex text form of byte payloads.
#include "xmldb/hex_codec.h"

#include <string.h>  // strnlen (POSIX)

#include <array>
#include <cstring>

namespace orv {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Nibble of every character code, by the arithmetic of the file format.
constexpr std::array<uint8_t, 256> MakeNibbleTable() {
  std::array<uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    unsigned value = c <= 0x39u ? c - 0x30u : c - 0x37u;
    table[c] = static_cast<uint8_t>(value & 0x0Fu);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kNibble = MakeNibbleTable();

}  // namespace

void HexEncode(const uint8_t* data, size_t size, char* out) {
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kHexDigits[data[i] >> 4];
    out[2 * i + 1] = kHexDigits[data[i] & 0x0F];
  }
}

void HexDecode(const char* text, size_t size, uint8_t* out) {
  // strnlen finds a shorter text's end without reading past it; the loop
  // then needs no test per character.
  const size_t length = strnlen(text, 2 * size);
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  const size_t whole = length / 2;
  for (size_t i = 0; i < whole; ++i) {
    out[i] = static_cast<uint8_t>((kNibble[in[2 * i]] << 4) |
                                  kNibble[in[2 * i + 1]]);
  }
  size_t done = whole;
  if (length % 2 != 0) {
    out[done++] = static_cast<uint8_t>(kNibble[in[length - 1]] << 4);
  }
  if (done < size) std::memset(out + done, 0, size - done);
}

}  // namespace orv
