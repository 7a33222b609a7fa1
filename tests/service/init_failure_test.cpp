// Init when a host storage cannot be created. The allocation of the chosen
// storage is made to fail by replacing the non-throwing operator new, the
// one the storage factory uses, in this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

#include "service/velk_kez_interface.h"
#include "storage/velk_host_xml_storage.h"
#include "tests/service/calib_fixture.h"
#include "tests/service/service_test_util.h"
#include "tests/support/capture.h"
#include "tests/support/temp_root.h"

namespace {

// 1 fails the next storage allocation (the generic one), 2 the one after.
std::atomic<int> fail_storage_allocation{0};

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (size == sizeof(orv::VelkHostXmlStorage) &&
      fail_storage_allocation.load() > 0 &&
      fail_storage_allocation.fetch_sub(1) == 1) {
    return nullptr;
  }
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace velk {
namespace {

class InitFailureTest : public ::testing::Test {
 protected:
  InitFailureTest() {
    test::WriteGeneric(root_,
                       {{0,
                         "S",
                         "srgb",
                         "sdr",
                         "standard",
                         0,
                         true,
                         {{20, test::Pattern(8, 0x51)}}},
                        {1, "N", "dcip3", "sdr", "standard", 0, true, {}}});
  }

  size_t NumModes() {
    ColorModeList list;
    VelkKezPayload payload = test::PayloadOf(&list, kModesList);
    EXPECT_EQ(service_->GetProperty(&payload), 0);
    return list.modes.size();
  }

  // The number of dither assets the current mode yields (-1 on refusal).
  int CurrentDither() {
    HwConfigOutputParams out;
    VelkKezPayload payload = test::PayloadOf(&out, kPbDitherHwConfig);
    if (service_->GetProperty(&payload) != 0) return -1;
    return static_cast<int>(out.hw_assets.size());
  }

  test::TempRoot root_;
  test::CaptureAndroidLog log_;
  std::unique_ptr<VelkKezInterface> service_{GetVelkKezInterface(2, 0)};
};

TEST_F(InitFailureTest, FailedInitAfterASuccessfulOneKeepsTheService) {
  ASSERT_EQ(service_->Init(test::kPanel), 0);
  ModeRenderInputParams input;
  input.mode = test::Mode(1, 1, 1);
  HwConfigOutputParams output;
  VelkKezPayload in = test::PayloadOf(&input);
  VelkKezPayload out = test::PayloadOf(&output);
  ASSERT_EQ(service_->ProcessOps(kModeRenderIntent, in, &out), 0);
  ASSERT_EQ(CurrentDither(), 1);

  // The generic storage, then the factory storage (the generic one, already
  // made, must be released: the leak checker of the sanitizer build sees it).
  for (int which : {1, 2}) {
    test::WriteGeneric(root_,
                       {{5, "X", "srgb", "sdr", "standard", 5, true, {}}});
    log_.Clear();
    fail_storage_allocation = which;
    EXPECT_EQ(service_->Init(test::kPanel), -12);
    fail_storage_allocation = 0;
    EXPECT_TRUE(log_.Has(6, "VelkModeParser::Init():"));
    EXPECT_TRUE(log_.Has(6, " Failed to instantiate database_interfaces"));
    EXPECT_EQ(NumModes(), 2u);
    EXPECT_EQ(CurrentDither(), 1);  // still initialised, mode still current
  }
}

TEST_F(InitFailureTest, FailedFirstInitLeavesTheServiceUninitialised) {
  fail_storage_allocation = 1;
  EXPECT_EQ(service_->Init(test::kPanel), -12);
  fail_storage_allocation = 0;
  EXPECT_EQ(CurrentDither(), -1);
  EXPECT_EQ(service_->Init(test::kPanel), 0);
  EXPECT_EQ(NumModes(), 2u);
}

}  // namespace
}  // namespace velk
