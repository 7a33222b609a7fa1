// The hex text form of byte payloads.
#include "xmldb/hex_codec.h"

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
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  for (; i < size; ++i) {
    const unsigned char high = in[2 * i];
    if (high == '\0') break;
    const unsigned char low = in[2 * i + 1];
    if (low == '\0') {
      out[i++] = static_cast<uint8_t>(kNibble[high] << 4);
      break;
    }
    out[i] = static_cast<uint8_t>((kNibble[high] << 4) | kNibble[low]);
  }
  if (i < size) std::memset(out + i, 0, size - i);
}

}  // namespace orv
