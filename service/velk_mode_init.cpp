// Service initialisation: the calibration files of a panel become the list
// of colour modes.
#include <cstdint>
#include <memory>

#include "combine/combine_mode_interface.h"
#include "service/service_log.h"
#include "service/velk_mode_parser.h"
#include "storage/host_modes_once.h"
#include "storage/velk_host_xml_storage.h"

namespace velk {

namespace {

// Index 0 is the generic file, index 1 the factory file.
constexpr int kNumModeSources = 2;

// The low 32 bits of an address, as the merge loop logs list addresses.
unsigned int LowBits(const void* p) {
  return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p));
}

// Frees the payloads of a display mode that has been converted: the colour
// mode holds copies, and nothing reads the display mode again. The next
// conversion then takes its records from the memory just freed rather
// than from fresh pages.
void ReleaseFeatures(orv::DispMode* mode) {
  for (orv::DispFeature*& feature : mode->features) {
    delete feature;
    feature = nullptr;
  }
}

}  // namespace

int VelkModeParser::Init(const std::string& panel_name) {
  std::lock_guard<std::mutex> guard(lock_);
  std::unique_ptr<orv::VelkHostXmlStorage>
      database_interfaces[kNumModeSources] = {
          std::unique_ptr<orv::VelkHostXmlStorage>(
              orv::VelkHostXmlStorage::Init(panel_name.c_str(), false)),
          std::unique_ptr<orv::VelkHostXmlStorage>(
              orv::VelkHostXmlStorage::Init(panel_name.c_str(), true)),
      };
  if (database_interfaces[0] == nullptr || database_interfaces[1] == nullptr) {
    SVC_LOGE("Failed to instantiate database_interfaces");
    return -12;
  }

  combined_mode_interface_.reset(GetCombineModeInterface(&combine_enabled_));
  if (combined_mode_interface_ == nullptr) {
    SVC_LOGI(1, "Failed to instantiate combined_mode_interface");
  }

  // Each storage reads its file once, as it streams past, and goes as soon
  // as its modes are taken: neither the text of a file nor a document of it
  // is ever held whole (but for a file only the parser can read, whose
  // document goes with its storage before the next file is read). The
  // destructors write no message.
  std::unique_ptr<orv::DispModes> modes[kNumModeSources];
  for (int i = 0; i < kNumModeSources; ++i) {
    modes[i].reset(orv::TakeModesOnce(database_interfaces[i].get()));
    database_interfaces[i].reset();
    if (modes[i] == nullptr) {
      SVC_LOGI(1, "Color mode is not present for type %d", i);
    }
  }

  if (combine_enabled_ && combined_mode_interface_ != nullptr) {
    CombineVelkMode(modes[0].get(), modes[1].get());
  }

  // Generic modes first: a factory mode with the key of a generic one is
  // then blocked by it. One budget bounds the records of both files.
  AssetRecordBudget budget;
  for (const std::unique_ptr<orv::DispModes>& list : modes) {
    if (list == nullptr || list->modes == nullptr) continue;
    for (int32_t m = 0; m < list->num_modes; ++m) {
      orv::DispMode& mode = list->modes[m];
      if (CreateColorModeFromVelkMode(mode, &budget) != 0) {
        SVC_LOGE("Failed to create kez mode base on velk mode id: %d",
                 mode.mode_info.mode_id);
      }
      ReleaseFeatures(&mode);
    }
  }

  for (std::unique_ptr<orv::DispModes>& list : modes) list.reset();

  curr_mode_.gamut = kUnsetGamut;
  curr_mode_.gamma = kUnsetGamma;
  curr_mode_.intent = kUnsetIntent;
  init_done_ = true;
  return 0;
}

int VelkModeParser::CombineVelkMode(orv::DispModes* generic_modes,
                                    orv::DispModes* factory_modes) {
  if (generic_modes == nullptr || factory_modes == nullptr) {
    SVC_LOGE("Invalid parameters, generic_modes = %x, factory_modes = %x",
             LowBits(generic_modes), LowBits(factory_modes));
    return -22;
  }
  // Init only merges with a combiner; a direct caller without one gets a
  // refusal rather than a null call.
  if (combined_mode_interface_ == nullptr) {
    SVC_LOGE("Invalid parameters, combined_mode_interface_ %pK",
             static_cast<void*>(combined_mode_interface_.get()));
    return -22;
  }
  if (generic_modes->modes == nullptr || factory_modes->modes == nullptr) {
    return 0;
  }
  if (generic_modes->num_modes > kMaxMergedModes ||
      factory_modes->num_modes > kMaxMergedModes) {
    SVC_LOGE(
        "Not merging %d generic modes with %d factory modes: above the %d "
        "modes of each kind that are merged",
        generic_modes->num_modes, factory_modes->num_modes, kMaxMergedModes);
    return -22;
  }
  for (int32_t i = 0; i < generic_modes->num_modes; ++i) {
    orv::DispMode& generic = generic_modes->modes[i];
    for (int32_t j = 0; j < factory_modes->num_modes; ++j) {
      const orv::DispMode& factory = factory_modes->modes[j];
      if (combined_mode_interface_->CombineMode(&generic, factory) == 0) {
        SVC_LOGI(1, "Successful to merge color mode: %s with %s",
                 generic.mode_info.name, factory.mode_info.name);
        break;
      }
    }
  }
  return 0;
}

}  // namespace velk
