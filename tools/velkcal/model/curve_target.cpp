// The target of a curve file's checks.
#include "tools/velkcal/model/curve_target.h"

namespace velkcal {

CurveTarget CurveTargetFor(const TableKind& kind, uint32_t code_range,
                           size_t entries, uint32_t current_peak) {
  // Type kFeatureIgc is paired with kFeatureGc, and any other type with kFeatureIgc. The pair's
  // own `code_range` values stand apart from the caller's `code_range`.
  const TableKind other =
      TableKindOf(kind.type == kFeatureIgc ? kFeatureGc : kFeatureIgc);
  return {{kind.name, kind.type, kind.code_range},
          code_range,
          entries,
          {other.name, other.type, other.code_range},
          current_peak};
}

}  // namespace velkcal
