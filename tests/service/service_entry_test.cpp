// The exported factory and the refusals of an uninitialised service.
#include <gtest/gtest.h>

#include <memory>

#include "service/velk_kez_interface.h"
#include "tests/service/service_test_util.h"
#include "tests/support/capture.h"

namespace velk {
namespace {

// Each refused pair departs from 2.0 in a different way: {2, 1} has the right major with a newer
// minor, {1, 0} and {3, 0} lie on either side, and {-2, 0} and {2, -1} would slip through a check
// that dropped the sign or accepted lower minors. The accepted version must then give a fresh
// object on each call.
TEST(ServiceFactoryTest, OnlyVersionTwoZeroIsServed) {
  struct {
    int major;
    int minor;
  } refused[] = {{2, 1}, {1, 0}, {3, 0}, {0, 0}, {-2, 0}, {2, -1}};
  for (const auto& v : refused) {
    EXPECT_EQ(GetVelkKezInterface(v.major, v.minor), nullptr)
        << v.major << "." << v.minor;
  }
  std::unique_ptr<VelkKezInterface> a(GetVelkKezInterface(2, 0));
  std::unique_ptr<VelkKezInterface> b(GetVelkKezInterface(2, 0));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both unique_ptrs delete what they hold, so the factory must hand over separate objects; a
  // shared one would be freed twice.
  EXPECT_NE(a.get(), b.get());
}

// The fixture creates a service and leaves it without initialisation. Members are constructed in
// declaration order, so the factory has already returned when log_ is constructed.
class UninitialisedServiceTest : public ::testing::Test {
 protected:
  std::unique_ptr<VelkKezInterface> service_{GetVelkKezInterface(2, 0)};
  test::CaptureAndroidLog log_;
};

TEST_F(UninitialisedServiceTest, EveryRequestIsRefused) {
  ColorModeList list;
  HwConfigOutputParams output;
  PostBlendHwCaps caps;
  caps.num_of_entries = 16;
  // The requests point at real records with matching lengths, so the missing initialisation is
  // what gets them refused.
  VelkKezPayload get_modes = test::PayloadOf(&list, kModesList);
  VelkKezPayload get_dither = test::PayloadOf(&output, kPbDitherHwConfig);
  VelkKezPayload set_gamma = test::PayloadOf(&caps, kPostBlendGammaConfig);
  ModeRenderInputParams input;
  VelkKezPayload in = test::PayloadOf(&input);
  // This payload shares its record with get_dither, so the one check that hw_assets is empty
  // covers the dither request and both ProcessOps calls.
  VelkKezPayload out = test::PayloadOf(&output);

  EXPECT_EQ(service_->GetProperty(&get_modes), -22);
  EXPECT_EQ(service_->GetProperty(&get_dither), -22);
  EXPECT_EQ(service_->SetProperty(set_gamma), -22);
  EXPECT_EQ(service_->ProcessOps(kModeRenderIntent, in, &out), -22);
  EXPECT_EQ(service_->ProcessOps(kModeSwAssets, in, &out), -22);
  EXPECT_TRUE(list.modes.empty());
  EXPECT_TRUE(output.hw_assets.empty());

  // Priority 6 is Android's error level. Five refused calls must leave five errors in call order:
  // 0 and 1 from GetProperty, 2 from SetProperty, 3 and 4 from ProcessOps. The ASSERT on the count
  // protects the indexing below.
  const std::vector<std::string> errors = log_.Texts(6);
  ASSERT_EQ(errors.size(), 5u);
  const std::string refusal =
      "Invalid params : init_done_ 0, actual version 24 exp version 24";
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // line begins with this prefix.
  EXPECT_EQ(errors[0].rfind("VelkModeParser::GetProperty():", 0), 0u);
  EXPECT_NE(errors[0].find(refusal), std::string::npos) << errors[0];
  EXPECT_EQ(errors[2].rfind("VelkModeParser::SetProperty():", 0), 0u);
  EXPECT_NE(errors[2].find(refusal), std::string::npos) << errors[2];
  EXPECT_EQ(errors[3].rfind("VelkModeParser::ProcessOps():", 0), 0u);
  // The match ends at 0x because the address after it changes between runs.
  EXPECT_NE(errors[3].find("Invalid params init_done_ 0 output 0x"),
            std::string::npos)
      << errors[3];
  for (const auto& line : log_.lines()) EXPECT_EQ(line.tag, "ORV");
}

TEST_F(UninitialisedServiceTest, NullPayloadAndNullOutputAreRefused) {
  HwConfigOutputParams output;
  ModeRenderInputParams input;
  VelkKezPayload in = test::PayloadOf(&input);
  EXPECT_EQ(service_->GetProperty(nullptr), -22);
  EXPECT_EQ(service_->ProcessOps(kModeRenderIntent, in, nullptr), -22);
  EXPECT_TRUE(log_.Has(6, "Invalid params : payload "));
  // C libraries print a null pointer differently, so either spelling passes; the K directly after
  // it belongs to the message.
  EXPECT_TRUE(log_.Has(6, "Invalid params init_done_ 0 output (nil)K") ||
              log_.Has(6, "Invalid params init_done_ 0 output 0K"));
}

// Shutting down a service that was never initialised reports success, yet must not leave it in a
// state that accepts requests.
TEST_F(UninitialisedServiceTest, DeInitSucceedsAndKeepsRefusing) {
  EXPECT_EQ(service_->DeInit(), 0);
  ColorModeList list;
  VelkKezPayload get_modes = test::PayloadOf(&list, kModesList);
  EXPECT_EQ(service_->GetProperty(&get_modes), -22);
}

}  // namespace
}  // namespace velk
