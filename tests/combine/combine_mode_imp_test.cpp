// The merge rules of the real combiner, reached through the factory.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "combine/combine_mode_interface.h"
#include "platform/properties.h"
#include "tests/combine/mode_builder.h"
#include "tests/support/capture.h"

namespace {

using velk::test::ModeState;
using velk::test::Snapshot;

// Checks which factory features CombineMode copies into a generic mode, when it refuses to, and
// what it logs. The tests build a pair of modes, edit it where needed, take snapshots, call the
// combiner and compare the state afterwards with the snapshots. The fixture must set the property
// before it asks the factory function for a combiner, because the tests need the enabled one.
// Accepted pairs, refusals and failing copies each have a table, and ExpectMergedFrom holds the
// rules for a successful merge.
constexpr char kProperty[] = "vendor.display.velk.mode_combine";
// The feature types a merge takes from the factory mode. A type is also the index of its slot in
// `features`, so IsMergedType can be asked with a slot number.
constexpr uint32_t kMerged[] = {3, 4, 7, 8};

bool IsMergedType(size_t type) {
  for (uint32_t t : kMerged)
    if (t == type) return true;
  return false;
}

// Gives each test a fresh combiner and a ready generic mode. The property lives outside the
// fixture, so TearDown sets it to null again to keep the "1" from reaching later tests.
class CombineModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    property_set(kProperty, "1");
    bool enabled = false;
    combiner_.reset(GetCombineModeInterface(&enabled));
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to judge merge
    // rules on a combiner that is not enabled.
    ASSERT_TRUE(enabled);
    velk::test::MakeGenericMode(generic_);
  }
  void TearDown() override { property_set(kProperty, nullptr); }

  // The merged slots of `generic` hold their own copies of the factory
  // features; every other slot and field is as in `before`.
  static void ExpectMergedFrom(const orv::DispMode& generic,
                               const ModeState& before,
                               const orv::DispMode& factory) {
    const ModeState after = Snapshot(generic);
    for (size_t t = 0; t < after.features.size(); ++t) {
      SCOPED_TRACE("slot " + std::to_string(t));
      if (!IsMergedType(t)) {
        EXPECT_EQ(after.features[t], before.features[t]);
        continue;
      }
      const orv::DispFeature* copy = generic.features[t];
      const orv::DispFeature* source = factory.features[t];
      // Guards the dereferences below. It leaves only this helper, not the calling test, which
      // carries on with its next check.
      ASSERT_NE(copy, nullptr);
      // The slot must hold a feature object of its own; with a shared one, deleting the factory
      // mode would take the feature away from the generic mode.
      EXPECT_NE(copy, source);
      EXPECT_EQ(copy->feature_type, t);
      EXPECT_EQ(copy->disable, source->disable);
      EXPECT_EQ(copy->data_size, source->data_size);
      EXPECT_EQ(after.features[t].bytes, velk::test::StateOf(source).bytes);
      // Without data there need be no buffer, and two null pointers would fail the inequality
      // check, so the ownership checks apply to non-empty payloads only.
      if (copy->data_size > 0) {
        EXPECT_TRUE(copy->owns_data);
        EXPECT_NE(copy->raw_data, source->raw_data);
      }
    }
    // Clearing the features in both copies lets one comparison cover the rest of the mode, so a
    // field added to ModeState is checked without a change here.
    ModeState rest = after, rest_before = before;
    rest.features.clear();
    rest_before.features.clear();
    EXPECT_EQ(rest, rest_before);
  }

  std::unique_ptr<orv::CombineModeInterface> combiner_;
  orv::DispMode generic_;
};

// Two modes that must merge: their ids, and the text put into each one's `dynamic_range`.
struct Pair {
  int generic_id, factory_id;
  const char* generic_range;
  const char* factory_range;
};

// Id edges of both ranges (generic ids have no lower bound), and dynamic
// ranges that are not the word "hdr".
constexpr Pair kMergingPairs[] = {
    {999, 1000, "sdr", "sdr"},
    {-1, 1999, "", ""},
    {0, 1500, "HDR", "sdr"},
};

TEST_F(CombineModeTest, MergesExactlyTheMergedTypes) {
  for (const Pair& p : kMergingPairs) {
    SCOPED_TRACE(std::to_string(p.generic_id) + " with " +
                 std::to_string(p.factory_id));
    orv::DispMode generic, factory;
    velk::test::MakeGenericMode(generic, p.generic_id);
    velk::test::MakeFactoryMode(factory);
    generic.mode_info.mode_id = p.generic_id;
    factory.mode_info.mode_id = p.factory_id;
    // The "HDR" row merges while "hdr" is refused in kRefusals, which pins the test for that word
    // as case-sensitive.
    std::strcpy(generic.mode_info.dynamic_range, p.generic_range);
    std::strcpy(factory.mode_info.dynamic_range, p.factory_range);
    const ModeState before = Snapshot(generic);
    const ModeState factory_before = Snapshot(factory);
    // Starts capturing only after both modes are built, so that the empty log expected below
    // speaks for CombineMode alone: a successful merge writes nothing.
    velk::test::CaptureDebugHandler log;

    EXPECT_EQ(combiner_->CombineMode(&generic, factory), orv::kCombineMerged);

    ExpectMergedFrom(generic, before, factory);
    EXPECT_EQ(Snapshot(factory), factory_before);
    EXPECT_TRUE(log.lines().empty());
  }
}

// The copies outlive the factory mode they came from, and two generic modes
// do not share them either.
TEST_F(CombineModeTest, OneFactoryModeMergesIntoTwoGenericModes) {
  auto factory = std::make_unique<orv::DispMode>();
  velk::test::MakeFactoryMode(*factory);
  orv::DispMode other;
  velk::test::MakeGenericMode(other, 6, "sRGB Vivid");
  const ModeState before = Snapshot(generic_);
  const ModeState other_before = Snapshot(other);

  EXPECT_EQ(combiner_->CombineMode(&generic_, *factory), orv::kCombineMerged);
  EXPECT_EQ(combiner_->CombineMode(&other, *factory), orv::kCombineMerged);
  ExpectMergedFrom(generic_, before, *factory);
  ExpectMergedFrom(other, other_before, *factory);
  // ExpectMergedFrom has compared each mode with the factory only; this shows that the two generic
  // modes do not share a buffer with each other.
  for (uint32_t t : {3u, 7u, 8u})
    EXPECT_NE(generic_.features[t]->raw_data, other.features[t]->raw_data);

  // The expected bytes are copied out first, because the next statement destroys the factory mode
  // they are read from. Had a generic mode kept a pointer into it, the comparisons after the reset
  // would read freed memory.
  const std::vector<uint8_t> gamut =
      velk::test::StateOf(factory->features[3]).bytes;
  factory.reset();
  EXPECT_EQ(velk::test::StateOf(generic_.features[3]).bytes, gamut);
  EXPECT_EQ(velk::test::StateOf(other.features[3]).bytes, gamut);
}

// One way to spoil a pair that would otherwise merge. `edit` is a plain function pointer, so the
// lambdas in the table cannot capture anything.
struct Refusal {
  const char* what;
  void (*edit)(orv::DispMode& generic, orv::DispMode& factory);
  const char* warning;  // the one line on entry 2, or null for none
};

// The id rows sit just outside the accepted ranges: 999 is the highest generic id, and factory ids
// run from 1000 to 1999. In the messages, client_type 0 stands for the generic mode and 1 for the
// factory mode.
const Refusal kRefusals[] = {
    {"generic id 1000",
     [](orv::DispMode& g, orv::DispMode&) { g.mode_info.mode_id = 1000; },
     "CombineMode::ModeIdInvalid: Invalid mode_id 1000 for client_type 0"},
    {"factory id 999",
     [](orv::DispMode&, orv::DispMode& f) { f.mode_info.mode_id = 999; },
     "CombineMode::ModeIdInvalid: Invalid mode_id 999 for client_type 1"},
    {"factory id 2000",
     [](orv::DispMode&, orv::DispMode& f) { f.mode_info.mode_id = 2000; },
     "CombineMode::ModeIdInvalid: Invalid mode_id 2000 for client_type 1"},
    {"id refused before IsMerge",
     [](orv::DispMode& g, orv::DispMode&) {
       // Breaks two rules at once. The warning expected is the one about the id, which fixes the
       // order: the id is checked before `is_merge`.
       g.mode_info.mode_id = 1000;
       g.mode_info.is_merge = false;
     },
     "CombineMode::ModeIdInvalid: Invalid mode_id 1000 for client_type 0"},
    {"IsMerge false",
     [](orv::DispMode& g, orv::DispMode&) { g.mode_info.is_merge = false; },
     "CombineMode::CombineMode: Skip mode merge for mode sRGB"},
    {"factory type 4 missing",
     [](orv::DispMode&, orv::DispMode& f) {
       delete f.features[4];
       // The mode owns its features, so the slot must not keep the deleted pointer, or the feature
       // would be freed a second time with the mode.
       f.features[4] = nullptr;
     },
     "CombineMode::CombineMode: Invalid feature of factory mode:(1000) was "
     "enabled"},
    {"factory type 7 disabled",
     [](orv::DispMode&, orv::DispMode& f) { f.features[7]->disable = true; },
     "CombineMode::CombineMode: Invalid feature of factory mode:(1000) was "
     "enabled"},
    {"generic hdr",
     [](orv::DispMode& g, orv::DispMode&) {
       std::strcpy(g.mode_info.dynamic_range, "hdr");
     },
     "CombineMode::CombineMode: Invalid ColorGamut or DynamicRange "},
    {"factory hdr",
     [](orv::DispMode&, orv::DispMode& f) {
       std::strcpy(f.mode_info.dynamic_range, "hdr");
     },
     "CombineMode::CombineMode: Invalid ColorGamut or DynamicRange "},
    {"generic gamut empty",
     [](orv::DispMode& g, orv::DispMode&) { g.mode_info.color_gamut[0] = 0; },
     "CombineMode::CombineMode: Invalid ColorGamut or DynamicRange "},
    {"factory gamut empty",
     [](orv::DispMode&, orv::DispMode& f) { f.mode_info.color_gamut[0] = 0; },
     "CombineMode::CombineMode: Invalid ColorGamut or DynamicRange "},
    {"gamuts differ",
     [](orv::DispMode&, orv::DispMode& f) {
       // Differing gamuts are an ordinary mismatch, refused without a warning, whereas an empty
       // gamut in either mode is reported.
       std::strcpy(f.mode_info.color_gamut, "dcip3");
     },
     nullptr},
    {"gamuts differ in case",
     [](orv::DispMode&, orv::DispMode& f) {
       std::strcpy(f.mode_info.color_gamut, "SRGB");
     },
     nullptr},
};

TEST_F(CombineModeTest, RefusedPairsStayUnchanged) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.what);
    orv::DispMode generic, factory;
    velk::test::MakeGenericMode(generic);
    velk::test::MakeFactoryMode(factory);
    r.edit(generic, factory);
    // Taken after the edit, so the comparison below shows what CombineMode did and not what the
    // table row changed.
    const ModeState generic_before = Snapshot(generic);
    const ModeState factory_before = Snapshot(factory);
    velk::test::CaptureDebugHandler log;

    EXPECT_EQ(combiner_->CombineMode(&generic, factory),
              orv::kCombineNotMerged);

    EXPECT_EQ(Snapshot(generic), generic_before);
    EXPECT_EQ(Snapshot(factory), factory_before);
    // Stays empty for a row without a warning, so the comparison of whole lists also fails on an
    // unexpected or repeated message.
    std::vector<std::string> warnings;
    if (r.warning != nullptr) warnings.push_back(r.warning);
    EXPECT_EQ(log.Texts('W'), warnings);
    EXPECT_TRUE(log.Texts('E').empty());
  }
}

// A null generic mode has its own result, distinct from kCombineNotMerged, and is logged as an
// error where refused pairs give warnings.
TEST_F(CombineModeTest, NullGenericModeIsInvalid) {
  orv::DispMode factory;
  velk::test::MakeFactoryMode(factory);
  const ModeState factory_before = Snapshot(factory);
  velk::test::CaptureDebugHandler log;
  EXPECT_EQ(combiner_->CombineMode(nullptr, factory),
            orv::kCombineInvalidParams);
  EXPECT_EQ(
      log.Texts('E'),
      std::vector<std::string>{"CombineMode::CombineMode: Invalid parameters"});
  EXPECT_EQ(Snapshot(factory), factory_before);
}

// A mode name that fills its whole field without a terminator reaches the
// merge messages cut at the field's end; the fields after it stay out.
TEST_F(CombineModeTest, MessagesReadNamesNoFurtherThanTheirField) {
  const std::string full(orv::kModeStringLength, 'n');
  orv::DispMode generic, factory;
  velk::test::MakeGenericMode(generic);
  velk::test::MakeFactoryMode(factory);
  for (orv::DispMode* mode : {&generic, &factory}) {
    // Copies exactly the field's length. A strcpy would also write its terminator, one byte past
    // the name and into the next field.
    std::memcpy(mode->mode_info.name, full.data(), full.size());
    // If a message read on past the name, this byte would show up in its text. A zero there would
    // end the string by chance and hide the overrun.
    mode->mode_info.is_default_mode = true;  // a non-zero byte right after
  }
  {
    // The inner scope ends this capture before the second one is created, so each sees only the
    // messages of its own call.
    velk::test::CaptureDebugHandler log;
    generic.mode_info.is_merge = false;
    EXPECT_EQ(combiner_->CombineMode(&generic, factory),
              orv::kCombineNotMerged);
    EXPECT_EQ(
        log.Texts('W'),
        std::vector<std::string>{
            "CombineMode::CombineMode: Skip mode merge for mode " + full});
    // Without this the second call would stop at the same warning and never reach the message
    // about a failed merge.
    generic.mode_info.is_merge = true;
  }
  delete factory.features[7];
  // Claims 16 bytes but has no buffer. The feature is enabled, so the pair passes the earlier
  // checks and fails only when the payload is copied.
  factory.features[7] = new orv::DispFeature(false, 7, 16, nullptr);
  velk::test::CaptureDebugHandler log;
  EXPECT_EQ(combiner_->CombineMode(&generic, factory), orv::kCombineNotMerged);
  // Fatal, because the next check indexes the second entry. The first line reports the feature
  // that failed, the second names both modes.
  ASSERT_EQ(log.Texts('E').size(), 2u);
  EXPECT_EQ(log.Texts('E')[1],
            "CombineMode::CombineMode: Failed to merge color mode: " + full +
                " with " + full);
}

// A factory feature that passes the checks made before merging but cannot be copied, with the
// error its type must produce. The size 0x80000000 is 2147483648, one more than a 32-bit int can
// hold, which is why the message shows it as -2147483648.
struct MergeFailure {
  const char* what;
  uint32_t type;
  uint32_t data_size;  // claimed, with no payload buffer behind it
  const char* error;
};

// A factory feature whose payload cannot be copied fails the whole merge:
// the generic mode keeps all of its own features, also those of the types
// before the failing one.
const MergeFailure kMergeFailures[] = {
    {"null payload", 7, 16,
     "CombineMode::MergeMode: Failed to merged feature object. type:7"},
    {"size beyond int", 8, 0x80000000u,
     "CombineMode::MergeMode: Failed to allocate feature object. type:8, "
     "size:-2147483648, disable:0"},
};

TEST_F(CombineModeTest, FailedMergeLeavesGenericModeWhole) {
  for (const MergeFailure& m : kMergeFailures) {
    SCOPED_TRACE(m.what);
    orv::DispMode generic, factory;
    velk::test::MakeGenericMode(generic);
    velk::test::MakeFactoryMode(factory);
    delete factory.features[m.type];
    factory.features[m.type] =
        new orv::DispFeature(false, m.type, m.data_size, nullptr);
    const ModeState before = Snapshot(generic);
    velk::test::CaptureDebugHandler log;

    EXPECT_EQ(combiner_->CombineMode(&generic, factory),
              orv::kCombineNotMerged);

    // Types 3 and 4 copy without trouble in both rows, so a merge that replaced slots one at a
    // time would already have changed the generic mode by the time type 7 or 8 fails.
    EXPECT_EQ(Snapshot(generic), before);
    // Compares the whole list, so the order counts as well: the error about the feature comes
    // first, then the one naming both modes.
    EXPECT_EQ(log.Texts('E'),
              (std::vector<std::string>{
                  m.error,
                  "CombineMode::CombineMode: Failed to merge color "
                  "mode: sRGB with Factory sRGB"}));
  }
}

}  // namespace
