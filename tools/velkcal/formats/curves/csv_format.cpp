// Reading and writing CSV tables.
#include "tools/velkcal/formats/curves/csv_format.h"

#include "tools/velkcal/support/quoting.h"

namespace velkcal::curves {

namespace {

int ColumnOf(const std::string& name) {
  static const char* const kNames[4][5] = {
      {"index", "input", "in", "x", "rgb_i"},
      {"c0", "r", "red", "rgb_r", ""},
      {"c1", "g", "green", "rgb_g", ""},
      {"c2", "b", "blue", "rgb_b", ""}};
  std::string lower = Lowercase(name);
  for (int k = 0; k < 4; ++k) {
    for (const char* n : kNames[k]) {
      if (n[0] != '\0' && lower == n) return k;
    }
  }
  return -1;
}

}  // namespace

bool ReadCsv(const std::vector<TextLine>& lines, uint32_t range,
             CurveScale wanted, CurveRows* rows, CurveError* error) {
  int columns[4] = {0, 1, 2, 3};
  size_t width = 4;
  CurveScale stated = CurveScale::kUnknown;
  std::string basis;
  size_t first = 0;
  double probe = 0;
  if (!lines.empty()) {
    std::vector<std::string> head = Fields(lines[0].text);
    if (!head.empty() && !ParseNumber(head[0], &probe)) {
      if (head.size() > kMaxParts) {
        return CurveFail(lines[0].number,
                         "the header has " + PartCount(head.size()) +
                             " columns: not a curve file",
                         error);
      }
      width = head.size();
      for (int k = 0; k < 4; ++k) columns[k] = -1;
      static const char* const kWanted[] = {"an input or index", "R (c0)",
                                            "G (c1)", "B (c2)"};
      for (size_t f = 0; f < head.size(); ++f) {
        int k = ColumnOf(head[f]);
        if (k < 0) continue;
        // Two columns for one channel leave it unclear which is meant.
        if (columns[k] >= 0) {
          return CurveFail(lines[0].number,
                           std::string("the header names two columns for ") +
                               kWanted[k] + ": " +
                               Quoted(head[static_cast<size_t>(columns[k])]) +
                               " and " + Quoted(head[f]),
                           error);
        }
        columns[k] = static_cast<int>(f);
      }
      for (int k = 0; k < 4; ++k) {
        if (columns[k] < 0) {
          return CurveFail(
              lines[0].number,
              std::string("the header names no column for ") + kWanted[k],
              error);
        }
      }
      // The two words this tool writes say the scale; another tool's
      // "x" or "in" does not.
      const std::string name = head[static_cast<size_t>(columns[0])];
      if (Lowercase(name) == "index" || Lowercase(name) == "input") {
        stated = Lowercase(name) == "index" ? CurveScale::kRaw
                                            : CurveScale::kNormalised;
        basis = "the header's first column " + Quoted(name);
      }
      first = 1;
    }
  }
  // The rows go straight into `rows`, as read, and are scaled once the
  // scale is known: a row costs its four numbers and its line, whatever
  // the file holds besides.
  bool fractions = false;
  bool above_one = false;
  for (size_t li = first; li < lines.size(); ++li) {
    std::vector<std::string> fields = Fields(lines[li].text);
    if (fields.size() != width) {
      return CurveFail(lines[li].number,
                       "expected " + std::to_string(width) + " values, found " +
                           PartCount(fields.size()),
                       error);
    }
    double row[4];
    for (int k = 0; k < 4; ++k) {
      const std::string& f = fields[static_cast<size_t>(columns[k])];
      if (!ParseNumber(f, &row[k])) {
        return CurveFail(lines[li].number, NumberFault(f), error);
      }
      fractions = fractions || !IsInteger(f);
      above_one = above_one || row[k] > 1;
    }
    rows->input.push_back(row[0]);
    for (int c = 0; c < 3; ++c) rows->output[c].push_back(row[c + 1]);
    rows->lines.push_back(lines[li].number);
  }
  if (rows->input.empty()) {
    return CurveFail(0, "the file holds no data", error);
  }
  if (wanted != CurveScale::kUnknown) {
    stated = wanted;
    basis.clear();
  } else if (stated == CurveScale::kUnknown && fractions) {
    stated = CurveScale::kNormalised;
    basis = "fractions in the data";
  } else if (stated == CurveScale::kUnknown && above_one) {
    stated = CurveScale::kRaw;
    basis = "whole numbers above 1 in the data";
  }
  rows->scale = stated;
  rows->scale_basis = basis;
  // Unknown is read as raw, which a caller refuses to use.
  if (stated == CurveScale::kNormalised) {
    for (std::vector<double>& out : rows->output) {
      for (double& v : out) v *= range;
    }
    return InputsRise(*rows, rows->lines, error);
  }
  // Raw indices are checked as given, before they are scaled to 0 to 1.
  if (!InputsRise(*rows, rows->lines, error)) return false;
  const double last_index = rows->input.back();
  for (double& x : rows->input) x = last_index > 0 ? x / last_index : 0.0;
  return true;
}

std::string WriteCsv(const std::vector<uint32_t>* channels,
                     const CurveHeader& header, bool normalised) {
  const size_t n = channels[0].size();
  const uint32_t range = header.code_range;
  // Plain CSV: one header, rows, nothing else, so that any CSV reader takes
  // it; what the table is goes into the tool's message instead.
  std::string out = normalised ? "input,R,G,B\n" : "index,R,G,B\n";
  for (size_t i = 0; i < n; ++i) {
    out += normalised ? FixedText(EvenInput(i, n)) : std::to_string(i);
    for (int c = 0; c < 3; ++c) {
      out += ",";
      out += normalised ? FixedText(Normalised(channels[c][i], range))
                        : std::to_string(channels[c][i]);
    }
    out += "\n";
  }
  return out;
}

}  // namespace velkcal::curves
