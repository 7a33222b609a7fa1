// Line charts as SVG: one or more panels side by side, each with axes,
// ticks, a title and a legend. The output depends only on the data, so
// that it can be compared byte for byte.
#ifndef VELK_TOOLS_VELKCAL_SVG_CHART_H_
#define VELK_TOOLS_VELKCAL_SVG_CHART_H_

#include <cstdint>
#include <string>
#include <vector>

namespace velkcal {

struct Series {
  std::string label;
  std::string colour;            // an SVG colour ("#d62728")
  std::vector<uint32_t> values;  // y of the points x = 0, 1, 2, ...
};

struct Chart {
  std::string title;
  std::string x_label;
  std::string y_label;
  std::vector<Series> series;
  std::string note;  // shown instead of the lines when there is no series
};

// A whole SVG document with `heading` above the charts.
std::string RenderSvg(const std::string& heading,
                      const std::vector<Chart>& charts);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_SVG_CHART_H_
