// The hardware-asset converters: which feature becomes which asset and
// record, and what each record holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <tuple>
#include <vector>

#include "service/velk_mode_parser.h"
#include "tests/service/service_test_util.h"
#include "tests/support/capture.h"

namespace velk {
namespace {

using test::Bytes;
using test::ConfigOf;
using test::GammaPayload;
using test::MakeFeature;
using test::Pattern;

// Every asset of the one mode listed under `key`, hardware assets first.
std::vector<HwConfigPayload> AssetsOf(VelkModeParser& parser,
                                      const ColorMode& key, bool software) {
  // Runs one of the two asset requests on the parser and returns what it put into output. A
  // refused request only records a test failure and execution carries on, so callers check the
  // size of the result before they index it.
  ModeRenderInputParams input;
  input.mode = key;
  HwConfigOutputParams output;
  VelkKezPayload in = test::PayloadOf(&input);
  VelkKezPayload out = test::PayloadOf(&output);
  int ret = software ? parser.ProcessModeSwAssets(in, &out)
                     : parser.ProcessModeRenderIntent(in, &out);
  EXPECT_EQ(ret, 0);
  return output.hw_assets;
}

// Compares the whole data block of a record with the payload followed by zeros, and wants the
// record enabled. The payload must not be longer than the data block, because the copy into
// expected has no bound of its own.
template <typename T>
bool DataIs(const HwConfigPayload& asset, const Bytes& payload) {
  const T& config = ConfigOf<T>(asset);
  Bytes expected(sizeof(config.data), 0);
  std::copy(payload.begin(), payload.end(), expected.begin());
  return config.enable &&
         Bytes(config.data, config.data + sizeof(config.data)) == expected;
}

// One row of the table test: a feature type with its payload, and the asset that must come of it.
// The size is expected twice, in the asset and in the first word of its record. The software flag
// says which of the two requests must return the asset; the other one must return nothing. The
// contents function gets the asset and the payload that was fed in.
struct ConverterCase {
  uint32_t type;
  const char* name;
  uint32_t size;
  bool software;
  Bytes payload;
  std::function<bool(const HwConfigPayload&, const Bytes&)> contents;
};

// Keeps test names and failure messages readable.
void PrintTo(const ConverterCase& c, std::ostream* os) { *os << c.name; }

class ConverterTableTest : public ::testing::TestWithParam<ConverterCase> {};

// Goes through the whole parser instead of calling a converter: a mode with a single feature is
// added, then both asset lists are requested under the mode's key. This also proves that the
// feature lands in one list only.
TEST_P(ConverterTableTest, FeatureBecomesItsAsset) {
  const ConverterCase& c = GetParam();
  auto mode = test::MakeMode("srgb", "sdr", "standard", 0);
  test::AddFeature(mode.get(), c.type, c.payload);
  VelkModeParser parser;
  ASSERT_EQ(parser.CreateColorModeFromVelkMode(*mode), 0);

  // The mode made from srgb, sdr and standard is looked up by this numeric key.
  const ColorMode key = test::Mode(1, 1, 1);
  std::vector<HwConfigPayload> mine = AssetsOf(parser, key, c.software);
  std::vector<HwConfigPayload> other = AssetsOf(parser, key, !c.software);
  // Must stop the test on failure, since mine[0] is read below.
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_TRUE(other.empty());
  const HwConfigPayload& asset = mine[0];
  EXPECT_EQ(asset.version, 64u);
  EXPECT_EQ(asset.name, c.name);
  EXPECT_EQ(asset.size, c.size);
  ASSERT_NE(asset.config, nullptr);
  // Every record begins with its own size.
  EXPECT_EQ(*static_cast<const uint32_t*>(asset.config.get()), c.size);
  EXPECT_TRUE(c.contents(asset, c.payload));
}

// Checks the three channels of a gamma record made from GammaPayload(0, 3). The channels start
// 10000 apart, so swapped channels would show. Entries beyond the three are expected to be 4095:
// with padded_to 257 that is 254 padding entries in each channel, with padded_to 3 there are none.
bool GammaTablesAre(const HwConfigPayload& asset, size_t padded_to) {
  const auto& config = ConfigOf<GammaPostBlendConfig>(asset);
  std::vector<uint32_t> c0 = {100, 101, 102};
  std::vector<uint32_t> c1 = {10100, 10101, 10102};
  std::vector<uint32_t> c2 = {20100, 20101, 20102};
  // Taking the larger of the two keeps the three real entries even if padded_to is smaller; c1 and
  // c2 then follow the length c0 has got.
  c0.resize(std::max<size_t>(3, padded_to), 4095);
  c1.resize(c0.size(), 4095);
  c2.resize(c0.size(), 4095);
  // No caps were set on the parser beforehand, and the record shows this with the name InvalidCaps
  // and a false flag.
  return config.enable && config.c0 == c0 && config.c1 == c1 &&
         config.c2 == c2 && std::get<0>(config.caps) == "InvalidCaps" &&
         !std::get<1>(config.caps);
}

// For the records with a plain data block the size is the payload plus 8 bytes, for example 272 +
// 8 = 280 for PCC. DE has a second flag before its 44 bytes and a reserved word after them: 12 +
// 44 + 4 = 60. The gamma and blob records hold containers, so their size does not depend on the
// content: blobs of 300 and 5 bytes both give 40, and both gamma records give 144.
INSTANTIATE_TEST_SUITE_P(
    AllTen, ConverterTableTest,
    ::testing::Values(
        ConverterCase{2, "PostBlendPCC", 280, false, Pattern(272),
                      DataIs<PccConfig>},
        ConverterCase{3, "PostBlendGamut", 117936, false, Pattern(117928),
                      DataIs<GamutConfig>},
        ConverterCase{7, "PostBlendIGC", 144, false, GammaPayload(0, 3),
                      [](const HwConfigPayload& a, const Bytes&) {
                        // The inverse gamma fills its tables up to 257 entries even though the
                        // payload brings only three.
                        return GammaTablesAre(a, 257);
                      }},
        ConverterCase{8, "PostBlendGC", 144, false, GammaPayload(0, 3),
                      [](const HwConfigPayload& a, const Bytes&) {
                        // The gamma keeps just the three entries it was given.
                        return GammaTablesAre(a, 3);
                      }},
        ConverterCase{14, "PostBlendPa", 15752, false, Pattern(15744),
                      DataIs<PaConfig>},
        ConverterCase{20, "PostBlendDither", 96, false, Pattern(88),
                      DataIs<DitherConfig>},
        ConverterCase{22, "PostBlendPaDither", 88, false, Pattern(80),
                      DataIs<PaDitherConfig>},
        ConverterCase{23, "PostBlendDE", 60, true, Pattern(44),
                      [](const HwConfigPayload& a, const Bytes& p) {
                        const auto& c = ConfigOf<DETuningConfig>(a);
                        // DE carries two flags, and both must be set for an enabled feature. The
                        // payload fills params completely, and the word after it stays zero.
                        return c.enable && c.de_enable == 1 &&
                               Bytes(c.params, c.params + 44) == p &&
                               c.reserved == 0;
                      }},
        ConverterCase{28, "PostBlendHdrBlob", 40, true, Pattern(300),
                      [](const HwConfigPayload& a, const Bytes& p) {
                        return ConfigOf<HdrConfig>(a).blob ==
                               std::string(p.begin(), p.end());
                      }},
        ConverterCase{29, "PostBlendGameBlob", 40, true, Pattern(5),
                      [](const HwConfigPayload& a, const Bytes& p) {
                        const auto& c = ConfigOf<GameConfig>(a);
                        return c.enable &&
                               c.blob == std::string(p.begin(), p.end());
                      }}),
    [](const ::testing::TestParamInfo<ConverterCase>& info) {
      // The asset names serve as test name suffixes, so they must be unique and consist of
      // letters, digits and underscores only.
      return std::string(info.param.name);
    });

// One mode gets all ten convertible types and a dozen others. The assets must come out in
// ascending order of type within each list, and the other types must add nothing to either.
TEST(ConverterTest, AssetsFollowFeatureTypeAndOtherTypesYieldNone) {
  auto mode = test::MakeMode("srgb", "sdr", "standard", 0);
  // Descending, so that the order comes from the conversion, not from here.
  for (uint32_t type : {29u, 28u, 23u, 22u, 20u, 14u, 8u, 7u, 3u, 2u}) {
    // The two gamma types need a well-formed table, because their converters refuse a payload
    // whose entry count is too high or whose entries are cut off. The remaining converters accept
    // a short payload of 8 bytes.
    test::AddFeature(mode.get(), type,
                     type == 7 || type == 8 ? GammaPayload(0, 1) : Pattern(8));
  }
  // These types lie below, between and among the convertible ones, so a conversion that worked by
  // range instead of by exact type would show up as an extra asset.
  for (uint32_t type : {0u, 1u, 4u, 5u, 6u, 9u, 13u, 15u, 19u, 21u, 24u, 27u}) {
    test::AddFeature(mode.get(), type, Pattern(8));
  }
  VelkModeParser parser;
  ASSERT_EQ(parser.CreateColorModeFromVelkMode(*mode), 0);
  const ColorMode key = test::Mode(1, 1, 1);
  EXPECT_EQ(test::NamesOf(AssetsOf(parser, key, false)),
            (std::vector<std::string>{
                "PostBlendPCC", "PostBlendGamut", "PostBlendIGC", "PostBlendGC",
                "PostBlendPa", "PostBlendDither", "PostBlendPaDither"}));
  EXPECT_EQ(test::NamesOf(AssetsOf(parser, key, true)),
            (std::vector<std::string>{"PostBlendDE", "PostBlendHdrBlob",
                                      "PostBlendGameBlob"}));
}

// The converters called directly, on features built here.
class GammaConverterTest : public ::testing::Test {
 protected:
  // Sets the table length of the inverse-gamma or the gamma block.
  void SetTableLength(bool inverse, uint32_t entries) {
    // The assertion leaves only this helper when it fails, not the test that called it, so the
    // calling test goes on with the former table length.
    PostBlendHwCaps caps;
    caps.num_of_entries = entries;
    VelkKezPayload payload = test::PayloadOf(&caps);
    ASSERT_EQ(inverse ? parser_.SetPostBlendInvGammaConfig(payload)
                      : parser_.SetPostBlendGammaConfig(payload),
              0);
  }

  // Builds a gamma feature and converts it into a fresh asset, so nothing of an earlier conversion
  // can be mistaken for the new result. The feature is kept in a member and outlives the call.
  int Convert(bool inverse, const Bytes& payload, bool disable = false) {
    feature_ = MakeFeature(inverse ? 7 : 8, payload, disable);
    asset_ = HwConfigPayload();
    return inverse ? parser_.SetGlobalIgcAsset(feature_.get(), &asset_)
                   : parser_.SetGlobalGcAsset(feature_.get(), &asset_);
  }

  // Valid only after Convert has returned 0, as it reads the record that the conversion attached
  // to the asset.
  const GammaPostBlendConfig& Config() const {
    return ConfigOf<GammaPostBlendConfig>(asset_);
  }

  VelkModeParser parser_;
  std::unique_ptr<orv::DispFeature> feature_;
  HwConfigPayload asset_;
  test::CaptureAndroidLog log_;
};

TEST_F(GammaConverterTest, InverseGammaPadsWith4095) {
  // 256 entries are one short of the table length of 257, so index 255 must hold the last real
  // value, 355 in channel 0, and index 256 the only padding entry.
  ASSERT_EQ(Convert(true, GammaPayload(0, 256)), 0);
  ASSERT_EQ(Config().c0.size(), 257u);
  EXPECT_EQ(Config().c0[255], 100u + 255);
  EXPECT_EQ(Config().c1[255], 10100u + 255);
  EXPECT_EQ(Config().c2[255], 20100u + 255);
  EXPECT_EQ(Config().c0[256], 4095u);
  EXPECT_EQ(Config().c1[256], 4095u);
  EXPECT_EQ(Config().c2[256], 4095u);

  // With no entries the tables are all padding, and the dither fields still
  // come from the flags word.
  ASSERT_EQ(Convert(true, GammaPayload(1u | (0xau << 16), 0)), 0);
  EXPECT_EQ(Config().c0, std::vector<uint32_t>(257, 4095));
  EXPECT_EQ(Config().c2, std::vector<uint32_t>(257, 4095));
  EXPECT_TRUE(Config().dither_enable);
  EXPECT_EQ(Config().dither_strength, 10u);
}

TEST_F(GammaConverterTest, DitherStrengthOnlyWithDitherSwitch) {
  // The strength is read from bits 16 to 19 and counts only while bit 0 is set. 0xfff50001
  // therefore gives 5, and 0x000f0000 gives 0 although its strength bits are all ones.
  struct {
    uint32_t flags;
    bool enable;
    uint32_t strength;
  } cases[] = {
      {0x000f0001u, true, 15},
      {0xfff50001u, true, 5},  // bits above 19 are not the strength
      {0x000f0000u, false, 0},
      {0x00000001u, true, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Convert(true, GammaPayload(c.flags, 2)), 0);
    EXPECT_EQ(Config().dither_enable, c.enable) << std::hex << c.flags;
    EXPECT_EQ(Config().dither_strength, c.strength) << std::hex << c.flags;
  }
}

TEST_F(GammaConverterTest, GammaKeepsExactlyTheEntriesAndNoDither) {
  // 300 entries would be too many for an inverse-gamma table of 257, but the gamma takes them and
  // adds no padding. The same flags word would give the inverse gamma a dither strength of 15;
  // here it must have no effect.
  ASSERT_EQ(Convert(false, GammaPayload(0x000f0001u, 300)), 0);
  EXPECT_EQ(Config().c0.size(), 300u);
  EXPECT_EQ(Config().c1.size(), 300u);
  EXPECT_EQ(Config().c2.size(), 300u);
  EXPECT_EQ(Config().c2[299], 20100u + 299);
  EXPECT_FALSE(Config().dither_enable);
  EXPECT_EQ(Config().dither_strength, 0u);
}

TEST_F(GammaConverterTest, EntryCountUpToTheTableLength) {
  // Tests both sides of the limit: a count equal to the table length is converted, one more is
  // refused. Each block sets its own length first, since all of them share one parser and the
  // lengths persist in it.
  struct {
    bool inverse;
    uint32_t length;
  } blocks[] = {{true, 257}, {false, 1024}, {true, 16}, {false, 1}};
  for (const auto& b : blocks) {
    SetTableLength(b.inverse, b.length);
    EXPECT_EQ(Convert(b.inverse, GammaPayload(0, b.length)), 0);
    EXPECT_EQ(Config().c0.size(), b.length);
    // Drops earlier messages, so that those found below stem from the refused conversion.
    log_.Clear();
    EXPECT_EQ(Convert(b.inverse, GammaPayload(0, b.length + 1)), -22);
    const std::string op = b.inverse ? "SetGlobalIgcAsset" : "SetGlobalGcAsset";
    EXPECT_TRUE(log_.Has(6, "VelkModeParser::" + op + "():"));
    EXPECT_TRUE(log_.Has(6, "entries of IGC : act " +
                                std::to_string(b.length + 1) + ", exp " +
                                std::to_string(b.length)));
  }
}

TEST_F(GammaConverterTest, ShortPayloadIsRefusedWithoutReadingPastIt) {
  // Each case pairs the number of 32-bit words really present with the entry count the payload
  // claims. The channels lie at fixed places, so a small count still needs a long payload: 10
  // entries take 2061 words, and 2060 are refused. A count of 0 needs no channel at all and passes
  // with 2 words.
  struct {
    size_t words;
    uint32_t n;
    int result;
  } cases[] = {
      {1, 0, -22},          // no entry count
      {2, 0, 0},            // flags and count are all that 0 entries need
      {3, 1, -22},          // channel 2 missing
      {2051 + 9, 10, -22},  // one entry of channel 2 short
      {2051 + 10, 10, 0},   // exactly enough
  };
  for (const auto& c : cases) {
    for (bool inverse : {true, false}) {
      log_.Clear();
      // The counts are far below both table lengths, so a refusal here can only be due to the
      // payload's length. The message must appear exactly when the conversion is refused.
      EXPECT_EQ(Convert(inverse, GammaPayload(0, c.n, 100, c.words)), c.result)
          << c.words << " words";
      EXPECT_EQ(log_.Has(6, "Gamma table payload too short"), c.result != 0);
    }
  }
}

TEST_F(GammaConverterTest, WithoutPayloadTheTablesStayEmpty) {
  // An absent payload is accepted, unlike one that is present but too short. The record then has
  // empty tables, not 257 entries of padding, and the disabled feature leaves enable false.
  ASSERT_EQ(Convert(true, Bytes(), true), 0);
  EXPECT_EQ(asset_.name, "PostBlendIGC");
  EXPECT_FALSE(Config().enable);
  EXPECT_TRUE(Config().c0.empty());
  EXPECT_FALSE(Config().dither_enable);
}

// The offsets of the bytes of `config` that no member holds.
std::vector<size_t> PaddingOf(const GammaPostBlendConfig& config) {
  // Marks the bytes each member covers and returns the offsets left over. A member added to the
  // record must be added here too, or its bytes count as padding and are expected to be zero.
  std::vector<bool> held(sizeof(config), false);
  auto hold = [&](const void* member, size_t size) {
    const size_t at =
        static_cast<size_t>(static_cast<const char*>(member) -
                            reinterpret_cast<const char*>(&config));
    for (size_t i = 0; i < size; ++i) held[at + i] = true;
  };
  hold(&config.size, sizeof(config.size));
  hold(&config.enable, sizeof(config.enable));
  hold(&config.c0, sizeof(config.c0));
  hold(&config.c1, sizeof(config.c1));
  hold(&config.c2, sizeof(config.c2));
  hold(&config.dither_enable, sizeof(config.dither_enable));
  hold(&config.dither_strength, sizeof(config.dither_strength));
  // The elements of the tuple and of the pair are marked one by one, because marking caps as a
  // whole would hide the padding between them.
  hold(&std::get<0>(config.caps), sizeof(std::get<0>(config.caps)));
  hold(&std::get<1>(config.caps), sizeof(std::get<1>(config.caps)));
  hold(&std::get<2>(config.caps).first, sizeof(int64_t));
  hold(&std::get<2>(config.caps).second, sizeof(int64_t));
  std::vector<size_t> padding;
  for (size_t i = 0; i < held.size(); ++i)
    if (!held[i]) padding.push_back(i);
  return padding;
}

// Leaves freed heap blocks of about the record's allocation full of a
// pattern, so that a record built over one without being zeroed shows it.
void DirtyTheHeap() {
  // The sizes from 128 to 256 bytes surround the 144-byte record and leave room for bookkeeping
  // allocated with it. All blocks are held until the end, so each is a distinct piece of memory;
  // freeing one early would let the next allocation reuse it.
  std::vector<void*> blocks;
  for (size_t size = 128; size <= 256; size += 8) {
    for (int i = 0; i < 8; ++i) {
      void* block = std::malloc(size);
      std::memset(block, 0xa5, size);
      blocks.push_back(block);
    }
  }
  for (void* block : blocks) std::free(block);
}

// The gamma record is the one record with a constructor of its own; it
// still reaches the caller without old heap content in its padding.
TEST_F(GammaConverterTest, PaddingOfTheRecordIsZero) {
  for (bool inverse : {true, false}) {
    SCOPED_TRACE(inverse ? "inverse gamma" : "gamma");
    DirtyTheHeap();
    ASSERT_EQ(Convert(inverse, GammaPayload(0, 4)), 0);
    const std::vector<size_t> padding = PaddingOf(Config());
    // Without any padding the loop below would check nothing and the test would pass emptily.
    ASSERT_FALSE(padding.empty());
    const auto* bytes = reinterpret_cast<const unsigned char*>(&Config());
    for (size_t i : padding) EXPECT_EQ(bytes[i], 0) << "byte " << i;
  }
}

TEST(ConverterTest, NullArgumentsAreRefusedAndTheAssetIsUntouched) {
  using Converter =
      int (VelkModeParser::*)(orv::DispFeature*, HwConfigPayload*);
  // The names are needed beside the pointers because each converter starts its log message with
  // its own name.
  struct {
    Converter converter;
    const char* op;
  } converters[] = {
      {&VelkModeParser::SetGlobalPccAsset, "SetGlobalPccAsset"},
      {&VelkModeParser::SetGlobal3DLutAsset, "SetGlobal3DLutAsset"},
      {&VelkModeParser::SetGlobalIgcAsset, "SetGlobalIgcAsset"},
      {&VelkModeParser::SetGlobalGcAsset, "SetGlobalGcAsset"},
      {&VelkModeParser::SetGlobalPaAsset, "SetGlobalPaAsset"},
      {&VelkModeParser::SetGlobalDitherAsset, "SetGlobalDitherAsset"},
      {&VelkModeParser::SetGlobalPaDitherAsset, "SetGlobalPaDitherAsset"},
      {&VelkModeParser::SetGlobalDEAsset, "SetGlobalDEAsset"},
      {&VelkModeParser::SetHDRBlobAsset, "SetHDRBlobAsset"},
      {&VelkModeParser::SetGameBlobAsset, "SetGameBlobAsset"},
  };
  VelkModeParser parser;
  // One feature serves all converters, as it is only passed together with a null asset.
  auto feature = MakeFeature(2, Pattern(4));
  for (const auto& c : converters) {
    test::CaptureAndroidLog log;
    HwConfigPayload asset;
    EXPECT_EQ((parser.*c.converter)(nullptr, &asset), -22) << c.op;
    EXPECT_EQ((parser.*c.converter)(feature.get(), nullptr), -22) << c.op;
    // The asset went into the first call only, where the feature was null. It must still look
    // freshly constructed.
    EXPECT_TRUE(asset.name.empty());
    EXPECT_EQ(asset.config, nullptr);
    const std::string prefix = std::string("VelkModeParser::") + c.op + "():";
    const std::vector<std::string> errors = log.Texts(6);
    // Each of the two refused calls must log exactly one error. The assertion also guards the
    // access to errors[0], the message for the null feature.
    ASSERT_EQ(errors.size(), 2u) << c.op;
    EXPECT_EQ(errors[0].rfind(prefix, 0), 0u) << errors[0];
    // The converters print the pointers they were given in this message, except SetGlobalPccAsset,
    // whose text differs.
    const bool with_pointers =
        errors[0].find("Invalid parameters : feature ") != std::string::npos;
    EXPECT_EQ(with_pointers, std::string(c.op) != "SetGlobalPccAsset")
        << errors[0];
  }
}

// Disabling a feature does not drop its asset or its data: the converter succeeds, the payload is
// still copied, as data[3] shows, and only the flags go to false. For DE that means both enable
// and de_enable.
TEST(ConverterTest, DisabledFeaturesKeepTheirAssetWithEnableFalse) {
  VelkModeParser parser;
  auto pcc = MakeFeature(2, Pattern(4), true);
  auto de = MakeFeature(23, Pattern(4), true);
  auto game = MakeFeature(29, Pattern(4), true);
  HwConfigPayload a, b, c;
  ASSERT_EQ(parser.SetGlobalPccAsset(pcc.get(), &a), 0);
  ASSERT_EQ(parser.SetGlobalDEAsset(de.get(), &b), 0);
  ASSERT_EQ(parser.SetGameBlobAsset(game.get(), &c), 0);
  EXPECT_FALSE(ConfigOf<PccConfig>(a).enable);
  EXPECT_EQ(ConfigOf<PccConfig>(a).data[3], 4);
  EXPECT_FALSE(ConfigOf<DETuningConfig>(b).enable);
  EXPECT_EQ(ConfigOf<DETuningConfig>(b).de_enable, 0u);
  EXPECT_FALSE(ConfigOf<GameConfig>(c).enable);
}

TEST(ConverterTest, MissingPayloadGivesZeroRecordsExceptForTheGameBlob) {
  VelkModeParser parser;
  // The feature is a temporary that is gone after each statement, while the records are read
  // further down. That works only because a record owns its contents and does not point into the
  // feature.
  auto none = [](uint32_t type) { return MakeFeature(type, Bytes()); };
  HwConfigPayload pcc, dither, de, hdr, game;
  ASSERT_EQ(parser.SetGlobalPccAsset(none(2).get(), &pcc), 0);
  ASSERT_EQ(parser.SetGlobalDitherAsset(none(20).get(), &dither), 0);
  ASSERT_EQ(parser.SetGlobalDEAsset(none(23).get(), &de), 0);
  ASSERT_EQ(parser.SetHDRBlobAsset(none(28).get(), &hdr), 0);
  EXPECT_EQ(ConfigOf<PccConfig>(pcc).data[0], 0);
  // Index 87 is the last byte of the 88-byte block.
  EXPECT_EQ(ConfigOf<DitherConfig>(dither).data[87], 0);
  EXPECT_EQ(Bytes(ConfigOf<DETuningConfig>(de).params,
                  ConfigOf<DETuningConfig>(de).params + 44),
            Bytes(44, 0));
  EXPECT_TRUE(ConfigOf<HdrConfig>(hdr).blob.empty());

  // Created only now, so that it captures nothing but the refusal of the game blob.
  test::CaptureAndroidLog log;
  EXPECT_EQ(parser.SetGameBlobAsset(none(29).get(), &game), -22);
  EXPECT_TRUE(log.Has(6, "Invalid parameters : feature "));
  EXPECT_EQ(game.config, nullptr);
}

// The records that hold a copied payload.
struct PayloadRecord {
  // The size covers the whole record, so it is offset plus room, except for DE, which has 4 more
  // bytes behind its payload: 12 + 44 + 4 = 60.
  uint32_t type;
  int (VelkModeParser::*converter)(orv::DispFeature*, HwConfigPayload*);
  uint32_t size;
  size_t offset;  // of the payload bytes in the record
  size_t room;
};
constexpr PayloadRecord kPayloadRecords[] = {
    {2, &VelkModeParser::SetGlobalPccAsset, 280, 8, 272},
    {3, &VelkModeParser::SetGlobal3DLutAsset, 117936, 8, 117928},
    {14, &VelkModeParser::SetGlobalPaAsset, 15752, 8, 15744},
    {20, &VelkModeParser::SetGlobalDitherAsset, 96, 8, 88},
    {22, &VelkModeParser::SetGlobalPaDitherAsset, 88, 8, 80},
    {23, &VelkModeParser::SetGlobalDEAsset, 60, 12, 44},
};

TEST(ConverterTest, PayloadsAreCutToTheRoomOfTheRecord) {
  VelkModeParser parser;
  for (const PayloadRecord& c : kPayloadRecords) {
    // One byte too few, one too many and far too many. For PCC with its room of 272 these are 271,
    // 273 and 4368 bytes: the first leaves one zero at the end, the other two are cut to 272.
    for (size_t size : {c.room - 1, c.room + 1, c.room + 4096}) {
      const Bytes payload = Pattern(size);
      auto feature = MakeFeature(c.type, payload);
      HwConfigPayload asset;
      ASSERT_EQ((parser.*c.converter)(feature.get(), &asset), 0);
      const uint8_t* room =
          static_cast<const uint8_t*>(asset.config.get()) + c.offset;
      // Takes at most the room from the payload, then fills a shorter one up with zeros, which
      // gives exactly what the record must hold.
      Bytes expected(payload.begin(), payload.begin() + std::min(size, c.room));
      expected.resize(c.room, 0);
      EXPECT_EQ(Bytes(room, room + c.room), expected)
          << "type " << c.type << " size " << size;
    }
  }
}

// Frees heap blocks of `size` bytes and a little more full of a pattern,
// so that a record allocated next over one of them shows every byte that
// its converter leaves unwritten.
void DirtyBlocksOf(size_t size) {
  // One block for each of nine sizes, all held at the same time so that they do not overlap. The
  // sizes above the record's own allow for bookkeeping allocated along with it.
  std::vector<void*> blocks;
  for (size_t s = size; s <= size + 64; s += 8) {
    void* block = std::malloc(s);
    std::memset(block, 0xa5, s);
    blocks.push_back(block);
  }
  for (void* block : blocks) std::free(block);
}

// Each byte of a payload record is what value-initialisation and the
// converter make of it: the size, the enable flags, the payload's bytes,
// and zero everywhere else (the padding after `enable`, the room after a
// short payload, DE's `reserved`), whatever the memory held before.
TEST(ConverterTest, RecordsHoldNothingButSizeFlagsAndPayload) {
  VelkModeParser parser;
  for (const PayloadRecord& c : kPayloadRecords) {
    for (size_t length : {size_t{0}, size_t{1}, c.room / 2}) {
      // Only the payload of one byte comes with a disabled feature, so each record type is seen
      // with its flags both set and cleared.
      const bool disable = length == 1;
      const Bytes payload = Pattern(length, 7);
      auto feature = MakeFeature(c.type, payload, disable);
      // Comes after the payload and the feature have been built, so that their allocations do not
      // use up the dirty blocks meant for the record.
      DirtyBlocksOf(c.size);
      HwConfigPayload asset;
      ASSERT_EQ((parser.*c.converter)(feature.get(), &asset), 0);

      // Builds the expected record from zeros: the size in the first 4 bytes, enable at byte 4,
      // for DE a second flag at byte 8, then the payload at its offset. What is not written here
      // must be zero in the record as well.
      Bytes expected(c.size, 0);
      std::memcpy(expected.data(), &c.size, sizeof(c.size));
      expected[4] = disable ? 0 : 1;
      if (c.type == 23) expected[8] = disable ? 0 : 1;  // de_enable
      std::copy(payload.begin(), payload.end(), expected.begin() + c.offset);
      const uint8_t* record = static_cast<const uint8_t*>(asset.config.get());
      const Bytes actual(record, record + c.size);
      for (size_t i = 0; i < c.size; ++i) {
        if (actual[i] != expected[i]) {
          ADD_FAILURE() << "type " << c.type << ", payload of " << length
                        << " bytes: byte " << i << " is " << int{actual[i]}
                        << ", not " << int{expected[i]};
          // Reports only the first differing byte, as a record of 117936 bytes could otherwise
          // produce that many failures. The remaining cases still run.
          break;
        }
      }
    }
  }
}

TEST(ConverterTest, BlobsKeepZeroBytesAndTheirFullLength) {
  VelkModeParser parser;
  // Zeros in the middle and at the end: treating the payload as a C string would keep only the
  // first of its 7 bytes.
  const Bytes payload = {'a', 0, 'b', 0, 0, 'c', 0};
  auto hdr_feature = MakeFeature(28, payload);
  auto game_feature = MakeFeature(29, payload);
  HwConfigPayload hdr, game;
  ASSERT_EQ(parser.SetHDRBlobAsset(hdr_feature.get(), &hdr), 0);
  ASSERT_EQ(parser.SetGameBlobAsset(game_feature.get(), &game), 0);
  const std::string expected(payload.begin(), payload.end());
  EXPECT_EQ(ConfigOf<HdrConfig>(hdr).blob, expected);
  EXPECT_EQ(ConfigOf<GameConfig>(game).blob, expected);
  // The HDR record has no enable flag: the bytes after its size stay zero.
  const uint8_t* raw = static_cast<const uint8_t*>(hdr.config.get());
  EXPECT_EQ(Bytes(raw + 4, raw + 8), Bytes(4, 0));
}

}  // namespace
}  // namespace velk
