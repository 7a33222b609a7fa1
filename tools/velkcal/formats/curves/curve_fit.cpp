// Resampling, rounding and the monotonic check of imported curves.
#include "tools/velkcal/formats/curves/curve_fit.h"

#include <cmath>

namespace velkcal {

namespace {

// The value of one channel at input x, by linear interpolation between the
// rows around it. `hi` carries the search on from the previous, smaller x,
// so that a whole table costs one pass over the rows however many there
// are.
double At(const std::vector<double>& input, const std::vector<double>& output,
          double x, size_t* hi) {
  if (x <= input.front()) return output.front();
  if (x >= input.back()) return output.back();
  if (*hi < 1) *hi = 1;
  while (input[*hi] < x) ++*hi;
  const size_t lo = *hi - 1;
  const double t = (x - input[lo]) / (input[*hi] - input[lo]);
  return output[lo] + t * (output[*hi] - output[lo]);
}

uint32_t Code(double v, uint32_t range, size_t* clamped) {
  if (!(v >= -0.5)) {  // also NaN
    ++*clamped;
    return 0;
  }
  double r = std::floor(v + 0.5);
  if (r > range) {
    ++*clamped;
    return range;
  }
  return static_cast<uint32_t>(r);
}

// Whether row i lies at the input of entry i, i / (entries - 1), up to the
// six decimals a written file gives its inputs: only then may the rows be
// taken as the entries one by one. Rows as many as the entries at other
// inputs (a measurement spaced by its own steps) are resampled like any
// other count, or each value would land at an input the file does not give.
bool RowsAtEntries(const std::vector<double>& input, size_t entries) {
  if (input.size() != entries) return false;
  constexpr double kTolerance = 1e-5;
  for (size_t i = 0; i < entries; ++i) {
    const double x =
        entries > 1 ? static_cast<double>(i) / static_cast<double>(entries - 1)
                    : 0.0;
    if (!(std::fabs(input[i] - x) <= kTolerance)) return false;
  }
  return true;
}

}  // namespace

FittedTable FitToTable(const CurveRows& rows, size_t entries,
                       uint32_t code_range) {
  FittedTable table;
  const size_t n = rows.input.size();
  table.resampled = !RowsAtEntries(rows.input, entries);
  if (n == 0) return table;
  for (int c = 0; c < 3; ++c) {
    size_t hi = 1;
    for (size_t i = 0; i < entries; ++i) {
      double v = rows.output[c][i < n ? i : n - 1];
      if (table.resampled) {
        double x = entries > 1 ? static_cast<double>(i) /
                                     static_cast<double>(entries - 1)
                               : 0.0;
        v = At(rows.input, rows.output[c], x, &hi);
      }
      table.channels[c].push_back(Code(v, code_range, &table.clamped));
    }
  }
  return table;
}

std::vector<Fall> FindFalls(const std::vector<uint32_t>* channels) {
  std::vector<Fall> falls;
  for (int c = 0; c < 3; ++c) {
    const std::vector<uint32_t>& v = channels[c];
    for (size_t i = 1; i < v.size(); ++i) {
      if (v[i] < v[i - 1]) {
        falls.push_back({c, i, v[i - 1], v[i]});
        break;
      }
    }
  }
  return falls;
}

}  // namespace velkcal
