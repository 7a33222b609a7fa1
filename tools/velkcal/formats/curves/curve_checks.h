// Whether the rows read from a curve file can mean the table they are to
// replace: the scale is known and the values fit it, the file's own words
// do not name the other table, the inputs cover 0 to 1, the curve reaches
// into the upper half of the code range, and no channel holds one code at
// every row. A file that fails any of
// these would be saved as a plainly wrong curve (black, white, flat above
// a point), so the caller refuses it unless told to go on.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CURVES_CURVE_CHECKS_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CURVES_CURVE_CHECKS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/velkcal/formats/curves/curve_file.h"

namespace velkcal {

// One of the two tables of a mode, as the checks name it.
struct CurveTable {
  const char* name;       // "inverse gamma", "gamma"
  uint32_t feature_type;  // its feature type
  uint32_t code_range;    // its default largest code
};

// The table the rows are to replace, and the other one of the mode.
struct CurveTarget {
  CurveTable table;
  uint32_t code_range;  // the largest code in use (--range or the default)
  size_t entries;       // the table's entry count
  CurveTable other;
  // The largest code of the table the rows replace, 0 when not known: a
  // code range below it is not this table's.
  uint32_t current_peak = 0;
};

struct CurveVerdict {
  // Why the scale is unknown; no option but naming the scale helps.
  std::string unknown_scale;
  // What makes the rows a wrong curve: refused, or with --force said as a
  // warning and then clamped, rounded or held as the fit does.
  std::vector<std::string> faults;
  // What is said in any case (a file coarser than the table).
  std::vector<std::string> notes;
};

CurveVerdict JudgeCurve(const CurveRows& rows, const CurveTarget& target);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CURVES_CURVE_CHECKS_H_
