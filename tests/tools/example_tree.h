// A copy of the example device tree as the filesystem root of velkcal runs.
#ifndef VELK_TESTS_TOOLS_EXAMPLE_TREE_H_
#define VELK_TESTS_TOOLS_EXAMPLE_TREE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_root.h"
#include "tests/tools/velkcal_runner.h"

namespace velk::test {

// The example panel's files, as device paths.
constexpr char kExampleGeneric[] = "/vendor/etc/velk_calib_data_demo.xml";
constexpr char kExampleFactory[] =
    "/mnt/vendor/persist/display/velk_calib_data_demo.xml";
constexpr char kExampleUser[] =
    "/data/vendor/display/disp_user_calib_data_demo.xml";

class ExampleTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(VELK_EXAMPLE_DIR, root_.dir(),
                          std::filesystem::copy_options::recursive);
  }

  // velkcal with --root set to the copy.
  RunResult Run(std::vector<std::string> args) const {
    args.push_back("--root");
    args.push_back(root_.dir());
    return RunProgram(VELKCAL_PATH, args);
  }

  std::string Host(const std::string& device_path) const {
    return root_.Host(device_path);
  }

  TempRoot root_;
};

}  // namespace velk::test

#endif  // VELK_TESTS_TOOLS_EXAMPLE_TREE_H_
