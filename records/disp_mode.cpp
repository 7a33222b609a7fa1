// A display mode and the array of all modes of one calibration file.
#include "records/disp_mode.h"

#include <memory>

#include "records/array_count.h"

namespace orv {

DispMode::DispMode() : DispMode(UserFeature(), ModeInfo()) {}

DispMode::DispMode(UserFeature user_feature, ModeInfo mode_info)
    : num_features(kNumFeatureSlots),
      spare_flag(false),
      user_feature(user_feature),
      mode_info(mode_info),
      features{},
      luts(nullptr),
      owns_luts(false) {}

DispMode::~DispMode() {
  // Iterating by reference sets the array's own slot to null, not a copy of the pointer. Empty
  // slots need no test, since deleting null does nothing.
  for (DispFeature*& feature : features) {
    delete feature;
    feature = nullptr;
  }
  if (owns_luts && luts != nullptr) {
    delete luts;
    luts = nullptr;
  }
}

DispMode* DispMode::Init(UserFeature user_feature, ModeInfo mode_info) {
  std::unique_ptr<DispMode> mode(new DispMode(user_feature, mode_info));
  // If this throws, the unique_ptr destroys a mode whose luts is still null.
  mode->luts = DispLuts::Init();
  mode->owns_luts = true;
  return mode.release();
}

int DispMode::AllocateLuts() {
  // The flag decides, not the pointer: a mode from Init is refused, while one from the array that
  // DispModes::Init builds has no set yet and gets one here.
  if (owns_luts) return -22;
  luts = DispLuts::Init();
  owns_luts = true;
  return 0;
}

DispModes::DispModes(ModeType type) : DispModes(type, -1, 0, nullptr) {}

DispModes::DispModes(ModeType type, int default_mode_id, int num_modes,
                     DispMode* modes)
    : type(type),
      default_mode_id(default_mode_id),
      num_modes(num_modes),
      modes(modes),
      color_temp_lut(nullptr),
      owns_modes(false) {}

DispModes::~DispModes() {
  if (owns_modes && modes != nullptr) {
    delete[] modes;  // destroys the modes from the last to the first
    modes = nullptr;
  }
  // No ownership flag guards this LUT, so a pointer stored here must come from new and have no
  // other owner.
  if (color_temp_lut != nullptr) {
    delete color_temp_lut;
    color_temp_lut = nullptr;
  }
}

DispModes* DispModes::Init(ModeType type, int default_mode_id,
                           int num_modes) {
  std::unique_ptr<DispModes> list(
      new DispModes(type, default_mode_id, num_modes, nullptr));
  // The default constructor runs for each element, so every mode starts with null luts. A negative
  // count throws while modes is still null.
  list->modes = new DispMode[ArrayCount(num_modes)];
  list->owns_modes = true;
  return list.release();
}

}  // namespace orv
