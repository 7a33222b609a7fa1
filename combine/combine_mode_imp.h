// The mode combiner that merges a factory mode's gamut and gamma calibration
// into a generic mode.
#ifndef VELK_COMBINE_COMBINE_MODE_IMP_H_
#define VELK_COMBINE_COMBINE_MODE_IMP_H_

#include <cstdint>

#include "combine/combine_mode_interface.h"

namespace orv {

// Internal to the library: callers reach it through GetCombineModeInterface
// while "vendor.display.velk.mode_combine" is positive. Holds no state.
class CombineModeImp : public CombineModeInterface {
 public:
  // Feature types a merge copies, in the order they are copied: gamut 3D
  // LUT, type 4 (no asset of its own), inverse gamma, gamma.
  static constexpr uint32_t kMergedFeatureTypes[] = {3, 4, 7, 8};

  // Client types of ModeIdInvalid and CheckFeatureOfModeInvalid.
  static constexpr unsigned int kClientGeneric = 0;  // receives the features
  static constexpr unsigned int kClientFactory = 1;  // gives the features

  // Merges `factory_mode` into `generic_mode` when the pair belongs together:
  // both ids in their ranges, the generic mode allows merging, the factory
  // mode has all merged features enabled, neither is "hdr", and both name the
  // same non-empty colour gamut. Returns kCombineMerged, kCombineNotMerged
  // (refused or failed; `generic_mode` is then unchanged) or
  // kCombineInvalidParams for a null `generic_mode`.
  int CombineMode(DispMode* generic_mode,
                  const DispMode& factory_mode) override;

  // True (with a warning) when `mode_id` is outside the range of
  // `client_type`: at most 999 for generic modes, 1000 to 1999 for factory
  // modes, none for any other client type.
  bool ModeIdInvalid(unsigned int client_type, int mode_id);

  // For factory modes, true unless every merged feature type is present and
  // enabled; false for every other client type. Logs nothing.
  bool CheckFeatureOfModeInvalid(unsigned int client_type,
                                 const DispMode& mode);

  // Replaces the merged feature slots of `generic_mode` by copies of the
  // factory mode's features. All or nothing: on failure the generic mode is
  // left as it was. Returns 0, kCombineNotMerged when a copy cannot be made,
  // or kCombineInvalidParams for a null `generic_mode`.
  int MergeMode(DispMode* generic_mode, const DispMode& factory_mode);
};

}  // namespace orv

#endif  // VELK_COMBINE_COMBINE_MODE_IMP_H_
