// The service log level read from "vendor.display.kezloglevel" when the
// library is loaded. Built once per property file, with the level that the
// file should produce as VELK_EXPECTED_LOG_LEVEL.
#include <gtest/gtest.h>

#include <memory>

#include "service/velk_kez_interface.h"
#include "tests/service/service_test_util.h"
#include "tests/support/capture.h"

namespace velk {
namespace {

// Each build of this file names its test after its property value.
#define VELK_LOG_TEST_NAME_(id) PropertyValue_##id
#define VELK_LOG_TEST_NAME(id) VELK_LOG_TEST_NAME_(id)

TEST(LogLevelTest, VELK_LOG_TEST_NAME(VELK_LOG_LEVEL_CASE)) {
  const int level = VELK_EXPECTED_LOG_LEVEL;
  test::CaptureAndroidLog log;
  std::unique_ptr<VelkKezInterface> service(GetVelkKezInterface(2, 0));
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(GetVelkKezInterface(2, 7), nullptr);
  ModeRenderInputParams input;
  HwConfigOutputParams output;
  VelkKezPayload in = test::PayloadOf(&input);
  VelkKezPayload out = test::PayloadOf(&output);
  EXPECT_EQ(service->ProcessOps(kModeSwAssets, in, &out), -22);

  // Threshold 1, threshold 2, and an error, which is always written.
  EXPECT_EQ(log.Has(4, "VelkModeParser::GetVelkKezInterface():"), level >= 1);
  EXPECT_EQ(log.Has(4, " VelkModeParser created"), level >= 1);
  EXPECT_EQ(log.Has(4, " Invalid major_version 2 minor_version 7"), level >= 2);
  EXPECT_EQ(log.Has(4, "VelkModeParser::ProcessOps():"), level >= 2);
  EXPECT_EQ(log.Has(4, " Process Ops called, op = 1"), level >= 2);
  EXPECT_TRUE(log.Has(6, "VelkModeParser::ProcessOps():"));
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.tag, "ORV");
    EXPECT_TRUE(line.prio == 4 || line.prio == 6);
  }
}

}  // namespace
}  // namespace velk
