// The table a curve file is to replace, and the other table of its mode,
// as the curve checks name them: one construction for every reader of a
// curve (curves import, the Python package).
#ifndef VELK_TOOLS_VELKCAL_MODEL_CURVE_TARGET_H_
#define VELK_TOOLS_VELKCAL_MODEL_CURVE_TARGET_H_

#include <cstddef>
#include <cstdint>

#include "tools/velkcal/formats/curves/curve_checks.h"
#include "tools/velkcal/formats/gamma_table.h"

namespace velkcal {

// `kind` with `entries` entries of codes 0 to `code_range`; `current_peak`
// is the largest code the table holds now, 0 when not known.
CurveTarget CurveTargetFor(const TableKind& kind, uint32_t code_range,
                           size_t entries, uint32_t current_peak = 0);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_MODEL_CURVE_TARGET_H_
