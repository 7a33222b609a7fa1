// Fitting a curve read from a file to the table it replaces: resampling to
// the table's entry count, rounding and clamping to the code range, and
// finding where a channel falls.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CURVES_CURVE_FIT_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CURVES_CURVE_FIT_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/velkcal/formats/curves/curve_file.h"

namespace velkcal {

struct FittedTable {
  std::vector<uint32_t> channels[3];
  bool resampled = false;  // the rows were not the entries one by one
  size_t clamped = 0;      // values moved into 0 to the code range
};

// The rows as a table of `entries` entries: taken row by row when the
// counts agree and each row lies at its entry's input, else linearly
// interpolated at the inputs i / (entries - 1)
// (ends held beyond the file's first and last input); each value rounded
// to the nearest code and clamped to 0 to `code_range`.
FittedTable FitToTable(const CurveRows& rows, size_t entries,
                       uint32_t code_range);

// The first entry of a channel whose code is below the one before it.
struct Fall {
  int channel;
  size_t entry;
  uint32_t before;
  uint32_t code;
};

// The first fall of each channel that has one.
std::vector<Fall> FindFalls(const std::vector<uint32_t>* channels);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CURVES_CURVE_FIT_H_
