// A display mode and the array of all modes of one calibration file.
#ifndef VELK_RECORDS_DISP_MODE_H_
#define VELK_RECORDS_DISP_MODE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "records/disp_feature.h"
#include "records/disp_luts.h"
#include "records/export.h"

namespace orv {

// Generic calibration modes use ids 0 to 999, factory calibration modes 1000
// to 1999 and app modes from kAppModeIdStart. -1 means no mode.
constexpr int kAppModeIdStart = 2000;
constexpr int kInvalidModeId = -1;

// Characters of each text field of ModeInfo, terminator included.
constexpr int kModeStringLength = 256;

// One slot per feature type 0 to 29.
constexpr int kNumFeatureSlots = 30;

enum ModeType : int32_t {
  kModeTypeFactory = 1,  // the generic and the factory calibration files
  kModeTypeApp = 2,      // app modes of the user file
};

// User adjustment values: nineteen 32-bit words.
struct UserFeature {
  int32_t spare_word0 = 0;
  int32_t white_point = 0;          // "WhitePoint"
  int32_t spare_words[14] = {};     // words 2 to 15, not interpreted
  uint32_t e_value = 255;           // "EValue"
  uint32_t b_value = 100;           // "BValue"
  uint32_t r_value = 100;           // "RValue"
};
static_assert(sizeof(UserFeature) == 19 * 4, "UserFeature is 19 words");

// The identity of a mode. The text fields hold at most 255 characters.
struct ModeInfo {
  ModeInfo() {
    name[0] = '\0';
    dynamic_range[0] = '\0';
    color_gamut[0] = '\0';
    picture_quality[0] = '\0';
  }

  int32_t mode_id = 0;                      // "ModeID"
  char name[kModeStringLength];             // "Name"
  bool is_default_mode = false;             // "IsDefaultMode"
  bool is_app_mode = false;                 // "IsAppMode"
  int32_t display_id = 0;                   // "DisplayID"
  char dynamic_range[kModeStringLength];    // "DynamicRange"
  char color_gamut[kModeStringLength];      // "ColorGamut"
  char picture_quality[kModeStringLength];  // "PictureQuality"
  int32_t render_intent = -1;               // "RenderIntent"
  bool is_merge = true;                     // "IsMerge"
};

// One calibrated colour setting of a panel. The mode always owns the
// features in its slots; it owns `luts` only when `owns_luts` is set.
class VELK_EXPORT DispMode {
 public:
  // num_features 30, default UserFeature and ModeInfo, empty slots, no LUTs.
  DispMode();
  // The same with the two records copied whole.
  DispMode(UserFeature user_feature, ModeInfo mode_info);
  // Frees every feature, then the LUT set when the mode owns it.
  ~DispMode();
  DispMode(const DispMode&) = delete;
  DispMode& operator=(const DispMode&) = delete;

  // A new mode with its own empty LUT set. The caller owns the result.
  static DispMode* Init(UserFeature user_feature, ModeInfo mode_info);

  // Gives a mode without an owned LUT set a new empty one: 0, or -22 (no
  // change) when it already owns one. A set it does not own is replaced
  // without being released.
  int AllocateLuts();

  uint32_t num_features;
  bool spare_flag;
  UserFeature user_feature;
  ModeInfo mode_info;
  DispFeature* features[kNumFeatureSlots];
  DispLuts* luts;
  bool owns_luts;
};

// All modes of one calibration file, stored contiguously.
class VELK_EXPORT DispModes {
 public:
  // default_mode_id -1, no modes.
  explicit DispModes(ModeType type);
  // Stores the four values; owns nothing.
  DispModes(ModeType type, int default_mode_id, int num_modes,
            DispMode* modes);
  // Releases the modes (last to first) when owned, then color_temp_lut.
  ~DispModes();
  DispModes(const DispModes&) = delete;
  DispModes& operator=(const DispModes&) = delete;

  // A new record owning `num_modes` default-constructed modes (no LUT sets).
  // A negative count throws the allocator's exception; nothing leaks. The
  // caller owns the result.
  static DispModes* Init(ModeType type, int default_mode_id, int num_modes);

  ModeType type;
  int32_t default_mode_id;
  int32_t num_modes;
  DispMode* modes;
  PccLut* color_temp_lut;  // always owned when set
  std::vector<std::string> string_list;
  bool owns_modes;
};

}  // namespace orv

#endif  // VELK_RECORDS_DISP_MODE_H_
