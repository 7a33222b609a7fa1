// The combiner that merges nothing.
#include "combine/dummy_combine_mode_imp.h"

namespace orv {

int DummyCombineModeImp::CombineMode(DispMode* /*generic_mode*/,
                                     const DispMode& /*factory_mode*/) {
  return kCombineNotMerged;
}

}  // namespace orv
