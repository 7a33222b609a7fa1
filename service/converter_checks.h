// A converter's refusals without its record, for a mode whose assets are
// dropped as soon as they are made.
#ifndef VELK_SERVICE_CONVERTER_CHECKS_H_
#define VELK_SERVICE_CONVERTER_CHECKS_H_

#include <cstdint>

#include "records/disp_feature.h"
#include "service/velk_kez_interface.h"
#include "service/velk_mode_parser.h"

namespace velk {

// When `converter` is one of the ten converters, stores in `*result` what it
// returns for `feature` and `hw_asset`, with the messages it writes, and
// returns true; the converter's own checks run, but no record is made and
// `hw_asset` is not touched. `inv_gamma_entries` and `gamma_entries` are
// the table lengths the two gamma converters would read. Returns false,
// with nothing written, for any other function. Not exported.
bool CheckWithoutRecord(VelkModeParser::FeatureConverter converter,
                        const orv::DispFeature* feature,
                        const HwConfigPayload* hw_asset,
                        uint32_t inv_gamma_entries, uint32_t gamma_entries,
                        int* result);

}  // namespace velk

#endif  // VELK_SERVICE_CONVERTER_CHECKS_H_
