// The CGATS-style calibration text ("CAL") that display calibration tools
// read and write: keywords, a data format naming the fields RGB_I, RGB_R,
// RGB_G and RGB_B, and one set per entry, normalised to 0 to 1.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CURVES_CAL_FORMAT_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CURVES_CAL_FORMAT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/velkcal/formats/curves/curve_file.h"
#include "tools/velkcal/formats/curves/curve_text.h"

namespace velkcal::curves {

// A first line of one capitalised word ("CAL", as CGATS files begin) and a
// BEGIN_DATA section.
bool LooksLikeCal(const std::vector<TextLine>& lines);

// Reads the first table; keywords other than the data format and the
// counts are ignored. Outputs are scaled to `range`.
bool ReadCal(const std::vector<TextLine>& lines, uint32_t range,
             CurveRows* rows, CurveError* error);

std::string WriteCal(const std::vector<uint32_t>* channels,
                     const CurveHeader& header);

}  // namespace velkcal::curves

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CURVES_CAL_FORMAT_H_
