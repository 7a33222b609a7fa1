// Display modes for the combiner tests: a factory mode that can give its
// features, a generic mode that can take them, and snapshots to tell
// whether a mode changed.
#ifndef VELK_TESTS_COMBINE_MODE_BUILDER_H_
#define VELK_TESTS_COMBINE_MODE_BUILDER_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "records/disp_mode.h"

namespace velk::test {

// Puts a new owned feature of `type` into its slot (releasing the old one),
// with `size` payload bytes counting up from `seed`.
inline orv::DispFeature* PutFeature(orv::DispMode& mode, uint32_t type,
                                    int size, uint8_t seed,
                                    bool disable = false) {
  delete mode.features[type];
  orv::DispFeature* feature = orv::DispFeature::Init(type, size, disable);
  for (int i = 0; i < size; ++i)
    feature->raw_data[i] = static_cast<uint8_t>(seed + i);
  mode.features[type] = feature;
  return feature;
}

inline void Describe(orv::DispMode& mode, int id, const char* name,
                     const char* color_gamut, const char* dynamic_range) {
  mode.mode_info.mode_id = id;
  std::strcpy(mode.mode_info.name, name);
  std::strcpy(mode.mode_info.color_gamut, color_gamut);
  std::strcpy(mode.mode_info.dynamic_range, dynamic_range);
}

// Factory mode 1000 "Factory sRGB": all four merged types enabled (type 4
// with an empty payload) and two features a merge must not copy.
inline void MakeFactoryMode(orv::DispMode& mode) {
  Describe(mode, 1000, "Factory sRGB", "srgb", "sdr");
  PutFeature(mode, 2, 8, 0x20);
  PutFeature(mode, 3, 32, 0x30);
  PutFeature(mode, 4, 0, 0);
  PutFeature(mode, 7, 24, 0x70);
  PutFeature(mode, 8, 24, 0x80);
  PutFeature(mode, 20, 4, 0xd0);
}

// Generic mode `id` of gamut "srgb" with its own PCC and older gamut and
// gamma features that a merge replaces.
inline void MakeGenericMode(orv::DispMode& mode, int id = 5,
                            const char* name = "sRGB") {
  Describe(mode, id, name, "srgb", "sdr");
  mode.AllocateLuts();
  PutFeature(mode, 2, 8, 0xa2);
  PutFeature(mode, 3, 4, 0xa3);
  PutFeature(mode, 8, 2, 0xa8);
}

struct FeatureState {
  const orv::DispFeature* address = nullptr;
  bool disable = false;
  uint32_t type = 0;
  uint32_t size = 0;
  std::vector<uint8_t> bytes;

  bool operator==(const FeatureState& o) const {
    return std::tie(address, disable, type, size, bytes) ==
           std::tie(o.address, o.disable, o.type, o.size, o.bytes);
  }
};

inline FeatureState StateOf(const orv::DispFeature* feature) {
  FeatureState state;
  state.address = feature;
  if (feature == nullptr) return state;
  state.disable = feature->disable;
  state.type = feature->feature_type;
  state.size = feature->data_size;
  if (feature->raw_data != nullptr)
    state.bytes.assign(feature->raw_data,
                       feature->raw_data + feature->data_size);
  return state;
}

// Everything of a mode that the combiner reads or could change.
struct ModeState {
  std::vector<FeatureState> features;
  int id = 0;
  std::string name, dynamic_range, color_gamut;
  bool is_merge = false;
  const orv::DispLuts* luts = nullptr;

  bool operator==(const ModeState& o) const {
    return std::tie(features, id, name, dynamic_range, color_gamut, is_merge,
                    luts) == std::tie(o.features, o.id, o.name, o.dynamic_range,
                                      o.color_gamut, o.is_merge, o.luts);
  }
};

inline ModeState Snapshot(const orv::DispMode& mode) {
  ModeState state;
  for (const orv::DispFeature* feature : mode.features)
    state.features.push_back(StateOf(feature));
  state.id = mode.mode_info.mode_id;
  state.name = mode.mode_info.name;
  state.dynamic_range = mode.mode_info.dynamic_range;
  state.color_gamut = mode.mode_info.color_gamut;
  state.is_merge = mode.mode_info.is_merge;
  state.luts = mode.luts;
  return state;
}

}  // namespace velk::test

#endif  // VELK_TESTS_COMBINE_MODE_BUILDER_H_
