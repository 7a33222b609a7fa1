// SVG charts of curves.
#include "tools/velkcal/plot/curve_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/velkcal/support/markup.h"

namespace velkcal {

namespace {

// Lays out curve charts as SVG text on a fixed geometry. ChartsSvgElement sizes the picture and
// writes the heading, then Panel draws each chart in its own column, and ChartsSvgDocument wraps
// the result as a document. SVG paints later elements over earlier ones, so Panel's order matters:
// grid, curves, then notes. Coordinates go through Num, which fixes them at one decimal.
constexpr double kPanelWidth = 500;
constexpr double kHeadingHeight = 36;
constexpr double kPlotLeft = 72;
constexpr double kPlotTop = 62;
constexpr double kPlotWidth = 380;
constexpr double kPlotHeight = 260;
// Measured from the panel's top: 62 + 260 + 48 = 370, which leaves room under the plot for the
// tick labels and the input caption.
constexpr double kLegendTop = kPlotTop + kPlotHeight + 48;
constexpr double kLegendRow = 17;
constexpr int kTicks = 4;

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.1f", v);
  return buf;
}

// A tick label: whole numbers for code scales, two decimals below that.
std::string TickLabel(double v, double span) {
  char buf[32];
  // From a span of 8 the four steps are at least 2 apart, so whole numbers stay distinct. The
  // input axis passes a span of 1 and gets labels such as 0.25.
  if (span >= kTicks * 2) {
    std::snprintf(buf, sizeof(buf), "%.0f", v);
  } else {
    std::snprintf(buf, sizeof(buf), "%.2f", v);
  }
  std::string s = buf;
  // A small negative value rounds to "-0"; the sign is dropped so that zero has one spelling.
  return s == "-0" || s == "-0.00" ? s.substr(1) : s;
}

// Only `text` is escaped. `extra` goes into the tag as it stands, so it must be finished
// attributes with a leading space.
std::string Text(double x, double y, const std::string& anchor,
                 const std::string& text, const std::string& extra = "") {
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" text-anchor=\"" +
         anchor + "\"" + extra + ">" + XmlEscape(ShownBidiControls(text)) +
         "</text>\n";
}

std::string Segment(double x1, double y1, double x2, double y2,
                    const std::string& stroke, const std::string& extra = "") {
  return "<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) +
         "\" y2=\"" + Num(y2) + "\" stroke=\"" + stroke + "\"" + extra + "/>\n";
}

const char kDash[] = " stroke-dasharray=\"6 3\"";

std::string Panel(const CurveChart& chart, double left, double top) {
  const double px = left + kPlotLeft;
  const double py = top + kPlotTop;
  const double bottom = py + kPlotHeight;
  const double span = chart.y_max - chart.y_min;
  // SVG's y grows downwards, so larger values are subtracted from the bottom edge. Values outside
  // the range are held at its edge, and an empty range puts everything on the bottom line instead
  // of dividing by zero.
  auto to_y = [&](double v) {
    v = std::min(std::max(v, chart.y_min), chart.y_max);
    return bottom - kPlotHeight * (span > 0 ? (v - chart.y_min) / span : 0);
  };
  std::string svg;
  svg += Text(left + kPanelWidth / 2, top + 18, "middle", chart.title,
              " font-weight=\"bold\"");
  // Grid and ticks: the input along the bottom, codes up the side.
  for (int i = 0; i <= kTicks; ++i) {
    const double fx = px + kPlotWidth * i / kTicks;
    // The line stays at the exact value while its label is rounded: on a scale of 0 to 1023 the
    // first step is 255.75, labelled 256.
    const double value = chart.y_min + span * i / kTicks;
    const double fy = to_y(value);
    svg += Segment(fx, py, fx, bottom, "#e4e4e4");
    svg += Segment(px, fy, px + kPlotWidth, fy, "#e4e4e4");
    svg += Segment(fx, bottom, fx, bottom + 5, "#888");
    svg += Text(fx, bottom + 17, "middle",
                TickLabel(static_cast<double>(i) / kTicks, 1));
    svg += Segment(px - 5, fy, px, fy, "#888");
    svg += Text(px - 8, fy + 4, "end", TickLabel(value, span));
  }
  // The entry index along the top, for reading a value off the table.
  if (chart.entries > 0) {
    const size_t last = chart.entries - 1;
    // A single entry gets one tick at the left edge; its `last` of 0 must not become a divisor.
    const int ticks = last == 0 ? 0 : kTicks;
    for (int i = 0; i <= ticks; ++i) {
      // Adding half of kTicks rounds to the nearest entry: for 1024 entries the ticks are 0, 256,
      // 512, 767 and 1023. The position below is taken from this rounded index, so a tick stands
      // over the entry it names.
      const size_t index = ticks == 0 ? 0 : (last * i + kTicks / 2) / kTicks;
      const double fx =
          px + (last == 0 ? 0
                          : kPlotWidth * static_cast<double>(index) /
                                static_cast<double>(last));
      svg += Segment(fx, py - 5, fx, py, "#888");
      svg += Text(fx, py - 8, "middle", std::to_string(index),
                  " fill=\"#666\" font-size=\"10\"");
    }
    svg += Text(px + kPlotWidth / 2, py - 24, "middle", "entry",
                " fill=\"#666\" font-size=\"10\"");
  }
  // Drawn only when zero lies strictly inside the range; at either end the frame already marks it.
  if (chart.y_min < 0 && chart.y_max > 0) {
    svg += Segment(px, to_y(0), px + kPlotWidth, to_y(0), "#aaa");
  }
  svg += "<rect x=\"" + Num(px) + "\" y=\"" + Num(py) + "\" width=\"" +
         Num(kPlotWidth) + "\" height=\"" + Num(kPlotHeight) +
         "\" fill=\"none\" stroke=\"#888\"/>\n";
  svg += Text(px + kPlotWidth / 2, bottom + 34, "middle", "input (0 to 1)");
  const double ly = py + kPlotHeight / 2;
  svg +=
      Text(left + 16, ly, "middle", chart.y_label,
           " transform=\"rotate(-90 " + Num(left + 16) + " " + Num(ly) + ")\"");
  for (const CurveLine& line : chart.lines) {
    std::string points;
    // Points without a partner in the other vector are dropped. Both coordinates are clamped, so a
    // curve that leaves the range runs along the frame's edge.
    const size_t n = std::min(line.x.size(), line.y.size());
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) points += " ";
      points += Num(px + kPlotWidth * std::min(std::max(line.x[i], 0.0), 1.0)) +
                "," + Num(to_y(line.y[i]));
    }
    svg += "<polyline class=\"" + line.role + "\" fill=\"none\" stroke=\"" +
           line.colour + "\" stroke-width=\"" + Num(line.width) + "\"" +
           (line.dashed ? kDash : "") + " points=\"" + points + "\"/>\n";
  }
  double ny = py + 18;
  for (const std::string& note : chart.notes) {
    svg += Text(px + kPlotWidth / 2, ny, "middle", note,
                " fill=\"#a33\" class=\"note\"");
    ny += 16;
  }
  double row_y = top + kLegendTop;
  for (const LegendEntry& e : chart.legend) {
    const double sx = px;
    // The swatch is 24 wide whatever the number of colours: three get 8 each. The minimum of 1
    // keeps the division defined for an entry without colours.
    const size_t k = std::max<size_t>(1, e.colours.size());
    const double w = 24.0 / static_cast<double>(k);
    for (size_t i = 0; i < e.colours.size(); ++i) {
      svg += Segment(
          sx + w * static_cast<double>(i), row_y - 4,
          sx + w * static_cast<double>(i + 1), row_y - 4, e.colours[i],
          " stroke-width=\"" + Num(e.width) + "\"" + (e.dashed ? kDash : ""));
    }
    svg += Text(sx + 30, row_y, "start", e.text);
    row_y += kLegendRow;
  }
  return svg;
}

// The heading as it fits `width` pixels at `font_size`: a name may be 255
// characters, and SVG text neither wraps nor shrinks, so a longer heading
// is cut (at a character, not a byte) and ends in an ellipsis. A glyph is
// taken as 0.6 em, wider than the average of a sans-serif face.
std::string FitHeading(const std::string& text, double width,
                       double font_size) {
  // One chart at size 15 allows (500 - 24) / 9, so 52 characters. The minimum of 2 leaves at least
  // one character before the ellipsis.
  const size_t most =
      static_cast<size_t>(std::max(2.0, (width - 24) / (0.6 * font_size)));
  size_t characters = 0;
  size_t cut = 0;
  for (size_t i = 0; i < text.size(); ++characters) {
    // Remembers the byte where the last allowed character starts, since the ellipsis takes its
    // place: with 52 allowed, a heading of 53 keeps 51.
    if (characters == most - 1) cut = i;
    const size_t n = Utf8Length(text, i);
    // A length of 0 still advances one byte, so the loop ends on any input.
    i += n == 0 ? 1 : n;
  }
  if (characters <= most) return text;
  return text.substr(0, cut) + "\xE2\x80\xA6";  // U+2026
}

}  // namespace

std::string ChartsSvgElement(const std::string& heading,
                             const std::vector<CurveChart>& charts) {
  // The longest legend sets the height for all charts. Three charts with at most five legend rows
  // give 1500 by 36 + 370 + 85 = 491. An empty list still gets one panel's width for the heading.
  size_t rows = 0;
  for (const CurveChart& c : charts) rows = std::max(rows, c.legend.size());
  const int width = static_cast<int>(
      kPanelWidth * static_cast<double>(std::max<size_t>(1, charts.size())));
  const int height = static_cast<int>(kHeadingHeight + kLegendTop +
                                      kLegendRow * static_cast<double>(rows));
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w +
                    "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
                    "\" font-family=\"sans-serif\" font-size=\"12\">\n"
                    "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += Text(width / 2.0, 24, "middle", FitHeading(heading, width, 15),
              " font-size=\"15\"");
  for (size_t i = 0; i < charts.size(); ++i) {
    svg +=
        Panel(charts[i], kPanelWidth * static_cast<double>(i), kHeadingHeight);
  }
  return svg + "</svg>\n";
}

std::string ChartsSvgDocument(const std::string& heading,
                              const std::vector<CurveChart>& charts) {
  // An XML declaration may stand only at the very start of a document, so it is added here and not
  // in the element.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
         ChartsSvgElement(heading, charts);
}

}  // namespace velkcal
