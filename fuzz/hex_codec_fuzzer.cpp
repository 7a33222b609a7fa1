// Fuzz target: the hex codec of byte payloads.
//
// Encoding the fuzzed bytes with ConvertUINT8ArrayToCharArray gives exactly
// two upper-case hex digits per byte, and decoding that text with
// ConvertCharArrayToUINT8Array gives the bytes back. The fuzzed bytes, read
// as text, also decode like the reference arithmetic below.
#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "xmldb/xml_database.h"

namespace {

using velk::fuzz::Check;

// The nibble of an ASCII character: digits and anything below them count
// from '0', everything above from 'A' - 10, both cut to four bits.
unsigned ReferenceNibble(unsigned char c) {
  return (c <= '9' ? c - '0' : c - 0x37) & 0xFu;
}

orv::XmlDatabase* OpenDatabase() {
  velk::fuzz::RemoveDeviceFile(velk::fuzz::kGenericPath);
  orv::XmlDatabase* db = orv::XmlDatabase::Init(orv::kFileTypeGeneric, nullptr);
  Check(db != nullptr && db->EditFile() == 0, "cannot open a document");
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::fuzz::SetUpOnce();
  static orv::XmlDatabase* db = OpenDatabase();  // one document for the run

  std::vector<unsigned char> bytes(data, data + size);
  tinyxml2::XMLText* node = db->ConvertUINT8ArrayToCharArray(
      bytes.data(), static_cast<unsigned>(size));
  Check(node != nullptr, "no text node");
  const char* text = node->Value();
  Check(std::strlen(text) == 2 * size, "encoded length is not 2 per byte");
  for (size_t i = 0; i < 2 * size; ++i) {
    Check((text[i] >= '0' && text[i] <= '9') ||
              (text[i] >= 'A' && text[i] <= 'F'),
          "encoded text holds a character other than 0-9, A-F");
  }
  std::vector<unsigned char> decoded(size + 1, 0xA5);
  db->ConvertCharArrayToUINT8Array(text, static_cast<unsigned>(size),
                                   decoded.data());
  Check(std::memcmp(decoded.data(), data, size) == 0,
        "decoding the encoded text does not give the bytes back");
  Check(decoded[size] == 0xA5, "decoder wrote past the bytes asked for");
  db->doc_->DeleteNode(node);

  // The input as text: every pair of characters below 0x80 decodes like the
  // reference. (Characters from 0x80 up decode to some nibble; which one
  // depends on whether the platform's char is signed.)
  std::vector<char> chars(data, data + size);
  chars.push_back('\0');
  size_t n = std::strlen(chars.data()) / 2;
  std::vector<unsigned char> out(n + 1, 0xA5);
  db->ConvertCharArrayToUINT8Array(chars.data(), static_cast<unsigned>(n),
                                   out.data());
  Check(out[n] == 0xA5, "decoder wrote past the bytes asked for");
  for (size_t i = 0; i < n; ++i) {
    unsigned char hi = static_cast<unsigned char>(chars[2 * i]);
    unsigned char lo = static_cast<unsigned char>(chars[2 * i + 1]);
    if (hi >= 0x80 || lo >= 0x80) continue;
    Check(out[i] == ReferenceNibble(hi) * 16 + ReferenceNibble(lo),
          "decoded byte differs from the reference arithmetic");
  }
  return 0;
}
