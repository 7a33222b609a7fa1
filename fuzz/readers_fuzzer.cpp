// Fuzz target: any file, loaded by the database and read by every reader.
//
// The fuzzed bytes become the generic calibration file. After a load the
// target runs ReadModes, EnumerateModes, GetMode (for ids that are absent,
// and for ids found in the file), GetDefaultModeId and GetLuts, and checks
// that every record they return is whole (fuzz/records_check.h), and that
// none allocates more than its budget for the file (fuzz/allocation_budget.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/allocation_budget.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/records_check.h"
#include "xmldb/xml_database.h"

using velk::fuzz::Check;
using velk::fuzz::WithinBudget;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::fuzz::SetUpOnce();
  velk::fuzz::WriteDeviceFile(velk::fuzz::kGenericPath, data, size);

  std::unique_ptr<orv::XmlDatabase> db(
      orv::XmlDatabase::Init(orv::kFileTypeGeneric, nullptr));
  Check(db != nullptr, "no database");
  if (WithinBudget("LoadFile", size, [&] { return db->LoadFile(); }) != 0)
    return 0;

  std::vector<int> ids = {0, -1, orv::kAppModeIdStart};
  std::unique_ptr<orv::DispModes> modes(
      WithinBudget("ReadModes", size, [&] { return db->ReadModes(); }));
  if (modes) {
    velk::fuzz::CheckModes(*modes);
    if (modes->num_modes > 0) {
      ids.push_back(modes->modes[0].mode_info.mode_id);
      ids.push_back(modes->modes[modes->num_modes - 1].mode_info.mode_id);
    }
  }
  std::unique_ptr<orv::ModeInfoList> list(WithinBudget(
      "EnumerateModes", size, [&] { return db->EnumerateModes(); }));
  if (list) {
    velk::fuzz::CheckModeInfoList(*list);
    if (list->num_modes > 0) ids.push_back(list->modes[0].mode_id);
  }
  int default_id = 0;
  Check(db->GetDefaultModeId(&default_id) == 0, "GetDefaultModeId failed");
  ids.push_back(default_id);

  for (int id : ids) {
    orv::DispMode* mode =
        WithinBudget("GetMode", size, [&] { return db->GetMode(id); });
    if (mode == nullptr) continue;
    Check(mode->mode_info.mode_id == id, "GetMode gave another id");
    velk::fuzz::CheckMode(*mode, true);
  }
  orv::DispLuts* luts =
      WithinBudget("GetLuts", size, [&] { return db->GetLuts(); });
  Check(luts != nullptr, "GetLuts failed on a loaded document");
  velk::fuzz::CheckLuts(*luts);
  db->CloseFile();
  return 0;
}
