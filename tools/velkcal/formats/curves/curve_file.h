// The text forms in which inverse-gamma and gamma tables leave and enter the
// tool: CSV (raw codes "index,c0,c1,c2", or outputs normalised to 0-1) and
// the CGATS-style calibration text ("CAL") that display calibration tools
// exchange. Channels 0, 1 and 2 are taken as R, G and B.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CURVES_CURVE_FILE_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CURVES_CURVE_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace velkcal {

enum class CurveFormat { kCsv, kCsvNormalised, kCal };

// "csv" or "cal"; false for another word.
bool CurveFormatFromName(const std::string& name, bool normalised,
                         CurveFormat* format);

// What the header of a written file states about its table.
struct CurveHeader {
  std::string description;  // which panel, mode and table
  uint32_t code_range = 0;  // the largest code: outputs are code / range
  std::string created;      // the CAL file's creation time
};

// The whole text of a table in `format`; `channels` are three tables of one
// length.
std::string WriteCurveFile(const std::vector<uint32_t>* channels,
                           const CurveHeader& header, CurveFormat format);

// A table as a file holds it: per row its input (0 to 1) and three outputs
// in codes of the code range the reader was given (fractional where the
// file holds normalised values).
struct CurveRows {
  std::vector<double> input;
  std::vector<double> output[3];
};

// Where and why a file could not be read.
struct CurveError {
  int line = 0;  // 0: the file as a whole
  std::string reason;
};

// Reads CSV or CAL text: a file whose first meaningful line is "CAL" (or
// another single word, as CGATS files begin) and that has a BEGIN_DATA
// section is read as CAL, anything else as CSV. Comments ('#'), blank
// lines, "\r\n" line ends and keywords a CAL file may carry besides the
// ones read are ignored. A CSV file has four columns (input or index, then
// c0, c1, c2 or R, G, B), optionally under a header: a first column named
// "index", or integers throughout without a header, are raw codes, any
// other form is normalised. Inputs must rise from row to row.
bool ReadCurveFile(const std::string& text, uint32_t code_range,
                   CurveRows* rows, CurveError* error);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CURVES_CURVE_FILE_H_
