// The combiner that merges nothing, chosen while mode merging is off.
#ifndef VELK_COMBINE_DUMMY_COMBINE_MODE_IMP_H_
#define VELK_COMBINE_DUMMY_COMBINE_MODE_IMP_H_

#include "combine/combine_mode_interface.h"

namespace orv {

// Internal to the library: callers reach it through GetCombineModeInterface.
class DummyCombineModeImp : public CombineModeInterface {
 public:
  // Returns kCombineNotMerged; neither mode is read or changed, nothing is
  // logged.
  int CombineMode(DispMode* generic_mode,
                  const DispMode& factory_mode) override;
};

}  // namespace orv

#endif  // VELK_COMBINE_DUMMY_COMBINE_MODE_IMP_H_
