// SVG line charts.
#include "tools/velkcal/svg_chart.h"

#include <algorithm>
#include <cstdio>

namespace velkcal {

namespace {

// Draws line charts by appending SVG text: RenderSvg writes the document and heading, then Panel
// draws each chart in its own box of fixed size, moved right by one box width per chart. Within a
// box the frame, ticks and labels come first, then each series with its legend entry. Values are
// scaled to the longest series and to the top that AxisTop picks, so all lines of a chart share
// their axes.
constexpr int kPanelWidth = 480;
constexpr int kPanelHeight = 380;
constexpr int kHeadingHeight = 40;
// The plot ends at 70 + 380 = 450 of the 480 wide box and at 40 + 270 = 310 of its 380 height; the
// rest holds the tick labels and the axis label.
constexpr double kPlotLeft = 70;
constexpr double kPlotTop = 40;
constexpr double kPlotWidth = 380;
constexpr double kPlotHeight = 270;
// Counts the intervals; the loop in Panel includes both ends and draws five ticks.
constexpr int kTicks = 4;

// Reads the input once and appends to a new string, so the ampersands of the replacements are not
// escaped again.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.1f", v);
  return buf;
}

// Only `text` is escaped. `extra` is inserted as it stands, so it must be complete attributes with
// a leading blank.
std::string Text(double x, double y, const std::string& anchor,
                 const std::string& text, const std::string& extra = "") {
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" text-anchor=\"" +
         anchor + "\"" + extra + ">" + Escape(text) + "</text>\n";
}

// The top of the y axis: the largest code of the smallest bit depth that
// holds every value, so that a 10-bit table ends at 1023.
uint64_t AxisTop(const std::vector<Series>& series) {
  uint32_t most = 0;
  for (const Series& s : series) {
    for (uint32_t v : s.values) most = std::max(most, v);
  }
  // Runs through 1, 3, 7 and so on until it reaches the largest value: 1000 gives 1023. Starting
  // at 1 keeps the scale above zero when all values are 0 or there are none.
  uint64_t top = 1;
  while (top < most) top = top * 2 + 1;
  return top;
}

std::string Panel(const Chart& chart, double left, double top) {
  const double px = left + kPlotLeft;
  const double py = top + kPlotTop;
  std::string svg;
  svg += Text(left + kPanelWidth / 2.0, top + 22, "middle", chart.title,
              " font-weight=\"bold\"");
  svg += "<rect x=\"" + Num(px) + "\" y=\"" + Num(py) + "\" width=\"" +
         Num(kPlotWidth) + "\" height=\"" + Num(kPlotHeight) +
         "\" fill=\"none\" stroke=\"#888\"/>\n";
  size_t length = 0;
  for (const Series& s : chart.series)
    length = std::max(length, s.values.size());
  // The last index of the longest series. No points or a single one give 1, which avoids a
  // division by zero below.
  const uint64_t x_top = length > 1 ? length - 1 : 1;
  const uint64_t y_top = AxisTop(chart.series);
  for (int i = 0; i <= kTicks; ++i) {
    double fx = px + kPlotWidth * i / kTicks;
    // SVG's y grows downwards, so heights are subtracted from the bottom edge.
    double fy = py + kPlotHeight - kPlotHeight * i / kTicks;
    svg += "<line x1=\"" + Num(fx) + "\" y1=\"" + Num(py + kPlotHeight) +
           "\" x2=\"" + Num(fx) + "\" y2=\"" + Num(py + kPlotHeight + 5) +
           "\" stroke=\"#888\"/>\n";
    // Integer division rounds down: 256 entries are labelled 0, 63, 127, 191 and 255.
    svg += Text(fx, py + kPlotHeight + 18, "middle",
                std::to_string(x_top * static_cast<uint64_t>(i) / kTicks));
    svg += "<line x1=\"" + Num(px - 5) + "\" y1=\"" + Num(fy) + "\" x2=\"" +
           Num(px) + "\" y2=\"" + Num(fy) + "\" stroke=\"#888\"/>\n";
    // The product is taken in 64 bits because a 32-bit top times 4 would overflow.
    svg += Text(px - 8, fy + 4, "end",
                std::to_string(y_top * static_cast<uint64_t>(i) / kTicks));
  }
  svg +=
      Text(px + kPlotWidth / 2, py + kPlotHeight + 38, "middle", chart.x_label);
  double ly = py + kPlotHeight / 2;
  // Rotates around the label's own anchor point, so it turns in place.
  svg +=
      Text(left + 16, ly, "middle", chart.y_label,
           " transform=\"rotate(-90 " + Num(left + 16) + " " + Num(ly) + ")\"");
  // Also taken when there are series but none has values. The frame and axes are already drawn, so
  // the note stands in an empty plot.
  if (chart.series.empty() || length == 0) {
    svg += Text(px + kPlotWidth / 2, py + kPlotHeight / 2, "middle", chart.note,
                " fill=\"#888\"");
    return svg;
  }
  int row = 0;
  for (const Series& s : chart.series) {
    std::string points;
    // With 256 values and a top of 1023, the value 1023 at index 255 lands at px + 380 and py, the
    // upper right corner. A shorter series simply ends earlier.
    for (size_t i = 0; i < s.values.size(); ++i) {
      double x =
          px + kPlotWidth * static_cast<double>(i) / static_cast<double>(x_top);
      double y = py + kPlotHeight -
                 kPlotHeight * static_cast<double>(s.values[i]) /
                     static_cast<double>(y_top);
      if (i > 0) points += " ";
      points += Num(x) + "," + Num(y);
    }
    svg += "<polyline fill=\"none\" stroke=\"" + s.colour +
           "\" stroke-width=\"1.5\" points=\"" + points + "\"/>\n";
    double lx = px + 12;
    // Legend rows are 16 units apart from the plot's upper left corner: the third series sits at
    // py + 48.
    double lyy = py + 16 + 16 * row;
    svg += "<line x1=\"" + Num(lx) + "\" y1=\"" + Num(lyy) + "\" x2=\"" +
           Num(lx + 20) + "\" y2=\"" + Num(lyy) + "\" stroke=\"" + s.colour +
           "\" stroke-width=\"3\"/>\n";
    svg += Text(lx + 26, lyy + 4, "start", s.label);
    ++row;
  }
  return svg;
}

}  // namespace

std::string RenderSvg(const std::string& heading,
                      const std::vector<Chart>& charts) {
  // At least one box wide, so an empty list still gives a valid page of 480 by 420; three charts
  // give 1440 by 420.
  const int width =
      kPanelWidth * static_cast<int>(std::max<size_t>(1, charts.size()));
  const int height = kHeadingHeight + kPanelHeight;
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      std::to_string(width) + "\" height=\"" + std::to_string(height) +
      "\" viewBox=\"0 0 " + std::to_string(width) + " " +
      std::to_string(height) +
      "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += Text(width / 2.0, 26, "middle", heading, " font-size=\"15\"");
  for (size_t i = 0; i < charts.size(); ++i) {
    svg +=
        Panel(charts[i], static_cast<double>(kPanelWidth * i), kHeadingHeight);
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace velkcal
