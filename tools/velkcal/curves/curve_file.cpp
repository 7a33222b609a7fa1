// Writing and reading the CSV and CAL forms of a gamma table.
#include "tools/velkcal/curves/curve_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace velkcal {

namespace {

// Six decimals, so 1/3 becomes 0.333333. The rows of a written table stay distinct for InputsRise
// as long as their inputs differ by more than that resolution; with 1024 rows the step is about
// 0.000978.
std::string Fixed(double v) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.6f", v);
  return buf;
}

// Maps a code to the share of the range it stands for: 512 of 1023 gives 0.500489. The cast comes
// before the division, which would otherwise be done on integers, and a range of 0 gives 0 instead
// of dividing by it.
double Normalised(uint32_t code, uint32_t range) {
  return range == 0 ? 0.0 : static_cast<double>(code) / range;
}

// Spreads n rows evenly from 0 to 1, both ends included: row 128 of 256 is 128 / 255 = 0.501961.
// The n > 1 test covers a single row, which would divide by zero, and n = 0, where n - 1 would
// wrap around.
double InputOf(size_t i, size_t n) {
  return n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
}

// A CGATS value is quoted; a quote inside becomes an apostrophe rather
// than an escape, since the readers of these files do not agree on one.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // A line break inside the value would end the line for MeaningfulLines and leave the quote
    // open, so it is dropped.
    if (c == '\n' || c == '\r') continue;
    out += c == '"' ? '\'' : c;
  }
  return out + "\"";
}

// One line of the input with its number, without its comment and the
// whitespace around it.
struct Line {
  int number;
  std::string text;
};

// Splits the text into lines for both readers, dropping comments and blank lines but still
// counting them, so that `number` matches what an editor shows in an error message.
std::vector<Line> MeaningfulLines(const std::string& text) {
  std::vector<Line> lines;
  int number = 1;
  std::string current;
  bool quoted = false;
  bool comment = false;
  // Ends a line: keeps it if anything but blanks is left, then resets the state. An unclosed quote
  // therefore does not carry over and hide a comment on the next line.
  auto finish = [&]() {
    size_t b = current.find_first_not_of(" \t");
    size_t e = current.find_last_not_of(" \t");
    if (b != std::string::npos) {
      lines.push_back({number, current.substr(b, e - b + 1)});
    }
    current.clear();
    quoted = false;
    comment = false;
    ++number;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // Takes \r\n as one line end. Counted as two, it would double the line numbers of such a
      // file.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      finish();
      continue;
    }
    if (comment) continue;
    // The quote state is updated before the test for '#', so a '#' inside a quoted value stays
    // part of the value and does not start a comment.
    if (c == '"') quoted = !quoted;
    if (c == '#' && !quoted) {
      comment = true;
      continue;
    }
    current += c;
  }
  // The last line may lack a line end. After a final line end `current` is empty and nothing is
  // added.
  if (!current.empty()) finish();
  return lines;
}

// Words separated by blanks; a quoted value is one word.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  // Tells an empty quoted value from no word at all: KEYWORD "" gives two words, while a run of
  // blanks gives none. The quotes themselves are not kept.
  bool any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
      continue;
    }
    word += c;
    any = true;
  }
  if (any) words.push_back(word);
  return words;
}

// CSV fields: split at commas, semicolons or tabs, else at blanks.
std::vector<std::string> Fields(const std::string& text) {
  // One separator anywhere in the line is enough to turn off splitting at blanks. Empty fields are
  // then kept, so 1,,2 gives three fields and the caller's width check still sees the gap.
  bool separated = text.find_first_of(",;\t") != std::string::npos;
  if (!separated) return Words(text);
  std::vector<std::string> fields;
  std::string field;
  auto push = [&]() {
    // Strips blanks and quotes from both ends, so "0", 1 and "0",1 give the same fields.
    size_t b = field.find_first_not_of(" \"");
    size_t e = field.find_last_not_of(" \"");
    fields.push_back(b == std::string::npos ? "" : field.substr(b, e - b + 1));
    field.clear();
  };
  for (char c : text) {
    if (c == ',' || c == ';' || c == '\t') {
      push();
    } else {
      field += c;
    }
  }
  push();
  return fields;
}

// The whole text has to be a number: 12abc stops the conversion early and fails. NaN fails too, as
// it is not equal to itself; it would slip through InputsRise, where a comparison with NaN is
// false.
bool Number(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && *value == *value;
}

// Tests the spelling, not the value: 7 and +7 pass, while 7.0 and a lone sign do not. ReadCsv uses
// this to tell raw codes from fractions in a file without a header.
bool Integer(const std::string& text) {
  size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (start == text.size()) return false;
  for (size_t i = start; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(c));
  return text;
}

bool Fail(int line, const std::string& reason, CurveError* error) {
  error->line = line;
  error->reason = reason;
  return false;
}

// Inputs rise strictly, so that a row's place on the curve is unambiguous.
bool InputsRise(const CurveRows& rows, const std::vector<int>& lines,
                CurveError* error) {
  // `lines` must run parallel to rows.input, since it supplies the line number for the message.
  // Equal neighbours are refused as well as falling ones; an empty or one-row table passes.
  for (size_t i = 1; i < rows.input.size(); ++i) {
    if (rows.input[i] <= rows.input[i - 1]) {
      return Fail(lines[i],
                  "the input " + Fixed(rows.input[i]) +
                      " does not rise above the previous row's " +
                      Fixed(rows.input[i - 1]),
                  error);
    }
  }
  return true;
}

// Needs two signs: a first line that is a single keyword of capitals, digits and underscores, and
// a BEGIN_DATA line further on. A CSV header such as index,c0,c1,c2 fails the first, and a first
// line holding just 0 passes it but fails the second.
bool IsCal(const std::vector<Line>& lines) {
  if (lines.empty()) return false;
  const std::string& first = lines.front().text;
  for (char c : first) {
    if (!std::isupper(static_cast<unsigned char>(c)) &&
        !std::isdigit(static_cast<unsigned char>(c)) && c != '_') {
      return false;
    }
  }
  for (const Line& l : lines) {
    if (l.text == "BEGIN_DATA") return true;
  }
  return false;
}

bool ReadCal(const std::vector<Line>& lines, uint32_t range, CurveRows* rows,
             CurveError* error) {
  // The header state is entered again after the data format, so keywords may stand before or after
  // it. Data leads to done, which ends the loop and leaves whatever follows END_DATA unread.
  enum class State { kHeader, kFormat, kData, kDone } state = State::kHeader;
  std::vector<std::string> fields;
  // -1 means that the count was not declared. Both counts are optional and are compared only when
  // they are zero or more.
  long declared_fields = -1;
  long declared_sets = -1;
  int format_line = 0;
  int columns[4] = {-1, -1, -1, -1};  // RGB_I, RGB_R, RGB_G, RGB_B
  std::vector<int> row_lines;
  // Starts at the second line, as the first is the file type keyword that IsCal has already
  // tested.
  for (size_t li = 1; li < lines.size() && state != State::kDone; ++li) {
    const Line& line = lines[li];
    std::vector<std::string> words = Words(line.text);
    if (words.empty()) continue;
    if (state == State::kFormat) {
      for (const std::string& w : words) {
        if (w == "END_DATA_FORMAT") {
          state = State::kHeader;
          break;
        }
        fields.push_back(w);
      }
      continue;
    }
    if (state == State::kData) {
      if (words[0] == "END_DATA") {
        if (declared_sets >= 0 &&
            static_cast<size_t>(declared_sets) != rows->input.size()) {
          return Fail(line.number,
                      "NUMBER_OF_SETS says " + std::to_string(declared_sets) +
                          ", the data has " +
                          std::to_string(rows->input.size()) + " sets",
                      error);
        }
        state = State::kDone;
        continue;
      }
      if (words.size() != fields.size()) {
        return Fail(line.number,
                    "expected " + std::to_string(fields.size()) +
                        " values, found " + std::to_string(words.size()),
                    error);
      }
      double values[4] = {0, 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        // Only RGB_I can be missing here, because BEGIN_DATA refuses a format that lacks one of
        // the three colours. Its value stays 0 and is replaced after the loop.
        if (columns[k] < 0) continue;
        const std::string& w = words[static_cast<size_t>(columns[k])];
        if (!Number(w, &values[k])) {
          return Fail(line.number, "not a number: \"" + w + "\"", error);
        }
      }
      rows->input.push_back(values[0]);
      // Column 0 is the input, so the channels start at c + 1. The fractions are scaled to codes
      // without rounding: 0.5 of a range of 1023 is kept as 511.5.
      for (int c = 0; c < 3; ++c)
        rows->output[c].push_back(values[c + 1] * range);
      row_lines.push_back(line.number);
      continue;
    }
    const std::string& key = words[0];
    if (key == "BEGIN_DATA_FORMAT") {
      state = State::kFormat;
      format_line = line.number;
      // Field names may follow on the same line, and END_DATA_FORMAT may close it there too, in
      // which case the format state is left at once. Otherwise the names are gathered from the
      // lines that follow.
      fields.assign(words.begin() + 1, words.end());
      if (!fields.empty() && fields.back() == "END_DATA_FORMAT") {
        fields.pop_back();
        state = State::kHeader;
      }
    } else if (key == "NUMBER_OF_FIELDS" || key == "NUMBER_OF_SETS") {
      if (words.size() != 2 || !Integer(words[1])) {
        return Fail(line.number, key + " needs a number", error);
      }
      (key == "NUMBER_OF_FIELDS" ? declared_fields : declared_sets) =
          std::strtol(words[1].c_str(), nullptr, 10);
    } else if (key == "BEGIN_DATA") {
      if (fields.empty()) {
        return Fail(line.number, "BEGIN_DATA before a data format", error);
      }
      // Checked here and not where the count is read, because NUMBER_OF_FIELDS may come before or
      // after the data format.
      if (declared_fields >= 0 &&
          static_cast<size_t>(declared_fields) != fields.size()) {
        return Fail(format_line,
                    "NUMBER_OF_FIELDS says " + std::to_string(declared_fields) +
                        ", the data format names " +
                        std::to_string(fields.size()),
                    error);
      }
      static const char* const kNames[] = {"RGB_I", "RGB_R", "RGB_G", "RGB_B"};
      for (int k = 0; k < 4; ++k) {
        for (size_t f = 0; f < fields.size(); ++f) {
          if (fields[f] == kNames[k]) columns[k] = static_cast<int>(f);
        }
        if (k > 0 && columns[k] < 0) {
          return Fail(
              format_line,
              std::string("the data format has no ") + kNames[k] + " field",
              error);
        }
      }
      state = State::kData;
    }
    // Any other keyword (descriptor, originator, a tool's own) says nothing
    // about the table.
  }
  // The lines ran out while the data was still open, so the table may be cut short and is refused.
  if (state == State::kData) {
    return Fail(lines.back().number, "the data has no END_DATA", error);
  }
  if (rows->input.empty()) return Fail(0, "the file holds no data", error);
  // Without an input field the sets are evenly spaced.
  if (columns[0] < 0) {
    for (size_t i = 0; i < rows->input.size(); ++i) {
      rows->input[i] = InputOf(i, rows->input.size());
    }
  }
  return InputsRise(*rows, row_lines, error);
}

// Maps a header name, whatever its case, to its place in a row: 0 for the input, 1 to 3 for R, G
// and B, so "Red" gives 1. A name it does not know gives -1, and ReadCsv passes over that column.
int ColumnOf(const std::string& name) {
  static const char* const kNames[4][5] = {
      {"index", "input", "in", "x", "rgb_i"},
      {"c0", "r", "red", "rgb_r", ""},
      {"c1", "g", "green", "rgb_g", ""},
      {"c2", "b", "blue", "rgb_b", ""}};
  std::string lower = Lower(name);
  for (int k = 0; k < 4; ++k) {
    for (const char* n : kNames[k]) {
      if (n[0] != '\0' && lower == n) return k;
    }
  }
  return -1;
}

bool ReadCsv(const std::vector<Line>& lines, uint32_t range, CurveRows* rows,
             CurveError* error) {
  // The layout for a file without a header: input, R, G, B. A header replaces both the places and
  // the width below.
  int columns[4] = {0, 1, 2, 3};
  size_t width = 4;
  bool raw = true;
  size_t first = 0;
  double probe = 0;
  if (!lines.empty()) {
    std::vector<std::string> head = Fields(lines[0].text);
    // A first cell that is not a number makes the line a header. `probe` just receives the value
    // of the test; a numeric first line is read again as data.
    if (!head.empty() && !Number(head[0], &probe)) {
      width = head.size();
      for (int k = 0; k < 4; ++k) columns[k] = -1;
      for (size_t f = 0; f < head.size(); ++f) {
        int k = ColumnOf(head[f]);
        // The first column with a matching name is used, and a later one for the same place is
        // passed over. Extra columns still count towards the width that the rows must have.
        if (k >= 0 && columns[k] < 0) columns[k] = static_cast<int>(f);
      }
      static const char* const kWanted[] = {"an input or index", "c0 (R)",
                                            "c1 (G)", "c2 (B)"};
      for (int k = 0; k < 4; ++k) {
        if (columns[k] < 0) {
          return Fail(
              lines[0].number,
              std::string("the header names no column for ") + kWanted[k],
              error);
        }
      }
      // The name of the input column decides how the values are read: "index" means raw indices
      // and codes, and the other accepted names mean fractions that are scaled by the range.
      raw = Lower(head[static_cast<size_t>(columns[0])]) == "index";
      first = 1;
    }
  }
  std::vector<std::vector<double>> values;
  std::vector<int> row_lines;
  bool integers = true;
  for (size_t li = first; li < lines.size(); ++li) {
    std::vector<std::string> fields = Fields(lines[li].text);
    if (fields.size() != width) {
      return Fail(lines[li].number,
                  "expected " + std::to_string(width) + " values, found " +
                      std::to_string(fields.size()),
                  error);
    }
    std::vector<double> row(4);
    for (int k = 0; k < 4; ++k) {
      const std::string& f = fields[static_cast<size_t>(columns[k])];
      if (!Number(f, &row[static_cast<size_t>(k)])) {
        return Fail(lines[li].number, "not a number: \"" + f + "\"", error);
      }
      integers = integers && Integer(f);
    }
    values.push_back(row);
    row_lines.push_back(lines[li].number);
  }
  if (values.empty()) return Fail(0, "the file holds no data", error);
  // Without a header the spelling decides: if the four values of every row are whole numbers the
  // file is raw, and one 0.5 anywhere makes them all fractions. This needs the full pass above, so
  // the rows are collected first and converted afterwards.
  if (first == 0) raw = integers;
  const double last_index = values.back()[0];
  for (const std::vector<double>& row : values) {
    double input = row[0];
    // The last index becomes 1: indices 0, 128 and 255 give 0, 0.501961 and 1. If the last index
    // is 0, as in a one-row table, the input is 0 instead of a division by zero.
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
    // The message then quotes the indices as the file has them, and not fractions that the reader
    // of the message could not find there.
    return InputsRise(indices, row_lines, error);
  }
  return InputsRise(*rows, row_lines, error);
}

}  // namespace

// `normalised` matters for "csv" only; the CAL form is written as fractions in any case. An
// unknown name returns false and leaves `format` as it was.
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
  // `channels` points to three vectors, R, G and B. The first sets the row count, so the other two
  // must be at least as long.
  const size_t n = channels[0].size();
  const uint32_t range = header.code_range;
  const std::string codes = "codes 0 to " + std::to_string(range);
  std::string out;
  if (format == CurveFormat::kCal) {
    out += "CAL\n\n";
    out += "DESCRIPTOR " + Quoted(header.description + ", " + codes) + "\n";
    out += "ORIGINATOR \"velkcal\"\n";
    out += "CREATED " + Quoted(header.created) + "\n";
    out += "DEVICE_CLASS \"DISPLAY\"\n";
    out += "COLOR_REP \"RGB\"\n";
    // The code range that 1.0 stands for, for a reader that wants codes.
    out += "KEYWORD \"CODE_RANGE\"\n";
    // Information for other programs: ReadCal passes over this keyword and scales by the range its
    // caller gives.
    out += "CODE_RANGE \"" + std::to_string(range) + "\"\n\n";
    out += "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\n";
    out += "END_DATA_FORMAT\n\n";
    out += "NUMBER_OF_SETS " + std::to_string(n) + "\nBEGIN_DATA\n";
    for (size_t i = 0; i < n; ++i) {
      out += Fixed(InputOf(i, n));
      for (int c = 0; c < 3; ++c) {
        // Six decimals bring a code back only nearly: 512 of 1023 is written as 0.500489 and read
        // as about 512.000247. ReadCal does not round, so that is left to whoever uses the rows.
        out += " " + Fixed(Normalised(channels[c][i], range));
      }
      out += "\n";
    }
    out += "END_DATA\n";
    return out;
  }
  const bool normalised = format == CurveFormat::kCsvNormalised;
  // The lines starting with '#' are for people; MeaningfulLines drops them when the file is read
  // back.
  out += "# " + header.description + "\n";
  out += "# channels c0, c1, c2 are R, G, B; " + codes;
  out += normalised ? ", outputs are code / " + std::to_string(range) + "\n"
                    : "\n";
  // ReadCsv depends on these names: "index" makes it take the outputs as codes, and "input" makes
  // it multiply them by the range.
  out += normalised ? "input,c0,c1,c2\n" : "index,c0,c1,c2\n";
  for (size_t i = 0; i < n; ++i) {
    out += normalised ? Fixed(InputOf(i, n)) : std::to_string(i);
    for (int c = 0; c < 3; ++c) {
      out += ",";
      out += normalised ? Fixed(Normalised(channels[c][i], range))
                        : std::to_string(channels[c][i]);
    }
    out += "\n";
  }
  return out;
}

bool ReadCurveFile(const std::string& text, uint32_t code_range,
                   CurveRows* rows, CurveError* error) {
  *rows = CurveRows();
  *error = CurveError();
  // A byte-order mark, as editors on some systems write one.
  const bool bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  // Left in place, the mark would stick to the first word: CAL would no longer be recognised by
  // IsCal, and the first CSV cell would match no column name and be no number.
  std::vector<Line> lines = MeaningfulLines(bom ? text.substr(3) : text);
  // The content picks the reader, not a file name. Either reader may have filled part of `rows`
  // when it fails, so the rows are to be used only after a true result.
  if (IsCal(lines)) return ReadCal(lines, code_range, rows, error);
  return ReadCsv(lines, code_range, rows, error);
}

}  // namespace velkcal
