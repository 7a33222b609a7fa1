// One service object used by several threads: requests race DeInit and Init.
// Every result must be one of the states the service may legally be in.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "service/velk_kez_interface.h"
#include "tests/service/calib_fixture.h"
#include "tests/service/service_test_util.h"
#include "tests/support/capture.h"
#include "tests/support/temp_root.h"

namespace velk {
namespace {

constexpr int kWorkers = 4;
constexpr int kRequestsPerWorker = 400;
constexpr int kInitCycles = 40;
constexpr size_t kNumModes = 2;

// Checks one request of kind `n % 5`; returns whether it was served.
bool RequestOnce(VelkKezInterface* service, int n) {
  switch (n % 5) {
    case 0: {
      ColorModeList list;
      VelkKezPayload payload = test::PayloadOf(&list, kModesList);
      int ret = service->GetProperty(&payload);
      EXPECT_TRUE((ret == 0 && list.modes.size() == kNumModes) ||
                  (ret == -22 && list.modes.empty()))
          << ret << " " << list.modes.size();
      return ret == 0;
    }
    case 1: {
      PostBlendHwCaps caps;
      caps.num_of_entries = 17;
      caps.caps.push_back(kHighPrecMode);
      VelkKezPayload payload = test::PayloadOf(&caps, kPostBlendGamutConfig);
      int ret = service->SetProperty(payload);
      EXPECT_TRUE(ret == 0 || ret == -22) << ret;
      return ret == 0;
    }
    case 2:
    case 3: {
      ModeRenderInputParams input;
      input.mode = test::Mode(1, 1, 1);
      HwConfigOutputParams output;
      VelkKezPayload in = test::PayloadOf(&input);
      VelkKezPayload out = test::PayloadOf(&output);
      VelkKezOps op = n % 5 == 2 ? kModeRenderIntent : kModeSwAssets;
      int ret = service->ProcessOps(op, in, &out);
      const size_t expected = op == kModeRenderIntent ? 2 : 1;
      EXPECT_TRUE((ret == 0 && output.hw_assets.size() == expected) ||
                  (ret == -22 && output.hw_assets.empty()))
          << ret << " " << output.hw_assets.size();
      // The records handed out are read outside the lock.
      for (const HwConfigPayload& asset : output.hw_assets) {
        EXPECT_EQ(*static_cast<const uint32_t*>(asset.config.get()),
                  asset.size);
      }
      return ret == 0;
    }
    default: {
      HwConfigOutputParams output;
      VelkKezPayload payload = test::PayloadOf(&output, kPbDitherHwConfig);
      int ret = service->GetProperty(&payload);
      // Served: no mode current yet (nothing), or the dither asset of the
      // only mode ever made current.
      EXPECT_TRUE(
          (ret == 0 && output.hw_assets.empty()) ||
          (ret == 0 && output.hw_assets.size() == 1 &&
           output.hw_assets[0].name == "PostBlendDither" &&
           test::ConfigOf<DitherConfig>(output.hw_assets[0]).data[0] == 0x51) ||
          (ret == -22 && output.hw_assets.empty()))
          << ret;
      return ret == 0;
    }
  }
}

TEST(ServiceConcurrencyTest, RequestsRaceDeInitAndInit) {
  test::TempRoot root;
  test::WriteGeneric(root, {{0,
                             "S",
                             "srgb",
                             "sdr",
                             "standard",
                             0,
                             true,
                             {{2, test::Pattern(16, 0x01)},
                              {20, test::Pattern(8, 0x51)},
                              {23, test::Pattern(44, 0x61)}}},
                            {1,
                             "N",
                             "dcip3",
                             "sdr",
                             "standard",
                             0,
                             true,
                             {{2, test::Pattern(16, 0x02)}}}});
  test::CaptureAndroidLog quiet;  // refusals are expected; keep them in memory
  std::unique_ptr<VelkKezInterface> service(GetVelkKezInterface(2, 0));
  ASSERT_EQ(service->Init(test::kPanel), 0);

  std::atomic<int> served{0};
  std::atomic<bool> cycles_done{false};
  std::vector<std::thread> threads;
  // Each worker keeps sending until the cycles are over, so that requests
  // overlap every DeInit and Init.
  for (int w = 0; w < kWorkers; ++w) {
    threads.emplace_back([&service, &served, &cycles_done, w] {
      for (int n = 0; n < kRequestsPerWorker || !cycles_done; ++n) {
        if (RequestOnce(service.get(), n + w)) ++served;
      }
    });
  }
  threads.emplace_back([&service, &cycles_done] {
    for (int i = 0; i < kInitCycles; ++i) {
      EXPECT_EQ(service->DeInit(), 0);
      EXPECT_EQ(service->Init(test::kPanel), 0);
    }
    cycles_done = true;
  });
  for (std::thread& t : threads) t.join();

  // Initialised at the end, with the list it had from the start.
  for (int n = 0; n < 5; ++n) EXPECT_TRUE(RequestOnce(service.get(), n));
  EXPECT_GT(served.load(), 0);
}

}  // namespace
}  // namespace velk
