// Charts of curves over a normalised input as SVG: a light grid, the input
// 0 to 1 along the bottom and the entry index along the top, codes (or
// differences of codes) up the side, a legend and a note for what the chart
// cannot show. The output depends only on the data, so that it can be
// compared byte for byte.
#ifndef VELK_TOOLS_VELKCAL_PLOT_CURVE_CHART_H_
#define VELK_TOOLS_VELKCAL_PLOT_CURVE_CHART_H_

#include <cstddef>
#include <string>
#include <vector>

namespace velkcal {

struct CurveLine {
  std::string colour;   // an SVG colour ("#d62728")
  bool dashed = false;  // an overlay or a reference
  std::string role;     // the class of the polyline: "channel", ...
  // The stroke width. Channels are drawn widest first, so that lines that
  // coincide show as bands of their colours rather than the last alone.
  double width = 1.5;
  std::vector<double> x;  // 0 to 1
  std::vector<double> y;  // in the chart's units
};

struct LegendEntry {
  std::vector<std::string> colours;  // one swatch segment per colour
  bool dashed = false;
  std::string text;
  double width = 3;  // of the swatch
};

struct CurveChart {
  std::string title;
  std::string y_label;
  double y_min = 0;
  double y_max = 1;
  size_t entries = 0;  // for the index scale along the top; 0: none
  std::vector<CurveLine> lines;
  std::vector<LegendEntry> legend;
  std::vector<std::string> notes;  // said inside the plot area
};

// One <svg> element (no XML declaration) with `heading` above the charts,
// side by side; fit to be placed inside an HTML page.
std::string ChartsSvgElement(const std::string& heading,
                             const std::vector<CurveChart>& charts);

// The same as a whole SVG document.
std::string ChartsSvgDocument(const std::string& heading,
                              const std::vector<CurveChart>& charts);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_PLOT_CURVE_CHART_H_
