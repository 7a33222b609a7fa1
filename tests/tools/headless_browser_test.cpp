// The browser harness itself: it must see a console error and the page's
// text, or a report test that finds none would prove nothing.
#include "tests/tools/headless_browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(HeadlessBrowser, SeesTheTextAndAConsoleError) {
  const std::string chromium = velk::test::FindChromium();
  if (chromium.empty()) GTEST_SKIP() << "no chromium on PATH or VELK_CHROMIUM";
  const std::string dir = VELK_ARTEFACT_DIR;
  std::filesystem::create_directories(dir);
  const std::string page = dir + "/console_error.html";
  std::ofstream(page) << "<!DOCTYPE html><html><head><style>p{color:red}"
                         "</style></head><body><p>Hello &amp; welcome</p>"
                         "<script>console.error('on purpose')</script>"
                         "</body></html>";
  velk::test::PageLoad load = velk::test::LoadPage(
      chromium, page, dir + "/console_error.png", 400, 200);
  ASSERT_TRUE(load.ok) << load.log;
  EXPECT_NE(load.text.find("Hello & welcome"), std::string::npos) << load.text;
  EXPECT_EQ(load.text.find("color:red"), std::string::npos);
  ASSERT_EQ(load.console.size(), 1u) << load.log;
  EXPECT_NE(load.console[0].find("on purpose"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir + "/console_error.png"));
}

}  // namespace
