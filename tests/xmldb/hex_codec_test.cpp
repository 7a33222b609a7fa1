// The hex form of payloads: encoding through ConvertUINT8ArrayToCharArray,
// decoding through ConvertCharArrayToUINT8Array.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/xmldb/xmldb_fixture.h"

namespace velk::test {
namespace {

struct DecodeCase {
  const char* text;
  unsigned size;
  std::vector<unsigned char> bytes;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" size " << c.size;
}

class HexDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(HexDecodeTest, DecodesWithinTheText) {
  const DecodeCase& c = GetParam();
  // The text sits in a buffer of exactly its length, so a read past its
  // terminator is caught by the address sanitizer.
  const size_t length = std::strlen(c.text) + 1;
  std::unique_ptr<char[]> text(new char[length]);
  std::memcpy(text.get(), c.text, length);
  std::vector<unsigned char> out(c.size + 1, 0xEE);

  orv::XmlDatabase db(orv::kFileTypeGeneric);
  db.ConvertCharArrayToUINT8Array(text.get(), c.size, out.data());

  EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + c.size),
            c.bytes);
  EXPECT_EQ(out[c.size], 0xEE) << "wrote past size";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexDecodeTest,
    ::testing::Values(
        DecodeCase{"0AFF00", 3, {0x0A, 0xFF, 0x00}},
        DecodeCase{"0aff00", 3, {0x0A, 0xFF, 0x00}},
        DecodeCase{"0AFF00", 2, {0x0A, 0xFF}},
        DecodeCase{
            "0123456789abcdefABCDEF",
            11,
            {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF}},
        // Other characters give the low nibble of the same arithmetic:
        // 'G' 0x47-0x37, 'Z' 0x5A-0x37, '\n' 0x0A-0x30, ' ' 0x20-0x30.
        DecodeCase{"GZ\n ", 2, {0x03, 0xA0}},
        // A short text: what it holds, a lone high nibble, then zeros.
        DecodeCase{"0AF", 3, {0x0A, 0xF0, 0x00}},
        DecodeCase{"", 2, {0x00, 0x00}}, DecodeCase{"12", 0, {}}));

// Every pair of character codes 1 to 255, decoded in one long text (so the
// blocks of the decoder see them, not only its byte-by-byte tail), gives the
// file format's arithmetic.
TEST(HexDecodeLongTest, EveryCharacterPairInsideBlocks) {
  auto nibble = [](unsigned c) {
    return (c <= 0x39u ? c - 0x30u : c - 0x37u) & 0x0Fu;
  };
  std::string text;
  std::vector<unsigned char> expected;
  for (unsigned high = 1; high < 256; ++high) {
    for (unsigned low = 1; low < 256; ++low) {
      text.push_back(static_cast<char>(high));
      text.push_back(static_cast<char>(low));
      expected.push_back(
          static_cast<unsigned char>(nibble(high) << 4 | nibble(low)));
    }
  }
  // One byte more than the text holds: a lone high nibble, then a zero.
  text.push_back('A');
  expected.push_back(0xA0);
  expected.push_back(0x00);
  std::vector<unsigned char> out(expected.size(), 0xEE);

  orv::XmlDatabase db(orv::kFileTypeGeneric);
  db.ConvertCharArrayToUINT8Array(
      text.c_str(), static_cast<unsigned>(expected.size()), out.data());
  EXPECT_EQ(out, expected);
}

class HexEncodeTest : public XmlDbTest {};

TEST_F(HexEncodeTest, WritesTwoUpperCaseCharactersPerByte) {
  root_.MakeDir(kDataDir);
  auto db = Open();
  ASSERT_EQ(db->EditFile(), 0);

  unsigned char sample[] = {0x0A, 0xFF, 0x00};
  tinyxml2::XMLText* text = db->ConvertUINT8ArrayToCharArray(sample, 3);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->Value(), "0AFF00");
  EXPECT_EQ(text->Parent(), nullptr) << "the node is not attached";

  std::vector<unsigned char> all(256);
  std::string expected;
  for (int i = 0; i < 256; ++i) {
    all[i] = static_cast<unsigned char>(i);
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", i);
    expected += pair;
  }
  text = db->ConvertUINT8ArrayToCharArray(all.data(), 256);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Value(), expected);

  std::vector<unsigned char> back(256);
  db->ConvertCharArrayToUINT8Array(text->Value(), 256, back.data());
  EXPECT_EQ(back, all);

  text = db->ConvertUINT8ArrayToCharArray(sample, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->Value(), "");
}

}  // namespace
}  // namespace velk::test
