// The charts an engineer judges a mode's tables by: its inverse-gamma and
// gamma tables and their composite (gamma after inverse gamma), channels
// R, G, B (0, 1, 2) in their colours with the fitted gain and exponent of
// each, drawn widest first so that coinciding channels stay visible, a
// reference curve, and optionally a second mode's tables overlaid or the
// difference to them.
#ifndef VELK_TOOLS_VELKCAL_PLOT_TABLE_CHARTS_H_
#define VELK_TOOLS_VELKCAL_PLOT_TABLE_CHARTS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "records/disp_mode.h"
#include "service/velk_kez_interface.h"
#include "tools/velkcal/plot/curve_chart.h"

namespace velkcal {

// The two tables of a colour mode as the service hands them to the
// hardware (its PostBlendIGC and PostBlendGC assets); null when absent.
struct AssetTables {
  const velk::GammaPostBlendConfig* igc = nullptr;
  const velk::GammaPostBlendConfig* gc = nullptr;
};

struct PlotOptions {
  // The exponent of the power-law reference of the inverse-gamma table
  // (its inverse for the gamma table); 0 draws the identity.
  double gamma = 0;
  // A second mode to overlay (dashed) or subtract; may be null.
  const orv::DispMode* against = nullptr;
  // Or a colour mode's tables (for AssetCharts); may be null.
  const AssetTables* against_assets = nullptr;
  std::string against_title;  // how the legend names it
  bool difference = false;    // plot mode minus `against`
};

// The exponent G of --gamma G: a number above 0 and below 100.
bool ParseGammaExponent(const std::string& text, double* g);

// The three charts of a mode: inverse gamma, gamma, composite.
std::vector<CurveChart> ModeCharts(const orv::DispMode& mode,
                                   const PlotOptions& options);

// The same three charts of a colour mode's tables.
std::vector<CurveChart> AssetCharts(const AssetTables& tables,
                                    const PlotOptions& options);

// The gain a and exponent g of the power law a * x^g closest (least squares
// of the logarithms) to codes of one channel over the inputs i / (n - 1),
// with the codes taken over `code_range`. The two are fitted apart: a
// channel scaled down keeps its exponent, where a fit of x^g alone would
// fold the gain into the exponent. With one point inside (0, 1) only the
// exponent through (1, 1) is fitted and the gain is NaN; both are NaN with
// none.
struct PowerLaw {
  double gain;
  double exponent;
};
PowerLaw FitPowerLaw(const std::vector<double>& codes, double code_range);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_PLOT_TABLE_CHARTS_H_
