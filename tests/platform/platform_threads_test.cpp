// The stand-ins are called from every thread of the display stack.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/android_log.h"
#include "platform/fs.h"
#include "platform/properties.h"
#include "tests/support/capture.h"

namespace {

// Four threads use the properties, both logs and the path join at once, and the main thread counts
// the captured lines after joining them, so a lost message shows as a wrong count.
TEST(PlatformThreads, PropertiesLogAndRootFromManyThreads) {
  velk::test::CaptureAndroidLog log;
  velk::test::CaptureDebugHandler debug;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::string key = "thread.key." + std::to_string(t);
      char value[PROPERTY_VALUE_MAX];
      for (int i = 0; i < 200; ++i) {
        property_set(key.c_str(), std::to_string(i).c_str());
        // Each thread has its own key, so the value just set is there and at least one digit long.
        EXPECT_GT(property_get(key.c_str(), value, nullptr), 0);
        __android_log_print(ANDROID_LOG_INFO, "ORV", "t%d i%d", t, i);
        display::DebugHandler::debug_handler_->Error("t%d", t);
        velk::platform::HostPath("/data/vendor/display/x.xml");
      }
    });
  }
  for (auto& th : threads) th.join();
  // 4 threads times 200 rounds, one line each.
  EXPECT_EQ(log.lines().size(), 800u);
  EXPECT_EQ(debug.lines().size(), 800u);
}

}  // namespace
