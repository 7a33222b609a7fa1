// Shared pieces of the storage tests: the files of panel "p", small
// calibration documents, records to save, and a file-layer recorder.
#ifndef VELK_TESTS_STORAGE_STORAGE_TEST_UTIL_H_
#define VELK_TESTS_STORAGE_STORAGE_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debuglog/debug_log.h"
#include "platform/fs.h"
#include "records/disp_mode.h"
#include "records/mode_info_list.h"
#include "tests/support/capture.h"
#include "tests/support/temp_root.h"

namespace velk::test::storage {

constexpr char kPanel[] = "p";
constexpr char kDataDir[] = "/data/vendor/display";
constexpr char kGenericPath[] = "/data/vendor/display/velk_calib_data_p.xml";
constexpr char kFactoryPath[] = "/persist/display/velk_calib_data_p.xml";
constexpr char kUserPath[] = "/data/vendor/display/disp_user_calib_data_p.xml";

struct ModeSpec {
  int id;
  std::string name;
};

// A calibration document with one mode list holding `modes`, each with one
// PCC feature of four bytes; "DefaultMode" only when `default_mode` is set.
inline std::string CalibXml(const std::vector<ModeSpec>& modes,
                            std::optional<int> default_mode = std::nullopt) {
  std::string xml = "<?xml version=\"1.0\" ?>\n<Calib_Data>\n<Disp_Modes";
  xml += " NumModes=\"" + std::to_string(modes.size()) + "\"";
  if (default_mode) {
    xml += " DefaultMode=\"" + std::to_string(*default_mode) + "\"";
  }
  xml += ">\n";
  for (const ModeSpec& m : modes) {
    xml += "<Mode ModeID=\"" + std::to_string(m.id) + "\" Name=\"" + m.name +
           "\" NumOfFeatures=\"1\"><Feature FeatureType=\"2\" "
           "Disable=\"false\" DataSize=\"4\">0A0B0C0D</Feature></Mode>\n";
  }
  xml += "</Disp_Modes>\n</Calib_Data>\n";
  return xml;
}

// A mode that can be written and read back: no features beyond those
// given, `num_features` within the readers' limit.
inline void SetUpMode(orv::DispMode* mode, int id, const char* name) {
  mode->mode_info.mode_id = id;
  std::strncpy(mode->mode_info.name, name, orv::kModeStringLength - 1);
  mode->num_features = 1;
}

// A feature of `size` bytes 0, 1, 2, ... in slot `type` of `mode`.
inline void AddFeature(orv::DispMode* mode, uint32_t type, int size) {
  orv::DispFeature* feature = orv::DispFeature::Init(type, size, false);
  for (int i = 0; i < size; ++i) feature->raw_data[i] = uint8_t(i * 7 + 1);
  mode->features[type] = feature;
}

// Payload larger than the writer accepts: makes AddMode fail half-way.
constexpr int kTooBigPayload = 200000;

// A new mode list with modes of the given ids and names.
inline std::unique_ptr<orv::DispModes> MakeModes(
    const std::vector<ModeSpec>& modes, int default_mode_id) {
  std::unique_ptr<orv::DispModes> list(orv::DispModes::Init(
      orv::kModeTypeFactory, default_mode_id, int(modes.size())));
  for (size_t i = 0; i < modes.size(); ++i) {
    SetUpMode(&list->modes[i], modes[i].id, modes[i].name.c_str());
    AddFeature(&list->modes[i], 2, 4);
  }
  return list;
}

// The ids of a summary list, in order; empty for null.
inline std::vector<int> Ids(const orv::ModeInfoList* list) {
  std::vector<int> ids;
  if (list == nullptr) return ids;
  for (int i = 0; i < list->num_modes; ++i)
    ids.push_back(list->modes[i].mode_id);
  return ids;
}

// Counts every call of the file layer while it lives.
class FsRecorder {
 public:
  FsRecorder() {
    std::atomic<int>* calls = &calls_;
    velk::platform::SetFaultHook(
        [calls](velk::platform::FsOp, const std::string&) {
          ++*calls;
          return 0;
        });
  }
  ~FsRecorder() { velk::platform::SetFaultHook(nullptr); }
  int calls() const { return calls_; }

 private:
  std::atomic<int> calls_{0};
};

// Makes every rename of the file layer fail while it lives, so that a save
// fails at its last step.
class FailRenames {
 public:
  FailRenames() {
    velk::platform::SetFaultHook(
        [](velk::platform::FsOp op, const std::string&) {
          return op == velk::platform::FsOp::kRename ? EIO : 0;
        });
  }
  ~FailRenames() { velk::platform::SetFaultHook(nullptr); }
};

// A temporary root and a capture of the debug log with information
// messages on.
class StorageTest : public ::testing::Test {
 protected:
  velk::test::TempRoot root_;
  velk::test::CaptureDebugHandler log_{orv::debuglog::kInfoMaskBit};
};

}  // namespace velk::test::storage

#endif  // VELK_TESTS_STORAGE_STORAGE_TEST_UTIL_H_
