// The mode key: how the service tells whether two colour modes are the same.
#ifndef VELK_SERVICE_MODE_KEY_H_
#define VELK_SERVICE_MODE_KEY_H_

#include "service/velk_kez_interface.h"

namespace velk {

// Equal gamut, gamma and intent, and as many extra asset names. The texts of
// asset_names and intent_name do not count.
inline bool SameModeKey(const ColorMode& a, const ColorMode& b) {
  return a.gamut == b.gamut && a.gamma == b.gamma && a.intent == b.intent &&
         a.asset_names.size() == b.asset_names.size();
}

inline bool IsUnsetMode(const ColorMode& mode) {
  return mode.gamut == kUnsetGamut && mode.gamma == kUnsetGamma &&
         mode.intent == kUnsetIntent;
}

}  // namespace velk

#endif  // VELK_SERVICE_MODE_KEY_H_
