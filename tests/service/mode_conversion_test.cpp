// Conversion of display modes into colour modes: the word and intent
// tables, the blocking rule, failures and the lifetime of the records.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "service/velk_mode_parser.h"
#include "tests/service/service_test_util.h"
#include "tests/support/capture.h"

namespace velk {
namespace {

using test::GammaPayload;
using test::Pattern;

// Conversion returns only a status, so the tests read its effect back here. The query is checked
// with EXPECT because a function that returns a value cannot use ASSERT; a failed query therefore
// still returns a list, and callers check its size with ASSERT before they index it.
std::vector<ColorMode> ListedModes(VelkModeParser& parser) {
  ColorModeList list;
  VelkKezPayload payload = test::PayloadOf(&list, kModesList);
  EXPECT_EQ(parser.GetModesList(&payload), 0);
  return list.modes;
}

struct WordCase {
  const char* gamut;
  const char* range;
  const char* quality;
  // The expected intent is this value plus one up to 255, so 0 gives 1 and 255 gives 256. From 256
  // on it is taken as it is: 256 gives 256 too, and 1000 gives 1000.
  int render_intent;
  int expected_gamut;
  int expected_gamma;
  int expected_intent;
  // How many asset names the listed mode carries: one for the range word "hdr" in lower case, none
  // for the other range words in the table.
  size_t asset_names;
  const char* intent_name;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// WordCase. With it a failing case shows its input words instead of the raw bytes of the struct.
void PrintTo(const WordCase& c, std::ostream* os) {
  *os << '"' << c.gamut << "\" \"" << c.range << "\" \"" << c.quality << "\" "
      << c.render_intent;
}

class WordTableTest : public ::testing::TestWithParam<WordCase> {};

// Each case converts on a parser of its own. On a shared one an earlier case with the same codes
// would block the later one, and nothing new would be listed.
TEST_P(WordTableTest, WordsGiveTheColourMode) {
  const WordCase& c = GetParam();
  auto mode = test::MakeMode(c.gamut, c.range, c.quality, c.render_intent);
  VelkModeParser parser;
  ASSERT_EQ(parser.CreateColorModeFromVelkMode(*mode), 0);
  std::vector<ColorMode> modes = ListedModes(parser);
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].gamut, c.expected_gamut);
  EXPECT_EQ(modes[0].gamma, c.expected_gamma);
  EXPECT_EQ(modes[0].intent, c.expected_intent);
  EXPECT_EQ(modes[0].intent_name, c.intent_name);
  ASSERT_EQ(modes[0].asset_names.size(), c.asset_names);
  if (c.asset_names == 1) {
    EXPECT_EQ(modes[0].asset_names[0], "PostBlendHdrBlob");
  }
}

// The rows pair each accepted word with near misses. Empty words count as native and standard;
// native and srgb share the codes 1 and 1, and dcip3 gives 12 and 1. An unknown word, or a known
// one in other letter case such as "SRGB", falls back to 0 and 0 instead of failing.
INSTANTIATE_TEST_SUITE_P(
    Words, WordTableTest,
    ::testing::Values(
        // native with standard quality is intent 0, whatever render_intent.
        WordCase{"native", "sdr", "standard", 7, 1, 1, 0, 0, "standard"},
        WordCase{"", "", "", 7, 1, 1, 0, 0, "standard"},  // empty words
        WordCase{"native", "", "vivid", 3, 1, 1, 4, 0, "vivid"},
        WordCase{"srgb", "", "standard", 0, 1, 1, 1, 0, "standard"},
        WordCase{"srgb", "", "standard", -1, 1, 1, 0, 0, "standard"},
        WordCase{"srgb", "", "", 254, 1, 1, 255, 0, "standard"},
        WordCase{"srgb", "", "", 255, 1, 1, 256, 0, "standard"},
        WordCase{"srgb", "", "", 256, 1, 1, 256, 0, "standard"},
        WordCase{"srgb", "", "", 1000, 1, 1, 1000, 0, "standard"},
        WordCase{"dcip3", "", "sharp", 1, 12, 1, 2, 0, "sharp"},
        WordCase{"display_p3", "", "standard", 0, 0, 0, 1, 0, "standard"},
        WordCase{"bt2020", "", "standard", 0, 0, 0, 1, 0, "standard"},
        WordCase{"Native", "", "standard", 0, 0, 0, 1, 0, "standard"},
        WordCase{"SRGB", "", "standard", 0, 0, 0, 1, 0, "standard"},
        WordCase{"srgb", "hdr", "standard", 0, 1, 1, 1, 1, "standard"},
        WordCase{"srgb", "HDR", "standard", 0, 1, 1, 1, 0, "standard"},
        WordCase{"srgb", "sdr", "netflix", 0, 1, 1, 1, 0, "netflix"}),
    [](const ::testing::TestParamInfo<WordCase>& info) {
      // GoogleTest wants unique names of letters and digits, which the words cannot give: some are
      // empty and many repeat. The index is used instead, so a row inserted in the middle
      // renumbers the cases after it.
      return "Case" + std::to_string(info.index);
    });

TEST(ModeConversionTest, TextFieldWithoutTerminatorIsReadToItsEnd) {
  auto mode = test::MakeMode("srgb", "", "", 0);
  // Fills the whole field, which leaves no room for a terminating zero. A reader that relied on
  // one would run on into whatever follows the field.
  std::memset(mode->mode_info.picture_quality, 'q', orv::kModeStringLength);
  VelkModeParser parser;
  ASSERT_EQ(parser.CreateColorModeFromVelkMode(*mode), 0);
  std::vector<ColorMode> modes = ListedModes(parser);
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].intent_name, std::string(orv::kModeStringLength, 'q'));
}

// The rows run on one parser, so their order is part of the test. A mode is blocked when a listed
// one has the same gamut, gamma and intent codes and as many asset names. Intent 0 is stricter:
// after the first such mode another is dropped even if its gamut and names differ, as the bt2020
// row with codes (0, 0, 0) shows.
TEST(ModeConversionTest, ListedModesBlockLaterOnes) {
  struct {
    const char* gamut;
    const char* range;
    const char* quality;
    int render_intent;
    bool listed;
  } modes[] = {
      {"srgb", "", "standard", 0, true},      // (1, 1, 1)
      {"srgb", "", "vivid", 0, false},        // same key, other intent name
      {"native", "", "vivid", 0, false},      // native shares the srgb codes
      {"srgb", "hdr", "standard", 0, true},   // one more asset name
      {"srgb", "hdr", "vivid", 0, false},     // same as the HDR one
      {"dcip3", "", "standard", 0, true},     // (12, 1, 1)
      {"native", "", "standard", 5, true},    // first intent 0
      {"dcip3", "", "standard", -1, false},   // intent 0 again
      {"bt2020", "hdr", "vivid", -1, false},  // intent 0, other gamut and names
      {"srgb", "", "standard", 4, true},      // (1, 1, 5)
  };
  VelkModeParser parser;
  test::CaptureAndroidLog log;
  std::vector<std::string> expected_names;
  for (const auto& m : modes) {
    auto mode = test::MakeMode(m.gamut, m.range, m.quality, m.render_intent);
    // A blocked mode is dropped quietly, with success.
    ASSERT_EQ(parser.CreateColorModeFromVelkMode(*mode), 0);
    // The quality word comes back as the intent name, so the words of the listed rows, in order,
    // are the names to expect.
    if (m.listed) expected_names.push_back(m.quality);
  }
  std::vector<ColorMode> listed = ListedModes(parser);
  std::vector<std::string> names;
  for (const ColorMode& mode : listed) names.push_back(mode.intent_name);
  EXPECT_EQ(names, expected_names);
  ASSERT_EQ(listed.size(), 5u);
  // Each listed row has the quality "standard", so the names alone cannot tell which rows got
  // through. These values do: index 2 is the dcip3 row, index 3 the first intent 0, and index 4
  // the last row with 4 + 1 = 5.
  EXPECT_EQ(listed[2].gamut, 12);
  EXPECT_EQ(listed[3].intent, 0);
  EXPECT_EQ(listed[4].intent, 5);
  EXPECT_TRUE(log.Texts(6).empty());
}

// The failing mode has a good feature of type 2 ahead of the bad one of type 7, so the conversion
// breaks off halfway. The modes before and after it use other intents, which keeps blocking out of
// the picture.
TEST(ModeConversionTest, ConverterFailureDropsThatModeOnly) {
  VelkModeParser parser;
  auto first = test::MakeMode("srgb", "", "standard", 0);
  test::AddFeature(first.get(), 2, Pattern(8));
  auto failing = test::MakeMode("srgb", "", "standard", 1);
  test::AddFeature(failing.get(), 2, Pattern(8));
  test::AddFeature(failing.get(), 7, GammaPayload(0, 258));  // table is 257
  auto last = test::MakeMode("srgb", "", "standard", 2);

  test::CaptureAndroidLog log;
  EXPECT_EQ(parser.CreateColorModeFromVelkMode(*first), 0);
  EXPECT_EQ(parser.CreateColorModeFromVelkMode(*failing), -22);
  EXPECT_EQ(parser.CreateColorModeFromVelkMode(*last), 0);
  EXPECT_TRUE(log.Has(6, "VelkModeParser::CreateColorModeFromVelkMode():"));
  EXPECT_TRUE(log.Has(6, "Failed to convert hw asset: 7, ret = -22"));

  std::vector<ColorMode> listed = ListedModes(parser);
  ASSERT_EQ(listed.size(), 2u);
  // The render intents 0, 1 and 2 give the intents 1, 2 and 3; the gap at 2 is the failed mode.
  EXPECT_EQ(listed[0].intent, 1);
  EXPECT_EQ(listed[1].intent, 3);

  // The failed mode left nothing behind: the same key converts afresh.
  test::AddFeature(failing.get(), 7, GammaPayload(0, 2));
  EXPECT_EQ(parser.CreateColorModeFromVelkMode(*failing), 0);
  // The result 0 above is not enough, because a blocked mode returns 0 as well. Only the third
  // entry proves that the key was free and the mode was really added.
  EXPECT_EQ(ListedModes(parser).size(), 3u);
}

// What converting `mode` returns and writes, on a service where a mode of
// the same key is listed first (`blocked`) or none is; `inv_gamma_entries`
// is the inverse-gamma table length. Pointers in the messages are masked.
struct Outcome {
  int result;
  std::vector<std::string> errors;
  // Counts the blocking mode too, so a blocked run gives 1 whether the conversion fails or
  // succeeds.
  size_t listed;
};

// Each call starts from a new parser, so the free and the blocked run differ only in the mode
// listed beforehand. The table length is set before any conversion, since the converter measures
// the payload against it.
Outcome Convert(orv::DispMode& mode, bool blocked, uint32_t inv_gamma_entries) {
  VelkModeParser parser;
  PostBlendHwCaps caps;
  caps.num_of_entries = inv_gamma_entries;
  VelkKezPayload payload = test::PayloadOf(&caps);
  EXPECT_EQ(parser.SetPostBlendInvGammaConfig(payload), 0);
  if (blocked) {
    auto listed = test::MakeMode("srgb", "", "standard", 0);
    EXPECT_EQ(parser.CreateColorModeFromVelkMode(*listed), 0);
  }
  // The capture starts after the setup, so that messages from the setter or from the blocking mode
  // cannot end up among the errors compared.
  test::CaptureAndroidLog log;
  Outcome outcome;
  outcome.result = parser.CreateColorModeFromVelkMode(mode);
  // Covers both forms in which a pointer may be printed, hexadecimal digits and glibc's "(nil)".
  // Addresses change from run to run and would make equal messages look different.
  static const std::regex kPointer("0x[0-9a-f]+|\\(nil\\)");
  for (const std::string& text : log.Texts(6)) {
    outcome.errors.push_back(std::regex_replace(text, kPointer, "P"));
  }
  outcome.listed = ListedModes(parser).size();
  return outcome;
}

// A blocked mode builds no records, yet its conversion fails, or succeeds,
// with the very results and messages of the same mode when nothing blocks
// it: the first failing feature in type order stops it.
TEST(ModeConversionTest, BlockedModeConvertsWithTheSameResultsAndMessages) {
  // The failing cases break a payload in different ways. In "inverse gamma above its table" both
  // type 7, with 17 entries for a table of 16, and type 8, with 2000, are out of range, so a run
  // that went on after the first failure could write different messages.
  struct {
    const char* what;
    std::vector<std::pair<uint32_t, test::Bytes>> features;
    uint32_t inv_gamma_entries;
    bool fails;
  } cases[] = {
      {"every converter",
       {{2, Pattern(8)},
        {3, Pattern(64)},
        {7, GammaPayload(1, 3)},
        {8, GammaPayload(0, 3)},
        {14, Pattern(8)},
        {20, Pattern(8)},
        {22, Pattern(8)},
        {23, Pattern(8)},
        {28, Pattern(8)},
        {29, Pattern(8)}},
       257,
       false},
      {"inverse gamma above its table",
       {{2, Pattern(8)}, {7, GammaPayload(0, 17)}, {8, GammaPayload(0, 2000)}},
       16,
       true},
      {"inverse gamma without entry count", {{7, Pattern(4)}}, 257, true},
      {"gamma table cut short",
       {{3, Pattern(8)}, {8, GammaPayload(0, 10, 100, 2051 + 9)}},
       257,
       true},
      {"game blob without payload",
       {{23, Pattern(8)}, {29, test::Bytes()}},
       257,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One mode object serves both runs, which relies on conversion leaving its input unchanged.
    // ConversionOnlyReadsTheMode checks that.
    auto mode = test::MakeMode("srgb", "", "standard", 0);
    for (const auto& [type, payload] : c.features) {
      test::AddFeature(mode.get(), type, payload);
    }
    const Outcome free = Convert(*mode, false, c.inv_gamma_entries);
    const Outcome blocked = Convert(*mode, true, c.inv_gamma_entries);
    EXPECT_EQ(free.result, c.fails ? -22 : 0);
    EXPECT_EQ(free.errors.empty(), !c.fails);
    EXPECT_EQ(free.listed, c.fails ? 0u : 1u);
    EXPECT_EQ(blocked.result, free.result);
    EXPECT_EQ(blocked.errors, free.errors);
    // The one entry is the mode listed beforehand: the converted mode has the same key (1, 1, 1)
    // and must not appear beside it.
    EXPECT_EQ(blocked.listed, 1u);
  }
}

// A feature of type 4 produces no asset. The mode must still be listed, and both operations then
// succeed with nothing to return; for a mode that is not listed they would return -22.
TEST(ModeConversionTest, ModeWithoutConvertedFeaturesIsListedWithoutAssets) {
  VelkModeParser parser;
  auto mode = test::MakeMode("dcip3", "", "standard", 0);
  test::AddFeature(mode.get(), 4, Pattern(8));
  ASSERT_EQ(parser.CreateColorModeFromVelkMode(*mode), 0);
  ModeRenderInputParams input;
  input.mode = test::Mode(12, 1, 1);
  HwConfigOutputParams output;
  VelkKezPayload in = test::PayloadOf(&input);
  VelkKezPayload out = test::PayloadOf(&output);
  EXPECT_EQ(parser.ProcessModeRenderIntent(in, &out), 0);
  EXPECT_EQ(parser.ProcessModeSwAssets(in, &out), 0);
  EXPECT_TRUE(output.hw_assets.empty());
}

TEST(ModeConversionTest, ConversionOnlyReadsTheMode) {
  VelkModeParser parser;
  auto mode = test::MakeMode("srgb", "hdr", "vivid", 3);
  test::AddFeature(mode.get(), 23, Pattern(60), true);
  ASSERT_EQ(parser.CreateColorModeFromVelkMode(*mode), 0);
  EXPECT_STREQ(mode->mode_info.color_gamut, "srgb");
  EXPECT_EQ(mode->mode_info.render_intent, 3);
  ASSERT_NE(mode->features[23], nullptr);
  EXPECT_TRUE(mode->features[23]->disable);
  EXPECT_EQ(mode->features[23]->data_size, 60u);
  // Pattern counts up from 1 when no start is given, so the byte at index 59 is 60. The last byte
  // is checked to show that the payload is still whole.
  EXPECT_EQ(mode->features[23]->raw_data[59], 60);
}

TEST(ModeConversionTest, RecordsOutliveTheServiceObject) {
  HwConfigOutputParams output;
  {
    VelkModeParser parser;
    auto mode = test::MakeMode("srgb", "", "standard", 0);
    test::AddFeature(mode.get(), 2, Pattern(272));
    test::AddFeature(mode.get(), 8, GammaPayload(0, 10));
    ASSERT_EQ(parser.CreateColorModeFromVelkMode(*mode), 0);
    ModeRenderInputParams input;
    input.mode = test::Mode(1, 1, 1);
    VelkKezPayload in = test::PayloadOf(&input);
    VelkKezPayload out = test::PayloadOf(&output);
    ASSERT_EQ(parser.ProcessModeRenderIntent(in, &out), 0);
    ASSERT_EQ(output.hw_assets.size(), 2u);
    // Two owners: the record in the service's list and the copy in the output. The caller shares
    // the record with the service instead of receiving a duplicate.
    EXPECT_EQ(output.hw_assets[0].config.use_count(), 2);
  }
  // The service and its list are gone; the copies alone hold the records.
  ASSERT_EQ(output.hw_assets[0].config.use_count(), 1);
  // Pattern's bytes wrap at 256, so the last of the 272 bytes is 272 - 256 = 16.
  EXPECT_EQ(test::ConfigOf<PccConfig>(output.hw_assets[0]).data[271],
            static_cast<uint8_t>(272));
  EXPECT_EQ(test::ConfigOf<GammaPostBlendConfig>(output.hw_assets[1]).c1[9],
            10109u);
}

}  // namespace
}  // namespace velk
