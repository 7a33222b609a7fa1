// A feature whose payload is about to be copied over whole.
#ifndef VELK_RECORDS_UNFILLED_FEATURE_H_
#define VELK_RECORDS_UNFILLED_FEATURE_H_

#include <cstdint>

#include "records/disp_feature.h"

namespace orv {

// As DispFeature::Init, but the `data_size` owned payload bytes are left as
// the allocator gives them rather than zeroed: for a caller that writes
// every one of them before anything reads the feature (a merge copies a
// feature of the same size over it), so that each byte is written once. Not
// exported; the library's own callers only.
DispFeature* NewUnfilledFeature(uint32_t feature_type, int data_size,
                                bool disable);

}  // namespace orv

#endif  // VELK_RECORDS_UNFILLED_FEATURE_H_
