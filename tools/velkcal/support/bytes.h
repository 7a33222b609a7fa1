// Byte-level helpers shared by the commands: checksums and hex text.
#ifndef VELK_TOOLS_VELKCAL_SUPPORT_BYTES_H_
#define VELK_TOOLS_VELKCAL_SUPPORT_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velkcal {

// CRC-32 (the one of zip and PNG) of `size` bytes; 0 for no bytes.
uint32_t Crc32(const void* data, size_t size);

// The checksum as eight lower-case hex digits, the form every summary
// prints.
std::string Crc32Text(const void* data, size_t size);

// Upper-case hex, two digits per byte, as the calibration files hold it.
std::string HexEncode(const uint8_t* data, size_t size);

// Strict decoding of an even number of hex digits (either case); false for
// anything else.
bool HexDecode(const std::string& text, std::vector<uint8_t>* bytes);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_SUPPORT_BYTES_H_
