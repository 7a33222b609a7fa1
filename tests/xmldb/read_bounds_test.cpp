// What a hostile file inside every bound of the loader can cost each reader:
// a text of "&#" without ';' (which the parser once searched to its end at
// every one) is refused before the parse, and payloads declared beyond what
// one read may allocate are refused before any is allocated, naming the
// bound. Each reader is given the file where it reads: the payload text and
// the "Name" of a mode, a LUT text, and the declared sizes of features and
// LUTs.
#include <functional>
#include <memory>
#include <string>

#include "records/disp_mode.h"
#include "tests/xmldb/xmldb_fixture.h"
#include "tools/velkcal/formats/calibration/format_limits.h"
#include "xmldb/load_bounds.h"
#include "xmldb/xml_schema.h"

// velkcal's check repeats the bounds that the library keeps in headers it
// does not install, and spells them in its findings: they must not drift.
static_assert(velkcal::kMaxCharRefDecimalDigits ==
              orv::kMaxCharRefDecimalDigits);
static_assert(velkcal::kMaxCharRefHexDigits == orv::kMaxCharRefHexDigits);
static_assert(velkcal::kMaxCharRefValue == orv::kMaxCharRefValue);
static_assert(velkcal::kMaxReadPayloadBytes == orv::kMaxReadPayloadBytes);
static_assert(velkcal::kMaxFeatureType == orv::schema::kMaxFeatureType);
static_assert(velkcal::kMaxNumFeatures == orv::schema::kMaxFeatureType);
static_assert(velkcal::kMaxNumModes == orv::schema::kMaxNumModes);
static_assert(velkcal::kMaxNumLuts == orv::schema::kMaxNumLuts);

namespace velk::test {
namespace {

constexpr char kPayloadBound[] = "payload bytes one read allocates";
constexpr int kLargest = 122023;  // the largest payload, and packet count

std::string Repeat(const std::string& piece, size_t times) {
  std::string s;
  s.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

std::string Feature(int type, int size, const std::string& text = "") {
  const std::string head = "<Feature FeatureType=\"" + std::to_string(type) +
                           "\" DataSize=\"" + std::to_string(size) + "\"";
  return text.empty() ? head + "/>" : head + ">" + text + "</Feature>";
}

std::string Mode(int id, const std::string& features,
                 const std::string& name = "m") {
  return "<Mode ModeID=\"" + std::to_string(id) +
         "\" NumOfFeatures=\"1\" Name=\"" + name + "\">" + features + "</Mode>";
}

std::string Modes(int count, const std::string& modes) {
  return "<Disp_Modes NumModes=\"" + std::to_string(count) +
         "\" DefaultMode=\"1\">" + modes + "</Disp_Modes>";
}

std::string Luts(int count, const std::string& luts) {
  return "<Luts NumLuts=\"" + std::to_string(count) + "\">" + luts + "</Luts>";
}

std::string Lut(int packets, const std::string& text = "") {
  const std::string head =
      "<Lut Type=\"0\" NumPackets=\"" + std::to_string(packets) + "\"";
  return text.empty() ? head + "/>" : head + ">" + text + "</Lut>";
}

// Features of `bytes` declared payload bytes in all, without texts: as
// many of the largest size as fit and one of the rest, all of one type, so
// that each replaces the last.
std::string Features(unsigned long long bytes) {
  std::string s = Repeat(Feature(1, kLargest), bytes / kLargest);
  if (bytes % kLargest != 0)
    s += Feature(1, static_cast<int>(bytes % kLargest));
  return s;
}

// PCC LUTs of `bytes` declared payload bytes (a multiple of 16) in all.
std::string PccLuts(unsigned long long bytes) {
  const unsigned long long packets = bytes / 16;
  std::string s = Repeat(Lut(kLargest), packets / kLargest);
  if (packets % kLargest != 0) s += Lut(static_cast<int>(packets % kLargest));
  return Luts(999, s);
}

// One reader: what it reads of a file, and whether it read it.
struct Reader {
  const char* name;
  // The root's content that gives the reader `text` where it reads a text.
  std::function<std::string(const std::string& text)> with_text;
  // The root's content that declares payloads of `bytes` (a multiple of
  // 16) in all where the reader allocates them; none for a reader that
  // allocates no payloads.
  std::function<std::string(unsigned long long bytes)> with_payloads;
  std::function<bool(orv::XmlDatabase*)> read;
};

void PrintTo(const Reader& r, std::ostream* os) { *os << r.name; }

const Reader kReaders[] = {
    {"ReadModes",
     [](const std::string& text) {
       return Modes(1, Mode(1, Feature(1, 4, text)));
     },
     [](unsigned long long bytes) {
       // The record of the one mode counts with its payloads.
       return Modes(1, Mode(1, Features(bytes - sizeof(orv::DispMode))));
     },
     [](orv::XmlDatabase* db) {
       return std::unique_ptr<orv::DispModes>(db->ReadModes()) != nullptr;
     }},
    {"GetMode",
     [](const std::string& text) {
       return Modes(1, Mode(1, Feature(1, 4, text)));
     },
     [](unsigned long long bytes) {
       // The features and the mode's LUT set count together.
       const unsigned long long features = bytes / 32 * 16;
       return Modes(1, Mode(1, Features(features) + PccLuts(bytes - features)));
     },
     [](orv::XmlDatabase* db) { return db->GetMode(1) != nullptr; }},
    {"EnumerateModes",
     [](const std::string& text) { return Modes(1, Mode(1, "", text)); },
     nullptr,
     [](orv::XmlDatabase* db) {
       return std::unique_ptr<orv::ModeInfoList>(db->EnumerateModes()) !=
              nullptr;
     }},
    {"GetLuts", [](const std::string& text) { return Luts(1, Lut(1, text)); },
     [](unsigned long long bytes) { return PccLuts(bytes); },
     [](orv::XmlDatabase* db) {
       orv::DispLuts* luts = db->GetLuts();
       return luts != nullptr && luts->luts[orv::kLutTypePcc] != nullptr;
     }},
};

// A file of many small modes declaring huge payloads: `modes` modes of 30
// empty features of the largest size (2000 of them are 2.8 MB declaring 7 GB).
std::string ManyModesOfEmptyFeatures(int modes) {
  std::string features;
  for (int t = 0; t < 30; ++t) features += Feature(t, kLargest);
  std::string all;
  for (int i = 1; i <= modes; ++i) all += Mode(i, features);
  return Modes(modes, all);
}

class ReadBoundsTest : public XmlDbTest,
                       public ::testing::WithParamInterface<Reader> {
 protected:
  // Writes the root's content to path 0 (the only file) and reads it:
  // whether it loaded and the reader read it.
  bool Reads(const std::string& body) {
    root_.WriteFile(kPath0, "<Calib_Data>" + body + "</Calib_Data>");
    log_.Clear();
    auto db = Open();
    if (db->LoadFile() != 0) return false;
    return GetParam().read(db.get());
  }
};

// A text of "&#" and nothing else: the parser searched for a ';' to the
// end of the text at each one (2 MiB took 16 s).
TEST_P(ReadBoundsTest, RefusesATextOfReferencesWithoutTheirEnd) {
  const Reader& r = GetParam();
  EXPECT_TRUE(Reads(r.with_text("00AA")));
  EXPECT_FALSE(Reads(r.with_text(Repeat("&#", size_t{1} << 20))));
  EXPECT_TRUE(log_.Has('E', "refused: \"&#\" not followed by digits"));
  // Leading zeros may be many, but the ';' must come.
  EXPECT_FALSE(Reads(r.with_text("00&#x" + Repeat("0", 3 << 20))));
  EXPECT_TRUE(log_.Has('E', "refused: \"&#\" not followed by digits"));
}

// References the parser turned into a '\0' that cut the text short, or
// into bytes that are no character, and a bare '&' after a reference, in
// whose place the parser wrote another byte.
TEST_P(ReadBoundsTest, RefusesReferencesToCharactersXmlDoesNotAllow) {
  const Reader& r = GetParam();
  for (const char* text :
       {"Warm&#0;Hidden", "&#;", "&#x;", "&#xD800;", "A&#x110000;", "&#X41;",
        "&#65;&#", "R&amp;D & co"}) {
    EXPECT_FALSE(Reads(r.with_text(text))) << text;
    EXPECT_TRUE(log_.Has('E', "refused: ")) << text;
  }
  EXPECT_TRUE(Reads(r.with_text("Warm&#32;&#x10FFFF;&#0000065;")));
  EXPECT_TRUE(Reads(r.with_text("R & D&amp;co")));
}

// Declared payloads, zero-filled without a text, up to the bound and one
// byte beyond it: the sum of every payload the read allocates is bounded,
// including those that replace an earlier one.
TEST_P(ReadBoundsTest, BoundsThePayloadsOneReadAllocates) {
  const Reader& r = GetParam();
  if (!r.with_payloads) GTEST_SKIP() << r.name << " allocates no payloads";
  EXPECT_TRUE(Reads(r.with_payloads(orv::kMaxReadPayloadBytes)));
  EXPECT_FALSE(log_.Has('E', kPayloadBound));
  EXPECT_FALSE(Reads(r.with_payloads(orv::kMaxReadPayloadBytes + 16)));
  EXPECT_TRUE(log_.Has('E', kPayloadBound));
}

INSTANTIATE_TEST_SUITE_P(Readers, ReadBoundsTest, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<Reader>& info) {
                           return std::string(info.param.name);
                         });

class PayloadBoundTest : public XmlDbTest {};

// The file of 2000 modes of 30 empty features of the largest size: refused
// before the payloads are allocated (it took 7 GB), while one of its modes
// is within the bound.
TEST_F(PayloadBoundTest, RefusesManyModesOfEmptyFeaturesOfTheLargestSize) {
  root_.WriteFile(kPath0, "<Calib_Data>" + ManyModesOfEmptyFeatures(2000) +
                              "</Calib_Data>");
  auto db = Open();
  ASSERT_EQ(db->LoadFile(), 0);
  EXPECT_EQ(std::unique_ptr<orv::DispModes>(db->ReadModes()), nullptr);
  EXPECT_TRUE(log_.Has(
      'E',
      "XmlDatabase::ReadModes: Refused: the payloads and records "
      "declared add up to " +
          std::to_string(2000ull * 30 * kLargest +
                         2000 * sizeof(orv::DispMode)) +
          " bytes, above the " + std::to_string(orv::kMaxReadPayloadBytes) +
          " " + kPayloadBound));
  // One mode's are within the bound.
  orv::DispMode* mode = db->GetMode(2000);
  ASSERT_NE(mode, nullptr);
  ASSERT_NE(mode->features[29], nullptr);
  EXPECT_EQ(mode->features[29]->data_size, static_cast<uint32_t>(kLargest));
}

// ReadModes allocates a mode record for every mode "NumModes" declares
// before it reads one: 23 bytes of text cost 1.4 KB, so the records
// count against the bound with the payloads. At the bound the list is read,
// one mode past it nothing is allocated.
TEST_F(PayloadBoundTest, CountsTheRecordsOfTheDeclaredModes) {
  const int fit =
      static_cast<int>(orv::kMaxReadPayloadBytes / sizeof(orv::DispMode));
  for (int n : {fit, fit + 1}) {
    root_.WriteFile(kPath0,
                    "<Calib_Data>" +
                        Modes(n, Repeat("<Mode NumOfFeatures=\"0\"/>", n)) +
                        "</Calib_Data>");
    auto db = Open();
    ASSERT_EQ(db->LoadFile(), 0);
    log_.Clear();
    std::unique_ptr<orv::DispModes> modes(db->ReadModes());
    if (n == fit) {
      ASSERT_NE(modes, nullptr);
      EXPECT_EQ(modes->num_modes, n);
      EXPECT_FALSE(log_.Has('E', kPayloadBound));
    } else {
      EXPECT_EQ(modes, nullptr);
      EXPECT_TRUE(
          log_.Has('E', std::to_string(static_cast<unsigned long long>(n) *
                                       sizeof(orv::DispMode)) +
                            " bytes, above the " +
                            std::to_string(orv::kMaxReadPayloadBytes) + " " +
                            kPayloadBound));
    }
  }
}

}  // namespace
}  // namespace velk::test
