// The messages of Init, both channels in the order they are written, over
// the example panel and over the panel with one of its files missing, with
// merging on and off: compared line by line with the recorded sequence in
// golden/. Init may change how it holds the files while it reads them, but
// not what it says while doing so.
//
// Set VELK_UPDATE_GOLDEN to rewrite the recorded sequences.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/android_log.h"
#include "platform/debug_handler.h"
#include "platform/properties.h"
#include "service/velk_kez_interface.h"
#include "tests/support/temp_root.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

constexpr char kPanel[] = "demo";
constexpr char kCombineProperty[] = "vendor.display.velk.mode_combine";
constexpr char kGeneric[] = "/vendor/etc/velk_calib_data_demo.xml";
constexpr char kFactory[] =
    "/mnt/vendor/persist/display/velk_calib_data_demo.xml";
// Bit 7 of the debug-log mask lets the information messages through.
constexpr uint64_t kInfoMask = uint64_t{1} << 7;

// Both log channels into one list, in the order the messages are written:
// "<channel> <level>: <text>", where the channel is "debug" or the service
// log's tag.
class MessageSequence : public display::DebugHandler {
 public:
  MessageSequence()
      : previous_(display::DebugHandler::debug_handler_),
        previous_mask_(display::DebugHandler::log_mask_) {
    display::DebugHandler::debug_handler_ = this;
    display::DebugHandler::log_mask_ = kInfoMask;
    platform::SetLogSink([this](int prio, const char* tag, const char* msg) {
      lines_.push_back(std::string(tag) + " " +
                       platform::LogPriorityLetter(prio) + ": " + msg);
    });
  }
  ~MessageSequence() override {
    platform::SetLogSink({});
    display::DebugHandler::debug_handler_ = previous_;
    display::DebugHandler::log_mask_ = previous_mask_;
  }

  void ErrorV(const char* format, va_list args) override {
    Add('E', format, args);
  }
  void WarningV(const char* format, va_list args) override {
    Add('W', format, args);
  }
  void InfoV(const char* format, va_list args) override {
    Add('I', format, args);
  }
  void DebugV(const char* format, va_list args) override {
    Add('D', format, args);
  }

  // The sequence as text, one message a line, with what differs from one
  // build or run to the next replaced: the source line of the service's
  // messages, and the address of a mode list.
  std::string Text() const {
    static const std::regex kSourceLine("\\(\\):[0-9]+ ");
    static const std::regex kListAddress(
        "(_modes = )[0-9a-f]*[1-9a-f][0-9a-f]*");
    std::string text;
    for (const std::string& line : lines_) {
      std::string stable = std::regex_replace(line, kSourceLine, "():N ");
      stable = std::regex_replace(stable, kListAddress, "$1ADDR");
      text += stable + "\n";
    }
    return text;
  }

 private:
  void Add(char level, const char* format, va_list args) {
    char buf[4096];
    std::vsnprintf(buf, sizeof(buf), format, args);
    lines_.push_back(std::string("debug ") + level + ": " + buf);
  }

  std::vector<std::string> lines_;
  display::DebugHandler* previous_;
  uint64_t previous_mask_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct InitCase {
  const char* name;     // also the golden file's name
  const char* combine;  // value of the merge property
  const char* removed;  // device path taken out of the example tree, or null
};

class InitMessagesTest : public ::testing::TestWithParam<InitCase> {
 protected:
  void SetUp() override {
    fs::copy(VELK_EXAMPLE_DIR, root_.dir(), fs::copy_options::recursive);
  }
  void TearDown() override { property_set(kCombineProperty, nullptr); }

  test::TempRoot root_;
};

TEST_P(InitMessagesTest, InitSaysWhatItAlwaysSaid) {
  const InitCase& c = GetParam();
  if (c.removed != nullptr) fs::remove(root_.Host(c.removed));
  property_set(kCombineProperty, c.combine);

  std::string text;
  {
    std::unique_ptr<VelkKezInterface> service(GetVelkKezInterface(2, 0));
    ASSERT_NE(service, nullptr);
    MessageSequence messages;
    ASSERT_EQ(service->Init(kPanel), 0);
    text = messages.Text();
  }

  const std::string golden =
      std::string(VELK_INIT_GOLDEN_DIR) + "/" + c.name + ".txt";
  if (std::getenv("VELK_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden, std::ios::binary) << text;
  }
  EXPECT_EQ(text, ReadAll(golden)) << "golden file " << golden;
}

INSTANTIATE_TEST_SUITE_P(
    ExamplePanel, InitMessagesTest,
    ::testing::Values(InitCase{"init_merging_on", "1", nullptr},
                      InitCase{"init_merging_off", "0", nullptr},
                      InitCase{"init_no_factory_file", "1", kFactory},
                      InitCase{"init_no_generic_file", "1", kGeneric}),
    [](const ::testing::TestParamInfo<InitCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace velk
