// The mode combiner: merges a factory mode's calibration into a generic mode.
//
// GetCombineModeInterface reads "vendor.display.velk.mode_combine" at every
// call: a positive number selects the merging combiner and sets *enabled,
// anything else the one that merges nothing. The caller owns the returned
// object and destroys it through the virtual destructor.
#ifndef VELK_COMBINE_COMBINE_MODE_INTERFACE_H_
#define VELK_COMBINE_COMBINE_MODE_INTERFACE_H_

#include "records/disp_mode.h"
#include "records/export.h"

namespace orv {

// Results of CombineMode.
constexpr int kCombineMerged = 0;
constexpr int kCombineNotMerged = 2;
constexpr int kCombineInvalidParams = 7;

class VELK_EXPORT CombineModeInterface {
 public:
  // Slots 0 and 1.
  virtual ~CombineModeInterface() {}
  // Slot 2: 0 merged, 2 not merged, 7 when `generic_mode` is null.
  virtual int CombineMode(DispMode* generic_mode,
                          const DispMode& factory_mode) = 0;
};

}  // namespace orv

// Always returns a new combiner and writes *enabled (which must not be null).
extern "C" VELK_EXPORT orv::CombineModeInterface* GetCombineModeInterface(
    bool* enabled);

#endif  // VELK_COMBINE_COMBINE_MODE_INTERFACE_H_
