// Ownership rules and factories of the display-mode records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "records/disp_feature.h"
#include "records/disp_luts.h"
#include "records/disp_mode.h"
#include "records/mode_info_list.h"

namespace orv {
namespace {

// With n of 0 this returns true without reading p, and it never checks p for null, so the tests
// assert that the buffer exists before they call it.
bool AllZero(const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

// Owning records must not be copied by the compiler: a copy would free the
// same buffer twice.
static_assert(!std::is_copy_constructible_v<DispFeature>);
// Assignment is checked apart from copying because a memberwise one would also lose the buffer the
// target already held.
static_assert(!std::is_copy_assignable_v<DispFeature>);
static_assert(!std::is_copy_constructible_v<PccLut>);
static_assert(!std::is_copy_constructible_v<DispLut<PccLut>>);
static_assert(!std::is_copy_constructible_v<DispLuts>);
static_assert(!std::is_copy_constructible_v<DispMode>);
static_assert(!std::is_copy_assignable_v<DispMode>);
static_assert(!std::is_copy_constructible_v<DispModes>);
static_assert(!std::is_copy_constructible_v<ModeInfoList>);
static_assert(!std::is_copy_constructible_v<ModeInfoListAll>);
// The value records are copied whole into modes.
static_assert(std::is_trivially_copyable_v<UserFeature>);
// A std::string member would break this: the name has to live inside the record, so that copying
// its bytes copies the text.
static_assert(std::is_trivially_copyable_v<ModeInfo>);

TEST(DispFeature, InitAllocatesZeroedOwnedPayload) {
  // Init takes type, size, disable, while the constructor takes disable, type, size, data. Bool
  // and integers convert silently, so swapped arguments still compile. The caller must delete the
  // result.
  std::unique_ptr<DispFeature> f(DispFeature::Init(7, 10, true));
  EXPECT_TRUE(f->disable);
  EXPECT_EQ(f->feature_type, 7u);
  EXPECT_EQ(f->data_size, 10u);
  ASSERT_NE(f->raw_data, nullptr);
  EXPECT_TRUE(f->owns_data);
  EXPECT_TRUE(AllZero(f->raw_data, 10));
}

// Init zeroes the payload itself: memory that held other bytes before does
// not show through.
TEST(DispFeature, InitZeroesReusedMemory) {
  // The allocator may hand the block just freed to Init, and the 0xa5 bytes would then show if the
  // zeroing were missing. Several sizes are tried because allocators commonly treat small and
  // large blocks differently.
  for (int size : {10, 4096, 117912}) {
    const size_t n = static_cast<size_t>(size);
    unsigned char* used = new unsigned char[n];
    std::memset(used, 0xa5, n);
    delete[] used;
    std::unique_ptr<DispFeature> f(DispFeature::Init(3, size, false));
    ASSERT_NE(f->raw_data, nullptr);
    EXPECT_TRUE(AllZero(f->raw_data, n)) << size << " bytes";
  }
}

// A size of 0 gives a null buffer, unlike PccLut::Init(0), which gives a real array of no
// elements.
TEST(DispFeature, InitWithZeroSizeHasNoBuffer) {
  std::unique_ptr<DispFeature> f(DispFeature::Init(3, 0, false));
  EXPECT_EQ(f->raw_data, nullptr);
  EXPECT_FALSE(f->owns_data);
}

TEST(DispFeature, NegativeSizeThrowsWithoutLeak) {
  // The leak check of the sanitizer build catches a half-built record.
  EXPECT_THROW(DispFeature::Init(3, -1, false), std::bad_alloc);
  // No pointer reaches the caller when Init throws, so Init itself has to release whatever it had
  // built by then. Types derived from std::bad_alloc satisfy the check too.
  EXPECT_THROW(DispFeature::Init(3, -100000, false), std::bad_alloc);
}

TEST(DispFeature, ConstructorLeavesCallersBufferAlone) {
  uint8_t buf[4] = {1, 2, 3, 4};
  {
    // The inner scope destroys f before buf is read again. The buffer is on the stack, so a
    // delete[] on it would be invalid.
    DispFeature f(false, 2, sizeof(buf), buf);
    EXPECT_FALSE(f.owns_data);
  }
  EXPECT_EQ(buf[3], 4);  // still the caller's (ASan reports a stray free)
}

TEST(DispFeature, CopyFeature) {
  std::unique_ptr<DispFeature> src(DispFeature::Init(8, 10, true));
  // The bytes 1 to 10 are all nonzero, so none of them can be mistaken for the zeroes dst starts
  // with.
  for (int i = 0; i < 10; ++i) src->raw_data[i] = static_cast<uint8_t>(i + 1);

  std::unique_ptr<DispFeature> dst(DispFeature::Init(8, 10, true));
  EXPECT_EQ(dst->CopyFeature(src.get()), 0);
  EXPECT_EQ(std::memcmp(dst->raw_data, src->raw_data, 10), 0);

  // Without a destination buffer the header is still copied.
  DispFeature empty;
  // The refusal does not roll back: afterwards data_size says 10 while raw_data is null, the same
  // state that makes a source unacceptable below.
  EXPECT_EQ(empty.CopyFeature(src.get()), -22);
  EXPECT_TRUE(empty.disable);
  EXPECT_EQ(empty.feature_type, 8u);
  EXPECT_EQ(empty.data_size, 10u);
  EXPECT_EQ(empty.raw_data, nullptr);

  // A source without payload copies nothing and succeeds.
  DispFeature zero_src;
  DispFeature zero_dst;
  // A missing destination buffer is an error only when there are bytes to copy.
  EXPECT_EQ(zero_dst.CopyFeature(&zero_src), 0);
  EXPECT_EQ(zero_dst.data_size, 0u);

  // A source whose size promises a payload it lacks is refused.
  DispFeature lying(false, 8, 10, nullptr);
  // dst has its own buffer of 10 bytes and the same type, which leaves the source's null payload
  // as the reason for the refusal.
  EXPECT_EQ(dst->CopyFeature(&lying), -22);
}

TEST(PccLut, InitZeroesPackets) {
  std::unique_ptr<PccLut> lut(PccLut::Init(3));
  EXPECT_EQ(lut->num_packets, 3);
  EXPECT_TRUE(lut->owns_packets);
  ASSERT_NE(lut->packets, nullptr);
  // 48 bytes are 16 for each of the three packets.
  EXPECT_TRUE(AllZero(lut->packets, 48));
}

TEST(PccLut, InitZeroGivesOwnedEmptyArray) {
  std::unique_ptr<PccLut> a(PccLut::Init(0));
  std::unique_ptr<PccLut> b(PccLut::Init(0));
  EXPECT_NE(a->packets, nullptr);
  EXPECT_TRUE(a->owns_packets);
  EXPECT_EQ(b->CopyData(a.get()), 0);
  EXPECT_EQ(b->num_packets, 0);
}

TEST(PccLut, NegativeCountThrows) {
  EXPECT_THROW(PccLut::Init(-2), std::bad_array_new_length);
}

TEST(PccLut, CopyData) {
  std::unique_ptr<PccLut> src(PccLut::Init(2));
  // The marker sits in the second of two packets, so a copy that stopped after the first would
  // miss it.
  src->packets[1].words[3] = 0xdeadbeef;
  std::unique_ptr<PccLut> dst(PccLut::Init(2));
  EXPECT_EQ(dst->CopyData(src.get()), 0);
  EXPECT_EQ(dst->packets[1].words[3], 0xdeadbeefu);

  PccLut bare;
  EXPECT_EQ(bare.CopyData(src.get()), -22);
  EXPECT_EQ(bare.num_packets, 2);  // the count is copied first
}

TEST(DispLuts, AddAndRemove) {
  std::unique_ptr<DispLuts> set(DispLuts::Init());
  // num_luts counts the slots, not the filled ones: it is already at its maximum while every slot
  // is null.
  EXPECT_EQ(set->num_luts, kLutTypeMax);
  for (auto* slot : set->luts) EXPECT_EQ(slot, nullptr);

  EXPECT_EQ(set->AddLut(kLutTypePcc, 4), 0);
  DispLut<PccLut>* slot = set->luts[kLutTypePcc];
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->type, kLutTypePcc);
  EXPECT_TRUE(slot->owns_lut);
  EXPECT_EQ(slot->lut->num_packets, 4);
  EXPECT_TRUE(AllZero(slot->lut->packets, 64));

  // Type 1 is a valid index into the array but still refused, and its slot must stay null.
  EXPECT_EQ(set->AddLut(static_cast<LutType>(1), 4), -22);
  EXPECT_EQ(set->luts[1], nullptr);
  set->RemoveLut(static_cast<LutType>(2));  // ignored
  EXPECT_EQ(set->luts[kLutTypePcc], slot);

  // The local slot pointer must not be used after this. The emptied place can be filled again, as
  // the last AddLut shows.
  set->RemoveLut(kLutTypePcc);
  EXPECT_EQ(set->luts[kLutTypePcc], nullptr);
  // Destroying the set with a filled slot 0 releases it (leak check).
  EXPECT_EQ(set->AddLut(kLutTypePcc, 1), 0);
}

TEST(DispLut, SlotOverForeignLutLeavesItAlone) {
  std::unique_ptr<PccLut> lut(PccLut::Init(1));
  {
    DispLut<PccLut> slot;
    slot.lut = lut.get();
    slot.owns_lut = false;
  }
  EXPECT_EQ(lut->num_packets, 1);
}

TEST(DispMode, Defaults) {
  DispMode m;
  // This is the number of slots, all of them null here. Together with the -1, true, 255 and 100
  // defaults below, it means a mode must be constructed, not just zeroed.
  EXPECT_EQ(m.num_features, 30u);
  EXPECT_FALSE(m.spare_flag);
  EXPECT_EQ(m.user_feature.white_point, 0);
  EXPECT_EQ(m.user_feature.e_value, 255u);
  EXPECT_EQ(m.user_feature.b_value, 100u);
  EXPECT_EQ(m.user_feature.r_value, 100u);
  EXPECT_EQ(m.mode_info.mode_id, 0);
  EXPECT_STREQ(m.mode_info.name, "");
  EXPECT_STREQ(m.mode_info.color_gamut, "");
  EXPECT_EQ(m.mode_info.render_intent, -1);
  EXPECT_TRUE(m.mode_info.is_merge);
  EXPECT_FALSE(m.mode_info.is_default_mode);
  for (auto* f : m.features) EXPECT_EQ(f, nullptr);
  EXPECT_EQ(m.luts, nullptr);
  EXPECT_FALSE(m.owns_luts);
}

TEST(DispMode, ConstructorCopiesRecords) {
  UserFeature uf;
  uf.white_point = -3;
  ModeInfo info;
  info.mode_id = 42;
  std::strcpy(info.name, "vivid");
  DispMode m(uf, info);
  EXPECT_EQ(m.user_feature.white_point, -3);
  EXPECT_EQ(m.mode_info.mode_id, 42);
  EXPECT_STREQ(m.mode_info.name, "vivid");
}

TEST(DispMode, InitOwnsEmptyLutSet) {
  std::unique_ptr<DispMode> m(DispMode::Init(UserFeature(), ModeInfo()));
  ASSERT_NE(m->luts, nullptr);
  EXPECT_TRUE(m->owns_luts);
  EXPECT_EQ(m->luts->num_luts, 5);
  for (auto* slot : m->luts->luts) EXPECT_EQ(slot, nullptr);
  // A mode that has a set refuses another, since replacing the pointer would lose the one it owns.
  EXPECT_EQ(m->AllocateLuts(), -22);
}

TEST(DispMode, AllocateLutsOnPlainMode) {
  DispMode m;
  EXPECT_EQ(m.AllocateLuts(), 0);
  EXPECT_TRUE(m.owns_luts);
  ASSERT_NE(m.luts, nullptr);
  EXPECT_EQ(m.luts->AddLut(kLutTypePcc, 2), 0);  // released with the mode
}

TEST(DispMode, ForeignLutSetIsNotReleased) {
  std::unique_ptr<DispLuts> shared(DispLuts::Init());
  {
    DispMode m;
    // Assigning the pointer directly leaves owns_luts false, so the set stays with the unique_ptr
    // outside.
    m.luts = shared.get();
  }
  EXPECT_EQ(shared->num_luts, 5);
}

TEST(DispMode, DestructorFreesFilledSlots) {
  auto* m = new DispMode();
  // Slots 2 and 29 have empty ones before and between them, and 29 is the last of 30, so the
  // destructor has to skip nulls and go through to the end. Features have no ownership flag in the
  // mode: one put in a slot belongs to it.
  m->features[2] = DispFeature::Init(2, 16, false);
  m->features[29] = DispFeature::Init(29, 3, false);
  delete m;  // the sanitizer build reports a leak or a double free
}

TEST(DispModes, InitBuildsDefaultModes) {
  // The default id comes before the count here, but after it in ModeInfoList::Init.
  std::unique_ptr<DispModes> list(DispModes::Init(kModeTypeFactory, 7, 3));
  EXPECT_EQ(list->type, kModeTypeFactory);
  EXPECT_EQ(list->default_mode_id, 7);
  EXPECT_EQ(list->num_modes, 3);
  EXPECT_TRUE(list->owns_modes);
  for (int i = 0; i < 3; ++i) {
    // Modes in a list are default-constructed and have no LUT set, unlike one made by
    // DispMode::Init.
    EXPECT_EQ(list->modes[i].luts, nullptr);
    EXPECT_EQ(list->modes[i].num_features, 30u);
  }
  list->modes[1].features[3] = DispFeature::Init(3, 8, false);
  list->color_temp_lut = PccLut::Init(2);  // always owned
}

TEST(DispModes, EmptyAndConstructedLists) {
  std::unique_ptr<DispModes> empty(DispModes::Init(kModeTypeApp, 2000, 0));
  EXPECT_EQ(empty->num_modes, 0);
  // An empty list still has an array, so test num_modes, not the pointer, for emptiness.
  EXPECT_NE(empty->modes, nullptr);
  EXPECT_TRUE(empty->owns_modes);
  EXPECT_EQ(empty->default_mode_id, 2000);

  DispModes plain(kModeTypeFactory);
  EXPECT_EQ(plain.default_mode_id, -1);
  EXPECT_EQ(plain.modes, nullptr);
  EXPECT_FALSE(plain.owns_modes);
  EXPECT_TRUE(plain.string_list.empty());

  ModeInfoList summaries(kModeTypeFactory);
  // The default id starts at 0 here but at -1 in DispModes.
  EXPECT_EQ(summaries.default_mode_id, 0);
}

TEST(DispModes, ForeignArrayIsNotReleased) {
  // DispModes honours its flag: owns_modes stays false for an array passed in, so the test deletes
  // it after the list is gone.
  DispMode* array = new DispMode[2];
  { DispModes list(kModeTypeFactory, -1, 2, array); }
  EXPECT_EQ(array[1].num_features, 30u);
  delete[] array;
}

TEST(DispModes, NegativeCountThrowsWithoutLeak) {
  EXPECT_THROW(DispModes::Init(kModeTypeFactory, -1, -1), std::bad_alloc);
}

TEST(ModeInfoList, InitParameterOrderAndDefaults) {
  std::unique_ptr<ModeInfoList> list(
      ModeInfoList::Init(kModeTypeApp, 2, true, 2001));
  EXPECT_EQ(list->type, kModeTypeApp);
  EXPECT_EQ(list->num_modes, 2);
  EXPECT_TRUE(list->filled);
  EXPECT_EQ(list->default_mode_id, 2001);
  EXPECT_TRUE(list->owns_modes);
  EXPECT_EQ(list->modes[1].render_intent, -1);
  EXPECT_TRUE(list->modes[1].is_merge);
  EXPECT_THROW(ModeInfoList::Init(kModeTypeApp, -1, true, 0),
               std::bad_array_new_length);
}

TEST(ModeInfoList, ReleasesArrayGivenToConstructor) {
  // The list takes over an array handed to it, whatever owns_modes says.
  ModeInfoList list(kModeTypeFactory, true, 2, 0, new ModeInfo[2]);
  // The flag is false, yet the array is freed. An array passed here must therefore come from new[]
  // and must not be deleted by the caller.
  EXPECT_FALSE(list.owns_modes);
}

TEST(ModeInfoListAll, ReleasesWhicheverListIsSet) {
  ModeInfoListAll all;
  EXPECT_EQ(all.count, 0);
  EXPECT_EQ(all.default_mode_id, -1);
  EXPECT_EQ(all.first_list, nullptr);
  // Only one of the two lists is set, so the destructor meets a null pointer and a filled one.
  all.second_list = ModeInfoList::Init(kModeTypeFactory, 1, true, 0);
}

}  // namespace
}  // namespace orv
