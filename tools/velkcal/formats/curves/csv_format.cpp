// Reading and writing CSV tables.
#include "tools/velkcal/formats/curves/csv_format.h"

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
             CurveRows* rows, CurveError* error) {
  int columns[4] = {0, 1, 2, 3};
  size_t width = 4;
  bool raw = true;
  size_t first = 0;
  double probe = 0;
  if (!lines.empty()) {
    std::vector<std::string> head = Fields(lines[0].text);
    if (!head.empty() && !ParseNumber(head[0], &probe)) {
      width = head.size();
      for (int k = 0; k < 4; ++k) columns[k] = -1;
      for (size_t f = 0; f < head.size(); ++f) {
        int k = ColumnOf(head[f]);
        if (k >= 0 && columns[k] < 0) columns[k] = static_cast<int>(f);
      }
      static const char* const kWanted[] = {"an input or index", "c0 (R)",
                                            "c1 (G)", "c2 (B)"};
      for (int k = 0; k < 4; ++k) {
        if (columns[k] < 0) {
          return CurveFail(
              lines[0].number,
              std::string("the header names no column for ") + kWanted[k],
              error);
        }
      }
      raw = Lowercase(head[static_cast<size_t>(columns[0])]) == "index";
      first = 1;
    }
  }
  std::vector<std::vector<double>> values;
  std::vector<int> row_lines;
  bool integers = true;
  for (size_t li = first; li < lines.size(); ++li) {
    std::vector<std::string> fields = Fields(lines[li].text);
    if (fields.size() != width) {
      return CurveFail(lines[li].number,
                       "expected " + std::to_string(width) + " values, found " +
                           std::to_string(fields.size()),
                       error);
    }
    std::vector<double> row(4);
    for (int k = 0; k < 4; ++k) {
      const std::string& f = fields[static_cast<size_t>(columns[k])];
      if (!ParseNumber(f, &row[static_cast<size_t>(k)])) {
        return CurveFail(lines[li].number, "not a number: \"" + f + "\"",
                         error);
      }
      integers = integers && IsInteger(f);
    }
    values.push_back(row);
    row_lines.push_back(lines[li].number);
  }
  if (values.empty()) return CurveFail(0, "the file holds no data", error);
  if (first == 0) raw = integers;
  const double last_index = values.back()[0];
  for (const std::vector<double>& row : values) {
    double input = row[0];
    if (raw) input = last_index > 0 ? row[0] / last_index : 0.0;
    rows->input.push_back(input);
    for (int c = 0; c < 3; ++c) {
      rows->output[c].push_back(raw ? row[static_cast<size_t>(c) + 1]
                                    : row[static_cast<size_t>(c) + 1] * range);
    }
  }
  if (raw) {
    // Raw indices are checked as given, before they are scaled.
    CurveRows indices;
    for (const std::vector<double>& row : values)
      indices.input.push_back(row[0]);
    return InputsRise(indices, row_lines, error);
  }
  return InputsRise(*rows, row_lines, error);
}

std::string WriteCsv(const std::vector<uint32_t>* channels,
                     const CurveHeader& header, bool normalised) {
  const size_t n = channels[0].size();
  const uint32_t range = header.code_range;
  const std::string codes = "codes 0 to " + std::to_string(range);
  std::string out;
  out += "# " + header.description + "\n";
  out += "# channels c0, c1, c2 are R, G, B; " + codes;
  out += normalised ? ", outputs are code / " + std::to_string(range) + "\n"
                    : "\n";
  out += normalised ? "input,c0,c1,c2\n" : "index,c0,c1,c2\n";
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
