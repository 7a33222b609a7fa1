// Tables as CSV: "index,c0,c1,c2" in raw codes, or "input,c0,c1,c2" with
// the outputs normalised to 0 to 1; on reading, other tools' column names
// (R, G, B, red, ...), separators and a missing header too.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CURVES_CSV_FORMAT_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CURVES_CSV_FORMAT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/velkcal/formats/curves/curve_file.h"
#include "tools/velkcal/formats/curves/curve_text.h"

namespace velkcal::curves {

bool ReadCsv(const std::vector<TextLine>& lines, uint32_t range,
             CurveRows* rows, CurveError* error);

std::string WriteCsv(const std::vector<uint32_t>* channels,
                     const CurveHeader& header, bool normalised);

}  // namespace velkcal::curves

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CURVES_CSV_FORMAT_H_
