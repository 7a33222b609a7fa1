// The service end to end, through GetVelkKezInterface(2, 0) only, over
// calibration files written into a temporary root: initialisation and
// merging, the mode queries and the post-blend properties.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/properties.h"
#include "service/velk_kez_interface.h"
#include "service/velk_mode_parser.h"
#include "tests/service/calib_fixture.h"
#include "tests/service/service_test_util.h"
#include "tests/support/capture.h"
#include "tests/support/temp_root.h"

namespace velk {
namespace {

using test::ConfigOf;
using test::FeatureSpec;
using test::GammaPayload;
using test::ModeSpec;
using test::Pattern;

// The Android log priorities for information and error messages, by which the log capture is
// searched.
constexpr int kInfo = 4;
constexpr int kError = 6;

// Each test starts with an empty root, a running log capture and a service that has not been
// initialised. It writes its calibration files and sets the merge property first and calls Init
// after that, because Init is what reads them.
class ServiceTest : public ::testing::Test {
 protected:
  // Properties outlive a single test, so the merge property is cleared before and after each one.
  // This is done in the constructor and destructor because QueryTest overrides SetUp without
  // calling a base version; code placed in SetUp here would be skipped there.
  ServiceTest() { property_set(test::kCombineProperty, nullptr); }
  ~ServiceTest() override { property_set(test::kCombineProperty, nullptr); }

  // Gives a copy of the service's list. A refused query shows up as a test failure, so tests that
  // expect a refusal call GetProperty themselves.
  std::vector<ColorMode> Modes() {
    ColorModeList list;
    VelkKezPayload payload = test::PayloadOf(&list, kModesList);
    EXPECT_EQ(service_->GetProperty(&payload), 0);
    return list.modes;
  }

  // Returns the status and leaves the output with the caller, for tests that expect a failure or
  // that check what happens to elements already in the output.
  int Fetch(VelkKezOps op, const ColorMode& key, HwConfigOutputParams* out) {
    ModeRenderInputParams input;
    input.mode = key;
    VelkKezPayload in = test::PayloadOf(&input);
    VelkKezPayload payload = test::PayloadOf(out);
    return service_->ProcessOps(op, in, &payload);
  }

  // For requests that must succeed. The returned elements share their records with the service, so
  // they stay usable after it is gone.
  std::vector<HwConfigPayload> Fetch(VelkKezOps op, const ColorMode& key) {
    HwConfigOutputParams out;
    EXPECT_EQ(Fetch(op, key, &out), 0);
    return out.hw_assets;
  }

  // Both operations' assets of one mode, hardware assets first.
  std::vector<HwConfigPayload> AllAssets(const ColorMode& key) {
    std::vector<HwConfigPayload> assets = Fetch(kModeRenderIntent, key);
    for (HwConfigPayload& a : Fetch(kModeSwAssets, key)) assets.push_back(a);
    return assets;
  }

  // The pointer refers into `assets` and is good only as long as that vector. When a temporary is
  // passed, the result has to be used within the same expression.
  const HwConfigPayload* Asset(const std::vector<HwConfigPayload>& assets,
                               const std::string& name) {
    for (const HwConfigPayload& a : assets) {
      if (a.name == name) return &a;
    }
    ADD_FAILURE() << "no asset " << name;
    return nullptr;
  }

  // Keeps the output in the caller's hands, since whether the service touches it depends on the
  // current mode and its assets.
  int Dither(HwConfigOutputParams* out) {
    VelkKezPayload payload = test::PayloadOf(out, kPbDitherHwConfig);
    return service_->GetProperty(&payload);
  }

  // Only the number of entries varies between tests; the other capability fields are fixed
  // fillers.
  int SetCaps(VelkKezProperty prop, uint32_t entries) {
    PostBlendHwCaps caps;
    caps.size = 7;
    caps.num_of_entries = entries;
    caps.bit_depth = 14;
    caps.caps.push_back(kLegacyMode);
    VelkKezPayload payload = test::PayloadOf(&caps, prop);
    return service_->SetProperty(payload);
  }

  // Members are built in this order and destroyed in reverse. The capture is thus running when the
  // service is created, and the service goes away while the log capture and the root still exist.
  test::TempRoot root_;
  test::CaptureAndroidLog log_;
  std::unique_ptr<VelkKezInterface> service_{GetVelkKezInterface(2, 0)};
};

// ---------------------------------------------------------------------------
// Initialisation and merging

// Calibration of a generic mode and of a factory mode that tells them apart:
// payload bytes from 0x20 and gamma entries from 100 for generic, 0xA0 and
// 500 for factory.
std::vector<FeatureSpec> GenericFeatures() {
  // The types 2, 3, 7 and 8 become the PCC, gamut, inverse-gamma and gamma assets; type 4 yields
  // none. Type 2 is present only here, so its first byte 0x10 must survive a merge with a factory
  // mode.
  return {{2, Pattern(16, 0x10)},
          {3, Pattern(32, 0x20)},
          {4, Pattern(8, 0x30)},
          {7, GammaPayload(0, 4, 100)},
          {8, GammaPayload(0, 4, 100)}};
}

// The base marks which factory mode a value came from. Gamma tables start at it, and the first
// gamut byte is 0xA0 plus a hundredth of it: 0xA5 for 500, 0xA3 for 300 and 0xA9 for 900.
std::vector<FeatureSpec> FactoryFeatures(uint32_t base = 500) {
  return {{3, Pattern(32, static_cast<uint8_t>(0xA0 + base / 100))},
          {4, Pattern(8, 0xB0)},
          {7, GammaPayload(0, 4, base)},
          {8, GammaPayload(0, 4, base)}};
}

ModeSpec Generic(int id, const std::string& name, const std::string& gamut,
                 int render_intent, bool is_merge = true) {
  return {id,         name,          gamut,    "sdr",
          "standard", render_intent, is_merge, GenericFeatures()};
}

// The render intent is fixed at 0, so an srgb factory mode has the key (1, 1, 1) and a dcip3 one
// (12, 1, 1). Tests that need a factory mode hidden by a generic one build on this.
ModeSpec Factory(int id, const std::string& name, const std::string& gamut,
                 uint32_t base = 500) {
  return {id, name, gamut, "sdr", "standard", 0, true, FactoryFeatures(base)};
}

// The first channel-0 entry of the inverse-gamma and gamma tables and the
// first gamut byte: 100/100/0x20 generic, or the factory's values.
struct Calibration {
  uint32_t igc;
  uint32_t gc;
  uint8_t gamut;
  uint8_t pcc;
};

// A missing asset leaves its field at 0. No test payload starts with 0, so a lost asset fails the
// comparison instead of passing as some calibration.
Calibration CalibrationOf(const std::vector<HwConfigPayload>& assets) {
  Calibration c{};
  for (const HwConfigPayload& a : assets) {
    if (a.name == "PostBlendIGC") {
      c.igc = ConfigOf<GammaPostBlendConfig>(a).c0.at(0);
    } else if (a.name == "PostBlendGC") {
      c.gc = ConfigOf<GammaPostBlendConfig>(a).c0.at(0);
    } else if (a.name == "PostBlendGamut") {
      c.gamut = ConfigOf<GamutConfig>(a).data[0];
    } else if (a.name == "PostBlendPCC") {
      c.pcc = ConfigOf<PccConfig>(a).data[0];
    }
  }
  return c;
}

// With merging on, the merge step is reached with two empty lists and reports an error, but Init
// still succeeds. The service is then initialised: the mode list is empty rather than refused, and
// a request for a mode fails only because that mode does not exist.
TEST_F(ServiceTest, BothFilesMissingGiveAnEmptyInitialisedService) {
  property_set(test::kCombineProperty, "1");
  ASSERT_EQ(service_->Init(test::kPanel), 0);
  EXPECT_TRUE(log_.Has(kInfo, "VelkModeParser::Init():"));
  EXPECT_TRUE(log_.Has(kInfo, " Color mode is not present for type 0"));
  EXPECT_TRUE(log_.Has(kInfo, " Color mode is not present for type 1"));
  EXPECT_TRUE(log_.Has(kError, "VelkModeParser::CombineVelkMode():"));
  EXPECT_TRUE(log_.Has(
      kError, " Invalid parameters, generic_modes = 0, factory_modes = 0"));
  EXPECT_TRUE(Modes().empty());
  HwConfigOutputParams out;
  EXPECT_EQ(Fetch(kModeRenderIntent, test::Mode(1, 1, 1), &out), -22);
  EXPECT_TRUE(out.hw_assets.empty());
}

// A factory file that is missing, empty or unreadable is a file without
// modes: the generic modes are listed all the same.
TEST_F(ServiceTest, FactoryFileWithoutModesLeavesTheGenericModes) {
  const char* factory_files[] = {
      nullptr,  // missing
      "",
      "not a calibration file",
      "<Calib_Data/>",
      "<Calib_Data><Disp_Modes NumModes=\"1\"><Mode ModeID=\"1000\" "
      "NumOfFeatures=\"30\"/></Disp_Modes></Calib_Data>",
  };
  // The generic file stays the same for all the factory files, so any change in the modes listed
  // must come from the factory side.
  test::WriteGeneric(
      root_, {Generic(0, "g0", "srgb", 0), Generic(1, "g1", "dcip3", 0)});
  property_set(test::kCombineProperty, "1");
  for (const char* content : factory_files) {
    SCOPED_TRACE(content == nullptr ? "missing" : content);
    if (content != nullptr) {
      root_.WriteFile(test::kFactoryPath, content);
    } else {
      // The result is ignored because the file may not exist. Removing it explicitly keeps the
      // "missing" case valid wherever it stands in the list.
      std::remove(root_.Host(test::kFactoryPath).c_str());
    }
    // Modes stay listed across repeated Init calls on one service. Without a new service, modes
    // from the previous round could hide a round that listed none.
    service_.reset(GetVelkKezInterface(2, 0));
    log_.Clear();
    ASSERT_EQ(service_->Init(test::kPanel), 0);
    EXPECT_FALSE(log_.Has(kInfo, "Color mode is not present for type 0"));
    EXPECT_TRUE(log_.Has(kInfo, "Color mode is not present for type 1"));
    EXPECT_TRUE(log_.Has(kError, "Invalid parameters, generic_modes = "));
    EXPECT_TRUE(log_.Has(kError, ", factory_modes = 0"));
    ASSERT_EQ(Modes().size(), 2u);
    EXPECT_EQ(CalibrationOf(AllAssets(test::Mode(12, 1, 1))).igc, 100u);
  }
}

// The factory modes f0 and f2 share the key (1, 1, 1) with g0 and are dropped, while f1 brings a
// new key. The generic modes are listed first, so on a clash it is the generic mode that stays.
TEST_F(ServiceTest, FactoryModeWithTheKeyOfAGenericModeIsNotListed) {
  test::WriteGeneric(root_, {Generic(0, "g0", "srgb", 0)});
  test::WriteFactory(root_,
                     {Factory(1000, "f0", "srgb"), Factory(1001, "f1", "dcip3"),
                      Factory(1002, "f2", "srgb")});
  ASSERT_EQ(service_->Init(test::kPanel), 0);
  std::vector<ColorMode> modes = Modes();
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0].gamut, 1);
  EXPECT_EQ(modes[1].gamut, 12);
  // Merging is off: the listed srgb mode is the generic one, unchanged.
  Calibration c = CalibrationOf(AllAssets(test::Mode(1, 1, 1)));
  EXPECT_EQ(c.igc, 100u);
  EXPECT_EQ(c.gamut, 0x20);
  // This key exists only in the factory file, so its table starts at the factory's 500 even though
  // nothing was merged.
  EXPECT_EQ(CalibrationOf(AllAssets(test::Mode(12, 1, 1))).igc, 500u);
}

struct MergeCase {
  const char* name;
  const char* property;  // null: absent
  int generic_id;
  int factory_id;
  // The flag of the generic mode; the factory mode in these cases has it set throughout. When it
  // is off, the pair is not merged even if the ids and the property allow it.
  bool is_merge;
  bool merged;
};

// ServiceTest already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class MergeTest : public ServiceTest,
                  public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeTest, FactoryCalibrationReplacesTheGenericOne) {
  const MergeCase& c = GetParam();
  property_set(test::kCombineProperty, c.property);
  test::WriteGeneric(root_,
                     {Generic(c.generic_id, "gen", "srgb", 0, c.is_merge)});
  test::WriteFactory(root_, {Factory(c.factory_id, "fac", "srgb")});
  ASSERT_EQ(service_->Init(test::kPanel), 0);

  // One mode is listed with or without a merge, because the unmerged factory mode has the generic
  // one's key and is blocked. Only the calibration values and the log can tell the two outcomes
  // apart.
  ASSERT_EQ(Modes().size(), 1u);
  std::vector<HwConfigPayload> assets = AllAssets(test::Mode(1, 1, 1));
  EXPECT_EQ(test::NamesOf(assets),
            (std::vector<std::string>{"PostBlendPCC", "PostBlendGamut",
                                      "PostBlendIGC", "PostBlendGC"}));
  Calibration cal = CalibrationOf(assets);
  EXPECT_EQ(cal.igc, c.merged ? 500u : 100u);
  EXPECT_EQ(cal.gc, c.merged ? 500u : 100u);
  // 0xA5 is 0xA0 + 500 / 100, the factory's first gamut byte; 0x20 is the generic one.
  EXPECT_EQ(cal.gamut, c.merged ? 0xA5 : 0x20);
  EXPECT_EQ(cal.pcc, 0x10);  // not a merged type
  EXPECT_EQ(log_.Has(kInfo, " Successful to merge color mode: gen with fac"),
            c.merged);
}

// The cases start from a pair that merges and change one condition at a time. The property is read
// as a number that must be above 0, with leading blanks allowed. Generic ids must be below 1000,
// so 999 and -5 pass and 1000 does not; factory ids must lie from 1000 to 1999.
INSTANTIATE_TEST_SUITE_P(
    Pairs, MergeTest,
    ::testing::Values(MergeCase{"On", "1", 0, 1000, true, true},
                      MergeCase{"OnWithBlanks", "  7", 0, 1000, true, true},
                      MergeCase{"Absent", nullptr, 0, 1000, true, false},
                      MergeCase{"Zero", "0", 0, 1000, true, false},
                      MergeCase{"Negative", "-1", 0, 1000, true, false},
                      MergeCase{"IsMergeZero", "1", 0, 1000, false, false},
                      MergeCase{"EdgeIds", "1", 999, 1999, true, true},
                      MergeCase{"NegativeGenericId", "1", -5, 1000, true, true},
                      MergeCase{"GenericId1000", "1", 1000, 1000, true, false},
                      MergeCase{"FactoryId999", "1", 0, 999, true, false},
                      MergeCase{"FactoryId2000", "1", 0, 2000, true, false}),
    [](const ::testing::TestParamInfo<MergeCase>& info) {
      return std::string(info.param.name);
    });

// The factory modes are tried in file order, so f_srgb wins over f_srgb_late. Each has its own
// base (300, 500 or 900), which makes the first table entry show whose calibration a generic mode
// received.
TEST_F(ServiceTest, EachGenericModeTakesTheFirstFactoryModeThatFits) {
  property_set(test::kCombineProperty, "1");
  test::WriteGeneric(
      root_,
      {Generic(0, "g_srgb0", "srgb", 0), Generic(1, "g_srgb1", "srgb", 1),
       Generic(2, "g_dcip3", "dcip3", 0), Generic(3, "g_p3", "display_p3", 0)});
  test::WriteFactory(root_, {Factory(1000, "f_dcip3", "dcip3", 300),
                             Factory(1001, "f_srgb", "srgb", 500),
                             Factory(1002, "f_srgb_late", "srgb", 900)});
  ASSERT_EQ(service_->Init(test::kPanel), 0);

  // One factory mode merged into two generic modes; the later srgb factory
  // mode is never used; display_p3 has no factory match.
  EXPECT_EQ(CalibrationOf(AllAssets(test::Mode(1, 1, 1))).igc, 500u);
  // This generic mode has render intent 1 and so the key (1, 1, 2), while f_srgb has render intent
  // 0. It is merged all the same, so the pair does not need equal intents.
  EXPECT_EQ(CalibrationOf(AllAssets(test::Mode(1, 1, 2))).igc, 500u);
  EXPECT_EQ(CalibrationOf(AllAssets(test::Mode(12, 1, 1))).igc, 300u);
  // The word display_p3 gives the codes 0 and 0. No factory mode has that gamut, so the generic
  // value 100 stays.
  EXPECT_EQ(CalibrationOf(AllAssets(test::Mode(0, 0, 1))).igc, 100u);
  EXPECT_TRUE(log_.Has(kInfo,
                       "Successful to merge color mode: g_srgb0 with "
                       "f_srgb"));
  EXPECT_TRUE(log_.Has(kInfo,
                       "Successful to merge color mode: g_srgb1 with "
                       "f_srgb"));
  // The two searches above would also match a message ending in "f_srgb_late", since "f_srgb" is
  // its beginning. This line rules that out.
  EXPECT_FALSE(log_.Has(kInfo, "f_srgb_late"));
  // Every factory mode has the key of a generic one.
  EXPECT_EQ(Modes().size(), 4u);
}

// Every generic mode is offered every factory mode, so the lists merged
// are bounded by the ids of one kind: up to 1000 modes each merge as they
// always did, one more on either side (repeated or negative ids pass the
// id test) merges nothing, with one error instead of a million pairs.
TEST_F(ServiceTest, MergingTakesAtMostOneIdRangeOfModesOfEachKind) {
  property_set(test::kCombineProperty, "1");
  struct Case {
    int generic;
    int factory;
    // How many generic modes end up merged. A single factory mode can serve all 1000 generic ones,
    // whereas a single generic mode takes only one of 1000 factory modes.
    size_t merged;
  };
  for (const Case& c : {Case{1000, 1, 1000}, Case{1001, 1, 0}, Case{1, 1000, 1},
                        Case{1, 1001, 0}}) {
    std::vector<ModeSpec> generic;
    std::vector<ModeSpec> factory;
    // Ids from -1 up: 1001 of them pass the generic id test. All share a
    // key, so that the conversion lists one.
    for (int i = 0; i < c.generic; ++i) {
      // For 1001 modes the ids run from -1 to 999. Starting at 0 would give the last one the id
      // 1000, which fails the id test, and the limit would not be reached.
      generic.push_back(Generic(i - 1, "g", "srgb", 0));
    }
    for (int i = 0; i < c.factory; ++i) {
      // The ids wrap within the factory range: the 1001st mode gets 1000 + 1000 % 1000 = 1000
      // again, so it passes the id test as a repeated id.
      factory.push_back(Factory(1000 + i % 1000, "f", "srgb"));
    }
    test::WriteGeneric(root_, generic);
    test::WriteFactory(root_, factory);
    log_.Clear();
    std::unique_ptr<VelkKezInterface> service(GetVelkKezInterface(2, 0));
    ASSERT_EQ(service->Init(test::kPanel), 0);
    size_t merged = 0;
    for (const std::string& line : log_.Texts(kInfo)) {
      // The service writes one such message for each generic mode it merges. The list of modes
      // cannot be used for counting, since the shared key leaves a single entry.
      if (line.find("Successful to merge color mode: g with f") !=
          std::string::npos) {
        ++merged;
      }
    }
    EXPECT_EQ(merged, c.merged) << c.generic << " x " << c.factory;
    const std::string refusal =
        "Not merging " + std::to_string(c.generic) + " generic modes with " +
        std::to_string(c.factory) +
        " factory modes: above the 1000 modes of each kind that are merged";
    // Checked in both directions: the refusal must appear when nothing was merged and must be
    // absent when the lists are within the limit.
    EXPECT_EQ(log_.Has(kError, refusal), c.merged == 0)
        << c.generic << " x " << c.factory;
  }
}

TEST_F(ServiceTest, InitAgainOverTheSameFilesAddsNothingAndUnsetsTheMode) {
  test::WriteGeneric(
      root_, {Generic(0, "g0", "srgb", 0), Generic(1, "g1", "dcip3", 0)});
  ASSERT_EQ(service_->Init(test::kPanel), 0);
  const std::vector<ColorMode> first = Modes();
  HwConfigOutputParams out;
  // Makes a mode current, so that the second Init has something to unset. Without this the check
  // on the dither property below would pass on any service.
  ASSERT_EQ(Fetch(kModeRenderIntent, test::Mode(1, 1, 1), &out), 0);

  ASSERT_EQ(service_->Init(test::kPanel), 0);
  const std::vector<ColorMode> second = Modes();
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(second[i].gamut, first[i].gamut);
    EXPECT_EQ(second[i].intent, first[i].intent);
  }
  log_.Clear();
  HwConfigOutputParams dither;
  EXPECT_EQ(Dither(&dither), 0);
  EXPECT_TRUE(log_.Has(kInfo,
                       "curr_mode_ is not set, no color mode is "
                       "applied"));

  // Modes that left the files stay listed.
  test::WriteGeneric(root_, {});
  ASSERT_EQ(service_->Init(test::kPanel), 0);
  // The generic file is now empty, yet the list keeps its size: Init adds modes but does not
  // remove those whose entries are gone.
  EXPECT_EQ(Modes().size(), first.size());
}

// A mode of an empty 3D LUT is a few dozen bytes of text and a record of
// 118 KB: the records one Init keeps are bounded whatever the payloads say.
// Every mode has its own key, so that none is blocked; the modes over the
// bound fail like a mode that cannot be converted, after one message
// naming the bound.
TEST_F(ServiceTest, AssetRecordsOfOneInitStayWithinTheirBound) {
  // Together 1200 modes, which is more than the bound admits at one record each. They are split
  // over both files because the bound covers a whole Init and not a single file.
  const int kGeneric = 1100;
  const int kFactory = 100;
  std::vector<ModeSpec> generic;
  std::vector<ModeSpec> factory;
  for (int i = 0; i < kGeneric + kFactory; ++i) {
    // The intents run from 300 to 1499, a range in which the render intent is taken as it is, so
    // each mode has its own key. Generic ids equal the loop index, which the check of the refused
    // id below relies on; factory ids run from 2100 to 2199.
    ModeSpec m{i < kGeneric ? i : 1000 + i,
               "m" + std::to_string(i),
               "",
               "",
               "q",
               300 + i,
               true,
               {{3, {}}}};
    (i < kGeneric ? generic : factory).push_back(m);
  }
  test::WriteGeneric(root_, generic);
  test::WriteFactory(root_, factory);
  // Refused modes do not make Init fail; they are only reported and left out.
  ASSERT_EQ(service_->Init(test::kPanel), 0);

  const size_t listed = Modes().size();
  EXPECT_GT(listed, 0u);
  EXPECT_LE(listed * sizeof(GamutConfig), kMaxInitAssetRecordBytes);
  // Refused only near the bound: each mode costs a little more than its
  // record.
  EXPECT_GT((listed + 2) * sizeof(GamutConfig), kMaxInitAssetRecordBytes);
  size_t bound_messages = 0;
  size_t failed = 0;
  for (const std::string& line : log_.Texts(kError)) {
    if (line.find(std::to_string(kMaxInitAssetRecordBytes) +
                  " bytes one Init keeps") != std::string::npos) {
      ++bound_messages;
      // Modes are converted in file order and generic ids count from 0, so after n listed modes
      // the first refused one has the id n. This holds as long as the bound is hit within the
      // generic file.
      EXPECT_NE(line.find("Refused mode id " + std::to_string(listed)),
                std::string::npos)
          << line;
    }
    if (line.find("Failed to create kez mode base on velk mode id: ") !=
        std::string::npos) {
      ++failed;
    }
  }
  EXPECT_EQ(bound_messages, 1u);
  // Each mode that is not listed must have been reported by its id, including those that follow
  // the one message about the bound.
  EXPECT_EQ(failed, static_cast<size_t>(kGeneric + kFactory) - listed);
}

// ---------------------------------------------------------------------------
// Requests

// Three generic modes: S (1, 1, 1), H (1, 1, 2) with the HDR asset name,
// and N (12, 1, 1) without a dither asset.
class QueryTest : public ServiceTest {
 protected:
  // Merging is off here, because the fixture's constructor cleared the property. The first payload
  // byte differs from mode to mode, so it identifies the mode an asset belongs to.
  void SetUp() override {
    test::WriteGeneric(root_,
                       {{0,
                         "S",
                         "srgb",
                         "sdr",
                         "standard",
                         0,
                         true,
                         {{2, Pattern(16, 0x01)}, {20, Pattern(8, 0x51)}}},
                        {1,
                         "H",
                         "srgb",
                         "hdr",
                         "standard",
                         1,
                         true,
                         {{2, Pattern(16, 0x02)},
                          {20, Pattern(8, 0x52)},
                          {23, Pattern(44, 0x62)},
                          {28, Pattern(9, 0x72)}}},
                        {2,
                         "N",
                         "dcip3",
                         "sdr",
                         "standard",
                         0,
                         true,
                         {{2, Pattern(16, 0x03)}}}});
    ASSERT_EQ(service_->Init(test::kPanel), 0);
    // Drops the messages of Init, so that the log checks in the tests can only match what the
    // tests themselves cause.
    log_.Clear();
  }

  static ColorMode S() { return test::Mode(1, 1, 1); }
  // The render intent 1 gives the intent 2, and the last argument asks for one asset name. Without
  // that name the key would not match the HDR mode.
  static ColorMode H() { return test::Mode(1, 1, 2, 1); }
  static ColorMode N() { return test::Mode(12, 1, 1); }

  // The first dither byte that the dither property returns, 0 for none.
  uint8_t CurrentDither() {
    // The result names the current mode: 0x51 for S and 0x52 for H. A result of 0 means that there
    // is no current mode or that it has no dither asset.
    HwConfigOutputParams out;
    EXPECT_EQ(Dither(&out), 0);
    if (out.hw_assets.empty()) return 0;
    EXPECT_EQ(out.hw_assets.size(), 1u);
    return ConfigOf<DitherConfig>(out.hw_assets[0]).data[0];
  }
};

// The checks are broken one at a time: first the length, then the pointer, then the version inside
// the list. Each refusal must leave the list empty, and the same payload must work once the
// version is right again.
TEST_F(QueryTest, ModeListChecksItsPayload) {
  ColorModeList list;
  VelkKezPayload payload = test::PayloadOf(&list, kModesList);
  payload.len = 31;
  EXPECT_EQ(service_->GetProperty(&payload), -22);
  EXPECT_TRUE(log_.Has(kError, "VelkModeParser::GetModesList():"));
  EXPECT_TRUE(log_.Has(kError, " len of Input params act 31 exp 32"));

  payload = test::PayloadOf(&list, kModesList);
  payload.payload = nullptr;
  EXPECT_EQ(service_->GetProperty(&payload), -22);
  // A null payload is reported by the same message as a wrong length, which is why it shows two
  // equal lengths here.
  EXPECT_TRUE(log_.Has(kError, " len of Input params act 32 exp 32"));

  list.version = 32;  // its size, not its version
  payload = test::PayloadOf(&list, kModesList);
  EXPECT_EQ(service_->GetProperty(&payload), -22);
  EXPECT_TRUE(log_.Has(kError, "VelkModeParser::VersionCheck():"));
  EXPECT_TRUE(log_.Has(
      kError, " Invalid version : exp version 104, actual version 32"));
  EXPECT_TRUE(list.modes.empty());

  // The list is appended to, behind what the caller put there.
  list.version = 104;
  list.modes.push_back(test::Mode(77, 77, 77));
  ASSERT_EQ(service_->GetProperty(&payload), 0);
  // One element from the caller plus the three listed modes. The caller's entry keeps index 0, so
  // the service's modes start at index 1.
  ASSERT_EQ(list.modes.size(), 4u);
  EXPECT_EQ(list.modes[0].gamut, 77);
  EXPECT_EQ(list.modes[1].intent, 1);
  EXPECT_EQ(list.modes[2].intent, 2);
  ASSERT_EQ(list.modes[2].asset_names.size(), 1u);
  EXPECT_EQ(list.modes[2].asset_names[0], "PostBlendHdrBlob");
  EXPECT_EQ(list.modes[2].intent_name, "standard");
  EXPECT_EQ(list.modes[3].gamut, 12);
}

// The first two requests use existing codes with the wrong number of asset names, H without its
// name and S with one too many; the third uses an intent that is not listed. All fail and leave
// the output at the caller's single element.
TEST_F(QueryTest, ModeKeyIsCodesAndTheNumberOfAssetNames) {
  HwConfigOutputParams out;
  out.hw_assets.emplace_back();  // the caller's own element
  EXPECT_EQ(Fetch(kModeRenderIntent, test::Mode(1, 1, 2, 0), &out), -22);
  EXPECT_EQ(Fetch(kModeSwAssets, test::Mode(1, 1, 1, 1), &out), -22);
  EXPECT_EQ(Fetch(kModeRenderIntent, test::Mode(1, 1, 3), &out), -22);
  EXPECT_EQ(out.hw_assets.size(), 1u);

  ColorMode other_texts = H();
  // Only the number of asset names belongs to the key, so neither a different name nor a different
  // intent name prevents the match.
  other_texts.asset_names[0] = "SomethingElse";
  other_texts.intent_name = "vivid";
  EXPECT_EQ(Fetch(kModeRenderIntent, other_texts, &out), 0);
  EXPECT_EQ(out.hw_assets.size(), 3u);  // appended behind the caller's
}

// Types 2 and 20 are answered by the render-intent operation, types 23 and 28 by the
// software-asset one. S has none of the latter, and that is a success with an empty result, not an
// error.
TEST_F(QueryTest, TheTwoOperationsSplitTheAssetsOfAMode) {
  EXPECT_EQ(test::NamesOf(Fetch(kModeRenderIntent, H())),
            (std::vector<std::string>{"PostBlendPCC", "PostBlendDither"}));
  EXPECT_EQ(test::NamesOf(Fetch(kModeSwAssets, H())),
            (std::vector<std::string>{"PostBlendDE", "PostBlendHdrBlob"}));
  EXPECT_TRUE(Fetch(kModeSwAssets, S()).empty());
  EXPECT_EQ(Fetch(kModeRenderIntent, S()).size(), 2u);
}

TEST_F(QueryTest, OnlyModeRenderIntentMakesAModeCurrent) {
  HwConfigOutputParams untouched;
  untouched.hw_assets.emplace_back();
  // The marker name shows whether the property left the output alone or replaced it; a size check
  // could not tell, because both leave one element.
  untouched.hw_assets[0].name = "caller";
  EXPECT_EQ(Dither(&untouched), 0);
  EXPECT_TRUE(
      log_.Has(kInfo, " curr_mode_ is not set, no color mode is applied"));
  ASSERT_EQ(untouched.hw_assets.size(), 1u);
  EXPECT_EQ(untouched.hw_assets[0].name, "caller");

  Fetch(kModeSwAssets, H());
  // H does have a dither asset, so 0 can only mean that the software-asset request did not make it
  // current.
  EXPECT_EQ(CurrentDither(), 0);

  Fetch(kModeRenderIntent, H());
  EXPECT_EQ(CurrentDither(), 0x52);
  Fetch(kModeRenderIntent, S());
  EXPECT_EQ(CurrentDither(), 0x51);

  // A failed request leaves the current mode.
  HwConfigOutputParams out;
  EXPECT_EQ(Fetch(kModeRenderIntent, test::Mode(5, 5, 5), &out), -22);
  EXPECT_EQ(CurrentDither(), 0x51);

  // A current mode without a dither asset leaves the output as it was.
  Fetch(kModeRenderIntent, N());
  EXPECT_EQ(Dither(&untouched), 0);
  ASSERT_EQ(untouched.hw_assets.size(), 1u);
  EXPECT_EQ(untouched.hw_assets[0].name, "caller");

  // With one, the output holds exactly that asset, whatever it held.
  Fetch(kModeRenderIntent, H());
  EXPECT_EQ(Dither(&untouched), 0);
  ASSERT_EQ(untouched.hw_assets.size(), 1u);
  EXPECT_EQ(untouched.hw_assets[0].name, "PostBlendDither");
  EXPECT_EQ(untouched.hw_assets[0].size, 96u);

  // Init unsets it.
  ASSERT_EQ(service_->Init(test::kPanel), 0);
  EXPECT_EQ(CurrentDither(), 0);
}

// Lengths and versions must match exactly: one byte more is refused just like one less. Each row
// breaks a single field of an otherwise valid request and names the message that must result.
TEST_F(QueryTest, ModeOperationsCheckBothPayloads) {
  struct {
    uint32_t in_len, in_version, out_len, out_version;
    bool null_in, null_out;
    const char* message;
  } cases[] = {
      {2919, 2920, 32, 32, false, false,
       "len of Input params exp 2920 act 2919 output exp 32 act 32"},
      {2920, 2920, 33, 32, false, false,
       "len of Input params exp 2920 act 2920 output exp 32 act 33"},
      {2920, 2919, 32, 32, false, false,
       "Invalid version : exp version 2920, actual version 2919"},
      {2920, 24, 32, 32, false, false,
       "Invalid version : exp version 2920, actual version 24"},
      {2920, 2920, 32, 31, false, false,
       "Invalid version : exp version 32, actual version 31"},
      {2920, 2920, 32, 32, true, false, "Invalid params : p "},
      {2920, 2920, 32, 32, false, true, "Invalid params : p "},
  };
  // S is made current while the refused requests ask for H. If one of them changed the current
  // mode before failing, the dither byte at the end would be 0x52 instead of 0x51.
  Fetch(kModeRenderIntent, S());
  for (const auto& c : cases) {
    for (VelkKezOps op : {kModeRenderIntent, kModeSwAssets}) {
      SCOPED_TRACE(c.message);
      ModeRenderInputParams input;
      input.version = c.in_version;
      input.mode = H();
      HwConfigOutputParams output;
      output.version = c.out_version;
      VelkKezPayload in = test::PayloadOf(&input);
      in.len = c.in_len;
      // PayloadOf fills in a valid payload first and the row's defect is written over it, so the
      // order of these lines matters.
      if (c.null_in) in.payload = nullptr;
      VelkKezPayload out = test::PayloadOf(&output);
      out.len = c.out_len;
      if (c.null_out) out.payload = nullptr;
      log_.Clear();
      EXPECT_EQ(service_->ProcessOps(op, in, &out), -22);
      EXPECT_TRUE(log_.Has(kError, c.message));
      EXPECT_TRUE(output.hw_assets.empty());
    }
  }
  EXPECT_EQ(CurrentDither(), 0x51);  // still S
}

TEST_F(QueryTest, DispatchRefusesUnknownCodesAndWrongVersions) {
  ColorModeList list;
  HwConfigOutputParams output;
  PostBlendHwCaps caps;
  // A length that both gamma setters accept, so that the refusals below are due to the property
  // code or the version and not to the value.
  caps.num_of_entries = 16;
  for (uint32_t prop : {1u, 12u, 0u, 9u}) {
    VelkKezPayload payload = test::PayloadOf(&caps, prop);
    EXPECT_EQ(service_->SetProperty(payload), -22);
    EXPECT_TRUE(log_.Has(kError, "VelkModeParser::SetProperty():"));
    EXPECT_TRUE(log_.Has(
        kError, " Invalid prop " + std::to_string(prop) + ", function "));
  }
  for (uint32_t prop : {6u, 7u, 8u, 2u}) {
    VelkKezPayload payload = test::PayloadOf(&list, prop);
    EXPECT_EQ(service_->GetProperty(&payload), -22);
    EXPECT_TRUE(log_.Has(
        kError, " Invalid prop " + std::to_string(prop) + ", function "));
  }
  EXPECT_TRUE(list.modes.empty());

  ModeRenderInputParams input;
  input.mode = S();
  VelkKezPayload in = test::PayloadOf(&input);
  VelkKezPayload out = test::PayloadOf(&output);
  // The value 2 is neither of the two operations used in these tests; the cast is needed to pass
  // it through the enum parameter.
  EXPECT_EQ(service_->ProcessOps(static_cast<VelkKezOps>(2), in, &out), -22);
  EXPECT_TRUE(log_.Has(kError, "VelkModeParser::ProcessOps():"));
  EXPECT_TRUE(log_.Has(kError, " Invalid ops 2"));
  EXPECT_EQ(service_->ProcessOps(kModeRenderIntent, in, nullptr), -22);
  EXPECT_TRUE(log_.Has(kError, " Invalid params init_done_ 1 output "));
  EXPECT_TRUE(output.hw_assets.empty());

  // Version 24 is the only one accepted. Its neighbours on both sides are tried because a newer
  // version is refused just like an older one.
  for (uint32_t version : {23u, 25u, 0u}) {
    VelkKezPayload get = test::PayloadOf(&list, kModesList);
    get.version = version;
    VelkKezPayload set = test::PayloadOf(&caps, kPostBlendGamutConfig);
    set.version = version;
    EXPECT_EQ(service_->GetProperty(&get), -22);
    EXPECT_EQ(service_->SetProperty(set), -22);
    EXPECT_TRUE(log_.Has(kError,
                         " Invalid params : init_done_ 1, actual "
                         "version " +
                             std::to_string(version) + " exp version 24"));
  }
  EXPECT_TRUE(list.modes.empty());
  EXPECT_EQ(service_->GetProperty(nullptr), -22);
}

// The requests after DeInit carry correct versions and lengths, so the messages must name the
// cleared init flag as the reason. The later Init gives three modes again, not six.
TEST_F(QueryTest, DeInitRefusesRequestsUntilTheNextInit) {
  ASSERT_EQ(service_->DeInit(), 0);
  ColorModeList list;
  VelkKezPayload payload = test::PayloadOf(&list, kModesList);
  EXPECT_EQ(service_->GetProperty(&payload), -22);
  EXPECT_TRUE(log_.Has(kError,
                       " Invalid params : init_done_ 0, actual "
                       "version 24 exp version 24"));
  EXPECT_EQ(SetCaps(kPostBlendGammaConfig, 16), -22);
  HwConfigOutputParams out;
  EXPECT_EQ(Fetch(kModeRenderIntent, S(), &out), -22);
  EXPECT_TRUE(log_.Has(kError, " Invalid params init_done_ 0 output "));

  ASSERT_EQ(service_->Init(test::kPanel), 0);
  EXPECT_EQ(Modes().size(), 3u);
}

TEST_F(QueryTest, RecordsOutliveTheServiceObject) {
  // Hardware assets come first, so the order is PCC, dither, DE and HDR blob; the indexes below
  // depend on it.
  std::vector<HwConfigPayload> assets = AllAssets(H());
  service_.reset();
  ASSERT_EQ(assets.size(), 4u);
  EXPECT_EQ(ConfigOf<PccConfig>(assets[0]).data[15], 0x02 + 15);
  EXPECT_EQ(ConfigOf<DitherConfig>(assets[1]).data[7], 0x52 + 7);
  EXPECT_EQ(ConfigOf<DETuningConfig>(assets[2]).params[43], 0x62 + 43);
  EXPECT_EQ(ConfigOf<HdrConfig>(assets[3]).blob.size(), 9u);
  // With the service destroyed and the temporary outputs gone, this vector is the only owner left.
  // A higher count would mean that something still holds the records.
  for (const HwConfigPayload& a : assets) EXPECT_EQ(a.config.use_count(), 1);
}

// ---------------------------------------------------------------------------
// Post-blend properties

TEST_F(QueryTest, PostBlendSettersCheckLengthAndTableLength) {
  // The gamma and inverse-gamma setters accept 1 to 1024 entries, and each limit is tested on both
  // sides. The gamut setter does not limit the number: 0 and 5000 are both accepted.
  struct {
    VelkKezProperty prop;
    uint32_t entries;
    int result;
  } cases[] = {
      {kPostBlendGammaConfig, 1, 0},      {kPostBlendGammaConfig, 1024, 0},
      {kPostBlendGammaConfig, 0, -22},    {kPostBlendGammaConfig, 1025, -22},
      {kPostBlendInvGammaConfig, 1, 0},   {kPostBlendInvGammaConfig, 1024, 0},
      {kPostBlendInvGammaConfig, 0, -22}, {kPostBlendInvGammaConfig, 1025, -22},
      {kPostBlendGamutConfig, 0, 0},      {kPostBlendGamutConfig, 5000, 0},
  };
  for (const auto& c : cases) {
    log_.Clear();
    EXPECT_EQ(SetCaps(c.prop, c.entries), c.result)
        << c.prop << " " << c.entries;
    EXPECT_EQ(log_.Has(kError, " Invalid of num_of_entries " +
                                   std::to_string(c.entries)),
              c.result != 0);
  }
  // The entry count is valid here, so only the short length or the null pointer can cause the
  // refusal. The length is put right before the pointer is cleared, so that one defect is tested
  // at a time.
  for (VelkKezProperty prop : {kPostBlendGammaConfig, kPostBlendInvGammaConfig,
                               kPostBlendGamutConfig}) {
    PostBlendHwCaps caps;
    caps.num_of_entries = 16;
    VelkKezPayload payload = test::PayloadOf(&caps, prop);
    payload.len = 39;
    log_.Clear();
    EXPECT_EQ(service_->SetProperty(payload), -22);
    EXPECT_TRUE(log_.Has(kError, " len of Input params act 39 exp 40"));
    payload.len = 40;
    payload.payload = nullptr;
    EXPECT_EQ(service_->SetProperty(payload), -22);
  }
  HwConfigOutputParams out;
  VelkKezPayload dither = test::PayloadOf(&out, kPbDitherHwConfig);
  dither.len = 24;
  EXPECT_EQ(service_->GetProperty(&dither), -22);
  EXPECT_TRUE(log_.Has(kError, " len of Input params act 24 exp 32"));
  out.version = 64;
  dither.len = 32;
  EXPECT_EQ(service_->GetProperty(&dither), -22);
  EXPECT_TRUE(
      log_.Has(kError, " Invalid version : exp version 32, actual version 64"));
}

TEST_F(ServiceTest, NewTableLengthsApplyToModesAddedByTheNextInit) {
  // The modes differ only in key and gamma length. The inverse-gamma payload stays at 10 entries,
  // so any difference in the inverse-gamma table length comes from the setters.
  auto gamma_mode = [](int id, int render_intent, uint32_t gc_entries) {
    return ModeSpec{
        id,
        "m" + std::to_string(id),
        "srgb",
        "sdr",
        "standard",
        render_intent,
        true,
        {{7, GammaPayload(0, 10)}, {8, GammaPayload(0, gc_entries)}}};
  };
  // The first Init runs before any setter, so this mode is built with the default inverse-gamma
  // length of 257.
  test::WriteGeneric(root_, {gamma_mode(0, 0, 10)});
  ASSERT_EQ(service_->Init(test::kPanel), 0);
  ASSERT_EQ(SetCaps(kPostBlendInvGammaConfig, 64), 0);
  ASSERT_EQ(SetCaps(kPostBlendGammaConfig, 20), 0);
  // Refused: the stored lengths stay 64 and 20.
  ASSERT_EQ(SetCaps(kPostBlendInvGammaConfig, 0), -22);
  ASSERT_EQ(SetCaps(kPostBlendGammaConfig, 1025), -22);

  test::WriteGeneric(root_, {gamma_mode(0, 0, 10), gamma_mode(1, 1, 10),
                             gamma_mode(2, 2, 21)});
  log_.Clear();
  ASSERT_EQ(service_->Init(test::kPanel), 0);

  // The temporary vector from Fetch lives to the end of the full expression, so the pointer from
  // Asset is still good when the size is read. The size itself is returned by value.
  auto igc_length = [&](const ColorMode& key) {
    return ConfigOf<GammaPostBlendConfig>(
               *Asset(Fetch(kModeRenderIntent, key), "PostBlendIGC"))
        .c0.size();
  };
  // The second Init reads the mode with id 0 again, but its key is already listed. The old record
  // stays, with its old length, although the setter has been called since.
  EXPECT_EQ(igc_length(test::Mode(1, 1, 1)), 257u);  // listed before
  // The table has the length from the setter, 64, and not the 10 entries of the payload.
  EXPECT_EQ(igc_length(test::Mode(1, 1, 2)), 64u);   // added now
  // 21 gamma entries exceed the new length of 20: that mode is dropped.
  EXPECT_TRUE(
      log_.Has(kError, "VelkModeParser::CreateColorModeFromVelkMode():"));
  EXPECT_TRUE(log_.Has(kError, " Failed to convert hw asset: 8, ret = -22"));
  EXPECT_TRUE(log_.Has(kError, "VelkModeParser::Init():"));
  EXPECT_TRUE(
      log_.Has(kError, " Failed to create kez mode base on velk mode id: 2"));
  // The mode converted earlier and the new one with id 1. The mode with id 2 is left out, and Init
  // still returned 0.
  EXPECT_EQ(Modes().size(), 2u);
}

}  // namespace
}  // namespace velk
