// Checksums and hex text.
#include "tools/velkcal/support/bytes.h"

#include <cstdio>

namespace velkcal {

namespace {

// Computes the CRC-32 with a table of 256 remainders, one per byte value, built on the first call,
// and converts bytes to hex and back. Encoding gives upper case, while decoding goes through
// HexDigit and takes both cases.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

uint32_t Crc32(const void* data, size_t size) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  }
  // With no bytes the start value meets itself here and gives 0.
  return crc ^ 0xFFFFFFFFu;
}

std::string Crc32Text(const void* data, size_t size) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%08x", Crc32(data, size));
  return buf;
}

std::string HexEncode(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0xF]);
  }
  return out;
}

bool HexDecode(const std::string& text, std::vector<uint8_t>* bytes) {
  if (text.size() % 2 != 0) return false;
  bytes->clear();
  bytes->reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = HexDigit(text[i]);
    int lo = HexDigit(text[i + 1]);
    // The pairs decoded before a bad digit stay in bytes, so the content counts only when the
    // result is true.
    if (hi < 0 || lo < 0) return false;
    // The text 7F gives 7 * 16 + 15 = 127.
    bytes->push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

}  // namespace velkcal
