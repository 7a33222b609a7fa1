// The hex text form of byte payloads in calibration files: two upper-case
// characters per byte, high nibble first, nothing between them.
#ifndef VELK_XMLDB_HEX_CODEC_H_
#define VELK_XMLDB_HEX_CODEC_H_

#include <cstddef>
#include <cstdint>

namespace orv {

// Writes the 2 x `size` characters of the hex form of `data` to `out`; no
// terminator is written.
void HexEncode(const uint8_t* data, size_t size, char* out);

// Decodes `size` bytes from the first 2 x `size` characters of the
// terminated `text` into `out`. Each character c gives the low four bits of
// c - '0' when c is at most '9' and of c - 0x37 otherwise, so lower-case
// letters read like upper-case ones and other characters are not refused.
// Decoding stops at the terminator: a byte whose second character is missing
// keeps its high nibble, and every byte the text does not reach is zero.
void HexDecode(const char* text, size_t size, uint8_t* out);

// HexDecode of a text known to hold no terminator in its first 2 x `size`
// characters, all of which are decoded; nothing past them is read.
void HexDecodeWhole(const char* text, size_t size, uint8_t* out);

}  // namespace orv

#endif  // VELK_XMLDB_HEX_CODEC_H_
