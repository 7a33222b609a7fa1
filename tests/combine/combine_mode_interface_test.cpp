// Selection of the combiner by "vendor.display.velk.mode_combine".
#include "combine/combine_mode_interface.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/properties.h"
#include "tests/combine/mode_builder.h"
#include "tests/support/capture.h"

namespace {

constexpr char kProperty[] = "vendor.display.velk.mode_combine";

struct PropertyCase {
  const char* value;  // null: the property is absent
  bool enabled;
};

constexpr PropertyCase kPropertyCases[] = {
    {nullptr, false}, {"", false},    {"0", false}, {"-3", false},
    {" 7", true},     {"abc", false}, {"1", true},
};

class GetCombineModeInterfaceTest : public ::testing::Test {
 protected:
  void TearDown() override { property_set(kProperty, nullptr); }
};

// The property is read at every call: each row changes it and the next call
// follows. The real combiner tells itself apart by merging a matching pair
// and by answering 7 to a null generic mode; the other merges nothing, leaves
// both modes alone and logs nothing.
TEST_F(GetCombineModeInterfaceTest, PropertySelectsCombiner) {
  for (const PropertyCase& c : kPropertyCases) {
    SCOPED_TRACE(c.value == nullptr ? "(absent)" : c.value);
    property_set(kProperty, c.value);
    velk::test::CaptureDebugHandler log;
    orv::DispMode generic, factory;
    velk::test::MakeGenericMode(generic);
    velk::test::MakeFactoryMode(factory);
    const velk::test::ModeState generic_before = velk::test::Snapshot(generic);
    const velk::test::ModeState factory_before = velk::test::Snapshot(factory);

    bool enabled = !c.enabled;
    std::unique_ptr<orv::CombineModeInterface> combiner(
        GetCombineModeInterface(&enabled));
    ASSERT_NE(combiner, nullptr);
    EXPECT_EQ(enabled, c.enabled);

    if (c.enabled) {
      EXPECT_EQ(combiner->CombineMode(nullptr, factory),
                orv::kCombineInvalidParams);
      EXPECT_EQ(combiner->CombineMode(&generic, factory), orv::kCombineMerged);
      continue;
    }
    EXPECT_EQ(combiner->CombineMode(nullptr, factory), orv::kCombineNotMerged);
    EXPECT_EQ(combiner->CombineMode(&generic, factory), orv::kCombineNotMerged);
    EXPECT_EQ(velk::test::Snapshot(generic), generic_before);
    EXPECT_EQ(velk::test::Snapshot(factory), factory_before);
    EXPECT_TRUE(log.lines().empty());
  }
}

}  // namespace
