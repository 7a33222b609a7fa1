// The charts an engineer judges a mode's tables by: its inverse-gamma and
// gamma tables and their composite (gamma after inverse gamma), channels
// R, G, B (0, 1, 2) in their colours with the fitted exponent of each, a
// reference curve, and optionally a second mode's tables overlaid or the
// difference to them.
#ifndef VELK_TOOLS_VELKCAL_PLOT_TABLE_CHARTS_H_
#define VELK_TOOLS_VELKCAL_PLOT_TABLE_CHARTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "records/disp_mode.h"
#include "tools/velkcal/plot/curve_chart.h"

namespace velkcal {

struct PlotOptions {
  // The exponent of the power-law reference of the inverse-gamma table
  // (its inverse for the gamma table); 0 draws the identity.
  double gamma = 0;
  // A second mode to overlay (dashed) or subtract; may be null.
  const orv::DispMode* against = nullptr;
  std::string against_title;  // how the legend names it
  bool difference = false;    // plot mode minus `against`
};

// The three charts of a mode: inverse gamma, gamma, composite.
std::vector<CurveChart> ModeCharts(const orv::DispMode& mode,
                                   const PlotOptions& options);

// The exponent g of the power law x^g closest (least squares of the
// logarithms) to codes of one channel over the inputs i / (n - 1), with the
// codes taken over `code_range`; NaN when the curve has too few points
// inside (0, 1) to fit.
double FitExponent(const std::vector<double>& codes, double code_range);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_PLOT_TABLE_CHARTS_H_
