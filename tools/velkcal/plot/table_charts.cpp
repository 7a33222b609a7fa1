// Building the charts of a mode's gamma tables.
#include "tools/velkcal/plot/table_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tools/velkcal/formats/gamma_table.h"

namespace velkcal {

namespace {

const char* const kColours[] = {"#d62728", "#2ca02c", "#1f77b4"};
// Solid channel lines from widest to narrowest, R under G under B: where
// they coincide each shows as a band of its colour.
const double kWidths[] = {4, 2.5, 1.2};
constexpr double kLineWidth = 1.5;  // a difference, where 0 is said in words
constexpr double kDashedWidth = 1.2;
constexpr char kReferenceColour[] = "#999999";
constexpr int kReferencePoints = 65;

// Three channels of curves in codes, each over the inputs i / (n - 1) of
// its own length, or why there are none.
struct Curves {
  std::string problem;  // empty: the curves can be drawn
  bool disabled = false;
  double range = 0;
  // The channels may differ in length; entries() reports the longest.
  std::vector<double> y[3];
  size_t entries() const {
    return std::max({y[0].size(), y[1].size(), y[2].size()});
  }
};

// The first entry is at 0 and the last at 1; a single entry sits at 0, which avoids a division by
// zero.
double InputOf(size_t i, size_t n) {
  return n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
}

// A channel's value at input x, by linear interpolation between entries.
double ValueAt(const std::vector<double>& y, double x) {
  if (y.empty()) return 0;
  if (y.size() == 1) return y[0];
  const double pos =
      std::min(std::max(x, 0.0), 1.0) * static_cast<double>(y.size() - 1);
  // Capped at the last but one entry, so that x = 1 uses the end of the last segment and `lo + 1`
  // stays in range. With entries 0, 10, 20, 30 and x = 0.5, pos is 1.5, lo is 1, t is 0.5 and the
  // result is 15. The early returns above matter here: size() - 2 would wrap for fewer than two
  // entries.
  const size_t lo = std::min(static_cast<size_t>(pos), y.size() - 2);
  const double t = pos - static_cast<double>(lo);
  return y[lo] + t * (y[lo + 1] - y[lo]);
}

// The top of the code scale: the table's code range, or the largest code of
// the smallest bit depth that holds a value above it.
double ScaleTop(const Curves& curves) {
  double most = 0;
  for (const std::vector<double>& c : curves.y) {
    for (double v : c) most = std::max(most, v);
  }
  // Doubling and adding one steps through the largest codes of successive bit depths: with a range
  // of 1023 and a largest value of 1500 the top becomes 2047.
  double top = curves.range;
  while (top < most) top = top * 2 + 1;
  return top;
}

Curves TableCurves(const orv::DispMode& mode, uint32_t type) {
  Curves curves;
  const TableKind kind = TableKindOf(type);
  // Set before anything can fail, so that a chart holding only a note still has a scale.
  curves.range = kind.code_range;
  const orv::DispFeature* f = mode.features[type];
  GammaTable table;
  if (f == nullptr) {
    curves.problem = std::string("no ") + kind.name + " table";
    return curves;
  }
  curves.disabled = f->disable;
  if (!DecodeGammaTable(*f, &table)) {
    curves.problem = "the payload is too short for a table";
    return curves;
  }
  for (int c = 0; c < 3; ++c) {
    curves.y[c].assign(table.channels[c].begin(), table.channels[c].end());
  }
  if (curves.entries() == 0) curves.problem = "the table has no entries";
  return curves;
}

Curves AssetCurves(const velk::GammaPostBlendConfig* asset, uint32_t type) {
  Curves curves;
  const TableKind kind = TableKindOf(type);
  curves.range = kind.code_range;
  if (asset == nullptr) {
    curves.problem = std::string("no ") + kind.name + " table";
    return curves;
  }
  curves.disabled = !asset->enable;
  const std::vector<uint32_t>* channels[3] = {&asset->c0, &asset->c1,
                                              &asset->c2};
  for (int c = 0; c < 3; ++c) {
    curves.y[c].assign(channels[c]->begin(), channels[c]->end());
  }
  if (curves.entries() == 0) curves.problem = "the table has no entries";
  return curves;
}

// What the two stages do together: each inverse-gamma output, as a
// fraction of its code range, looked up in the gamma table.
Curves CompositeCurves(const Curves& igc, const Curves& gc) {
  Curves curves;
  curves.range = kGcCodeRange;
  if (!igc.problem.empty() || !gc.problem.empty()) {
    curves.problem = "needs both tables";
    return curves;
  }
  curves.disabled = igc.disabled || gc.disabled;
  for (int c = 0; c < 3; ++c) {
    for (double v : igc.y[c]) {
      curves.y[c].push_back(ValueAt(gc.y[c], v / igc.range));
    }
  }
  return curves;
}

// Expects an array of three channels and compares them exactly, lengths included.
bool Identical(const std::vector<double>* y) {
  return y[0] == y[1] && y[1] == y[2];
}

std::string Fit(const PowerLaw& p) {
  if (std::isnan(p.exponent)) return "";
  char buf[64];
  if (std::isnan(p.gain)) {
    std::snprintf(buf, sizeof(buf), ": exponent %.2f", p.exponent);
  } else {
    std::snprintf(buf, sizeof(buf), ": gain %.2f, exponent %.2f", p.gain,
                  p.exponent);
  }
  return buf;
}

// The largest difference between two channels at a common input, when the
// channels have the same length; -1 when they have not.
double LargestSpread(const std::vector<double>* y) {
  if (y[0].size() != y[1].size() || y[1].size() != y[2].size()) return -1;
  double most = 0;
  for (size_t i = 0; i < y[0].size(); ++i) {
    const double lo = std::min({y[0][i], y[1][i], y[2][i]});
    const double hi = std::max({y[0][i], y[1][i], y[2][i]});
    most = std::max(most, hi - lo);
  }
  return most;
}

std::string Signed(double v) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%+.0f", v);
  return buf;
}

void AddChannels(const Curves& curves, const std::string& role, bool dashed,
                 CurveChart* chart) {
  for (int c = 0; c < 3; ++c) {
    CurveLine line;
    line.colour = kColours[c];
    line.dashed = dashed;
    line.width = dashed                 ? kDashedWidth
                 : role == "difference" ? kLineWidth
                                        : kWidths[c];
    line.role = role;
    const size_t n = curves.y[c].size();
    for (size_t i = 0; i < n; ++i) line.x.push_back(InputOf(i, n));
    line.y = curves.y[c];
    chart->lines.push_back(line);
  }
}

// The legend of three channels: one entry when they are identical, so that
// two lines hidden under the third are accounted for, and a line saying so
// when they lie within a few codes of each other.
void AddChannelLegend(const Curves& curves,
                      const std::function<std::string(int)>& detail,
                      double span, bool banded, CurveChart* chart) {
  auto width = [banded](int c) { return banded ? kWidths[c] : kLineWidth; };
  if (Identical(curves.y)) {
    chart->legend.push_back({{kColours[0], kColours[1], kColours[2]},
                             false,
                             "R, G, B (c0 to c2) identical" + detail(0),
                             width(0)});
    return;
  }
  for (int c = 0; c < 3; ++c) {
    chart->legend.push_back({{kColours[c]},
                             false,
                             std::string(ChannelLabel(c)) + detail(c),
                             width(c)});
  }
  // Within a hundredth of the scale the lines overlap at this size.
  const double spread = LargestSpread(curves.y);
  if (spread >= 0 && spread <= span / 100) {
    chart->legend.push_back(
        {{kColours[0], kColours[1], kColours[2]},
         false,
         "R, G, B within " + Signed(spread).substr(1) +
             " codes of each other: drawn R widest, B narrowest",
         kWidths[0]});
  }
}

void AddReference(const std::function<double(double)>& f, double top,
                  const std::string& label, CurveChart* chart) {
  CurveLine line;
  line.colour = kReferenceColour;
  line.dashed = true;
  line.width = kDashedWidth;
  line.role = "reference";
  for (int i = 0; i < kReferencePoints; ++i) {
    double x = static_cast<double>(i) / (kReferencePoints - 1);
    line.x.push_back(x);
    line.y.push_back(f(x) * top);
  }
  chart->lines.insert(chart->lines.begin(), line);
  chart->legend.push_back({{kReferenceColour}, true, "reference: " + label});
}

// The difference chart: the mode's curves minus the other mode's, at the
// mode's entries.
void FillDifference(const Curves& mine, const Curves& theirs,
                    CurveChart* chart) {
  Curves diff;
  double most = 0;
  for (int c = 0; c < 3; ++c) {
    const size_t n = mine.y[c].size();
    for (size_t i = 0; i < n; ++i) {
      double d = mine.y[c][i] - ValueAt(theirs.y[c], InputOf(i, n));
      diff.y[c].push_back(d);
      most = std::max(most, std::fabs(d));
    }
  }
  // A symmetric scale whose ticks fall on whole codes.
  const double top = std::max(4.0, std::ceil(most / 4) * 4);
  chart->y_min = -top;
  chart->y_max = top;
  chart->y_label = "difference (codes)";
  AddChannels(diff, "difference", false, chart);
  AddChannelLegend(
      diff,
      [&](int c) {
        double best = 0;
        size_t at = 0;
        for (size_t i = 0; i < diff.y[c].size(); ++i) {
          if (std::fabs(diff.y[c][i]) > std::fabs(best)) {
            best = diff.y[c][i];
            at = i;
          }
        }
        if (best == 0) return std::string(": no difference");
        return ": largest " + Signed(best) + " at entry " + std::to_string(at);
      },
      0, false, chart);
}

CurveChart Chart(const std::string& title, const Curves& mine,
                 const Curves* theirs, const PlotOptions& options,
                 const std::function<double(double)>& reference,
                 const std::string& reference_label) {
  CurveChart chart;
  chart.title = title;
  chart.y_label = "output code";
  chart.y_max = ScaleTop(mine);
  if (!mine.problem.empty()) {
    chart.notes.push_back(mine.problem);
    return chart;
  }
  chart.entries = mine.entries();
  if (mine.disabled) {
    chart.title += ", disabled";
    chart.notes.push_back("disabled: the hardware does not apply it");
  }
  if (theirs != nullptr && !theirs->problem.empty()) {
    chart.notes.push_back(options.against_title + ": " + theirs->problem);
    theirs = nullptr;
  }
  if (options.difference && theirs != nullptr) {
    chart.title += ", difference";
    FillDifference(mine, *theirs, &chart);
    return chart;
  }
  if (theirs != nullptr) chart.y_max = std::max(chart.y_max, ScaleTop(*theirs));
  AddReference(reference, mine.range, reference_label, &chart);
  AddChannels(mine, "channel", false, &chart);
  AddChannelLegend(
      mine, [&](int c) { return Fit(FitPowerLaw(mine.y[c], mine.range)); },
      chart.y_max - chart.y_min, true, &chart);
  if (theirs != nullptr) {
    AddChannels(*theirs, "against", true, &chart);
    chart.legend.push_back({{kColours[0], kColours[1], kColours[2]},
                            true,
                            "dashed: " + options.against_title,
                            kDashedWidth * 2});
  }
  return chart;
}

std::string ExponentText(double g) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%g", g);
  return buf;
}

}  // namespace

bool ParseGammaExponent(const std::string& text, double* g) {
  char* end = nullptr;
  *g = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && *g > 0 &&
         *g < 100;
}

PowerLaw FitPowerLaw(const std::vector<double>& codes, double code_range) {
  // Entries near the ends say little about the curve: near 0 the
  // logarithms are dominated by rounding, at 1 they vanish.
  double sx = 0;
  double sy = 0;
  double sxy = 0;
  double sxx = 0;
  int used = 0;
  const size_t n = codes.size();
  for (size_t i = 0; i < n; ++i) {
    const double x = InputOf(i, n);
    const double y = codes[i] / code_range;
    if (x < 0.05 || x > 0.95 || y <= 0 || y >= 1) continue;
    const double lx = std::log(x);
    const double ly = std::log(y);
    sx += lx;
    sy += ly;
    sxy += lx * ly;
    sxx += lx * lx;
    ++used;
  }
  if (used == 0 || sxx == 0) return {std::nan(""), std::nan("")};
  // One input alone (a table of a few entries) cannot tell gain from
  // exponent: the exponent through (1, 1) is all it says.
  const double den = used * sxx - sx * sx;
  if (used < 2 || den <= 1e-9 * used * sxx) {
    return {std::nan(""), sxy / sxx};
  }
  const double g = (used * sxy - sx * sy) / den;
  const double ln_a = (sy - g * sx) / used;
  return {std::exp(ln_a), g};
}

namespace {

// The three charts of a pair of tables, inverse gamma then gamma, against
// another pair when `theirs` is given.
std::vector<CurveChart> PairCharts(const Curves* mine, const Curves* theirs,
                                   const PlotOptions& options) {
  const double g = options.gamma;
  auto identity = [](double x) { return x; };
  std::function<double(double)> igc_ref = identity;
  std::function<double(double)> gc_ref = identity;
  std::string igc_label = "identity";
  std::string gc_label = "identity";
  if (g > 0) {
    igc_ref = [g](double x) { return std::pow(x, g); };
    gc_ref = [g](double x) { return std::pow(x, 1 / g); };
    igc_label = "power law, exponent " + ExponentText(g);
    gc_label = "power law, exponent 1/" + ExponentText(g);
  }
  const Curves composite = CompositeCurves(mine[0], mine[1]);
  Curves their_composite;
  if (theirs != nullptr)
    their_composite = CompositeCurves(theirs[0], theirs[1]);
  return {Chart("inverse gamma, feature 7", mine[0],
                theirs != nullptr ? &theirs[0] : nullptr, options, igc_ref,
                igc_label),
          Chart("gamma, feature 8", mine[1],
                theirs != nullptr ? &theirs[1] : nullptr, options, gc_ref,
                gc_label),
          Chart("composite: gamma after inverse gamma", composite,
                theirs != nullptr ? &their_composite : nullptr, options,
                identity, "identity")};
}

std::vector<CurveChart> ChartsAgainst(const Curves* mine,
                                      const PlotOptions& options) {
  Curves theirs[2];
  if (options.against != nullptr) {
    theirs[0] = TableCurves(*options.against, kFeatureIgc);
    theirs[1] = TableCurves(*options.against, kFeatureGc);
  } else if (options.against_assets != nullptr) {
    theirs[0] = AssetCurves(options.against_assets->igc, kFeatureIgc);
    theirs[1] = AssetCurves(options.against_assets->gc, kFeatureGc);
  } else {
    return PairCharts(mine, nullptr, options);
  }
  return PairCharts(mine, theirs, options);
}

}  // namespace

std::vector<CurveChart> ModeCharts(const orv::DispMode& mode,
                                   const PlotOptions& options) {
  const Curves mine[2] = {TableCurves(mode, kFeatureIgc),
                          TableCurves(mode, kFeatureGc)};
  return ChartsAgainst(mine, options);
}

std::vector<CurveChart> AssetCharts(const AssetTables& tables,
                                    const PlotOptions& options) {
  const Curves mine[2] = {AssetCurves(tables.igc, kFeatureIgc),
                          AssetCurves(tables.gc, kFeatureGc)};
  return ChartsAgainst(mine, options);
}

}  // namespace velkcal
