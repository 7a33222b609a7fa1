// The text forms in which inverse-gamma and gamma tables leave and enter the
// tool: plain CSV (raw codes "index,R,G,B", or outputs normalised to 0-1
// under "input,R,G,B") and the CGATS-style calibration text ("CAL") that
// display calibration tools exchange. Channels 0, 1 and 2 are R, G and B.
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
  std::string description;    // which panel, mode and table
  uint32_t code_range = 0;    // the largest code: outputs are code / range
  std::string created;        // the CAL file's creation time
  uint32_t feature_type = 0;  // the table's feature type; 0 leaves it out
};

// The whole text of a table in `format`; `channels` are three tables of one
// length.
std::string WriteCurveFile(const std::vector<uint32_t>* channels,
                           const CurveHeader& header, CurveFormat format);

// How a file's outputs are scaled: raw codes, or code / range.
enum class CurveScale { kUnknown, kRaw, kNormalised };

// A line of the file that speaks about the table rather than holding it: a
// CAL DESCRIPTOR or another keyword's value, a comment.
struct CurveWord {
  int line;
  std::string key;  // "DESCRIPTOR", "CODE_RANGE", ...; "#" for a comment
  std::string text;
};

// A table as a file holds it: per row its input (0 to 1 where the file is
// sound) and three outputs in codes of the code range the reader was given
// (fractional where the file holds normalised values), with the line each
// row came from.
struct CurveRows {
  std::vector<double> input;
  std::vector<double> output[3];
  std::vector<int> lines;
  // The scale the outputs were read in, and what said so ("the header's
  // first column \"index\"", "--raw", ...). kUnknown when neither the
  // file nor the caller says and the data cannot tell; the outputs are
  // then read as raw codes, and a caller must not use them.
  CurveScale scale = CurveScale::kUnknown;
  std::string scale_basis;
  std::vector<CurveWord> words;
};

// Where and why a file could not be read.
struct CurveError {
  int line = 0;  // 0: the file as a whole
  std::string reason;
};

// Reads CSV or CAL text: a file whose first meaningful line is "CAL" (or
// another single word, as CGATS files begin) and that has a BEGIN_DATA
// section is read as CAL, anything else as CSV. Blank lines, "\r\n" line
// ends and a byte-order mark are taken in stride; comments ('#') and the
// keywords of a CAL file are kept in `words`. A CSV file has four columns
// (input or index, then R, G, B or c0, c1, c2), optionally under a header.
// The scale: `wanted` when it is not kUnknown; else CAL is normalised, a
// CSV first column "index" raw and "input" normalised; else the data
// decides: fractions are normalised, whole numbers above 1 raw codes, and
// whole numbers no larger than 1 leave it unknown. Values are finite
// numbers; inputs rise from row to row.
bool ReadCurveFile(const std::string& text, uint32_t code_range,
                   CurveScale wanted, CurveRows* rows, CurveError* error);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CURVES_CURVE_FILE_H_
