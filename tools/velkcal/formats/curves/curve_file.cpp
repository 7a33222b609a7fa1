// Writing and reading the CSV and CAL forms of a gamma table.
#include "tools/velkcal/formats/curves/curve_file.h"

#include "tools/velkcal/formats/curves/cal_format.h"
#include "tools/velkcal/formats/curves/csv_format.h"
#include "tools/velkcal/formats/curves/curve_text.h"

namespace velkcal {

// Routes a curve table to the CSV or CAL code and back. Writing only picks the writer by format.
// Reading drops a byte-order mark, splits the text into data lines and comments, and lets the data
// lines themselves, not a file name, decide which reader takes them. Both readers fill the same
// rows and error, so the caller need not know which form was found.
bool CurveFormatFromName(const std::string& name, bool normalised,
                         CurveFormat* format) {
  if (name == "csv") {
    *format = normalised ? CurveFormat::kCsvNormalised : CurveFormat::kCsv;
    return true;
  }
  if (name == "cal") {
    *format = CurveFormat::kCal;
    return true;
  }
  return false;
}

std::string WriteCurveFile(const std::vector<uint32_t>* channels,
                           const CurveHeader& header, CurveFormat format) {
  if (format == CurveFormat::kCal) return curves::WriteCal(channels, header);
  return curves::WriteCsv(channels, header,
                          format == CurveFormat::kCsvNormalised);
}

bool ReadCurveFile(const std::string& text, uint32_t code_range,
                   CurveScale wanted, CurveRows* rows, CurveError* error) {
  *rows = CurveRows();
  *error = CurveError();
  // A byte-order mark, as editors on some systems write one.
  const bool bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  std::vector<curves::TextLine> comments;
  std::vector<curves::TextLine> lines;
  if (!curves::MeaningfulLines(bom ? text.substr(3) : text, &lines,
                               &comments)) {
    // Refused before the comments are copied, so `rows` is still empty here.
    return curves::CurveFail(
        0,
        "more than " + std::to_string(curves::kMaxLines) +
            " lines: not a curve file (a table has at most 1024 entries)",
        error);
  }
  for (const curves::TextLine& c : comments) {
    // Comments are data too: each is kept under the key "#" with its line, so that what a file
    // says only in a remark can still be looked at with the rows.
    rows->words.push_back({c.number, "#", c.text});
  }
  if (curves::LooksLikeCal(lines)) {
    return curves::ReadCal(lines, code_range, wanted, rows, error);
  }
  return curves::ReadCsv(lines, code_range, wanted, rows, error);
}

}  // namespace velkcal
