// Reading and writing CAL text.
#include "tools/velkcal/formats/curves/cal_format.h"

#include <cctype>
#include <cstdlib>

namespace velkcal::curves {

namespace {

// A CGATS value is quoted; a quote inside becomes an apostrophe rather
// than an escape, since the readers of these files do not agree on one.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  // Line breaks are dropped so that the value stays on its keyword's line: ReadCal takes a keyword
  // and its words from one line. For example, the text 5" panel comes out as "5' panel" in quotes.
  for (char c : text) {
    if (c == '\n' || c == '\r') continue;
    out += c == '"' ? '\'' : c;
  }
  return out + "\"";
}

}  // namespace

// Two tests decide: the first line must hold nothing but capitals, digits and underscores, and
// some line must be BEGIN_DATA. A CSV header such as "index,R,G,B" fails at its first small
// letter.
bool LooksLikeCal(const std::vector<TextLine>& lines) {
  if (lines.empty()) return false;
  const std::string& first = lines.front().text;
  for (char c : first) {
    // The cast matters for bytes above 0x7F: where char is signed they would reach isupper and
    // isdigit as negative values, which is undefined.
    if (!std::isupper(static_cast<unsigned char>(c)) &&
        !std::isdigit(static_cast<unsigned char>(c)) && c != '_') {
      return false;
    }
  }
  // The whole line is compared, so BEGIN_DATA_FORMAT alone does not count as a data section.
  for (const TextLine& l : lines) {
    if (l.text == "BEGIN_DATA") return true;
  }
  return false;
}

// Walks the lines as a small state machine: keywords in kHeader, field names in kFormat, sets in
// kData, and kDone ends the loop so that a later table is not read. `rows` must come in empty,
// since sets are appended and their total is compared with NUMBER_OF_SETS. After a failure it may
// hold the sets read so far.
bool ReadCal(const std::vector<TextLine>& lines, uint32_t range,
             CurveScale wanted, CurveRows* rows, CurveError* error) {
  // CAL values are 0 to 1 by the format; a caller that knows the file
  // holds codes says so.
  rows->scale =
      wanted != CurveScale::kUnknown ? wanted : CurveScale::kNormalised;
  if (wanted == CurveScale::kUnknown) rows->scale_basis = "CAL text";
  // Applies to the outputs; inputs are stored as read in either scale. With a range of 1023, a
  // normalised 0.5 becomes 511.5, left unrounded here.
  const double scale = rows->scale == CurveScale::kRaw ? 1.0 : range;
  enum class State { kHeader, kFormat, kData, kDone } state = State::kHeader;
  std::vector<std::string> fields;
  // -1 means the file gave no count, and the matching check is then skipped.
  long declared_fields = -1;
  long declared_sets = -1;
  int format_line = 0;
  int columns[4] = {-1, -1, -1, -1};  // RGB_I, RGB_R, RGB_G, RGB_B
  // Starts at 1 because the first line is the file's type word, not a keyword.
  for (size_t li = 1; li < lines.size() && state != State::kDone; ++li) {
    const TextLine& line = lines[li];
    std::vector<std::string> words = Words(line.text);
    if (words.empty()) continue;
    if (state == State::kFormat) {
      for (const std::string& w : words) {
        if (w == "END_DATA_FORMAT") {
          // Back to kHeader, so keywords and counts may also follow the format. Words after
          // END_DATA_FORMAT on the same line are dropped.
          state = State::kHeader;
          break;
        }
        fields.push_back(w);
      }
      // Tested after every line of the format, so a format that never ends cannot grow the list
      // without bound.
      if (fields.size() > kMaxParts) {
        return CurveFail(format_line,
                         "the data format names " + PartCount(fields.size()) +
                             " fields: not a curve file",
                         error);
      }
      continue;
    }
    if (state == State::kData) {
      if (words[0] == "END_DATA") {
        if (declared_sets >= 0 &&
            static_cast<size_t>(declared_sets) != rows->input.size()) {
          return CurveFail(line.number,
                           "NUMBER_OF_SETS says " +
                               std::to_string(declared_sets) +
                               ", the data has " +
                               std::to_string(rows->input.size()) + " sets",
                           error);
        }
        state = State::kDone;
        continue;
      }
      // This must come before the values are picked: the column numbers index into `fields`, and
      // equal sizes keep them inside `words`.
      if (words.size() != fields.size()) {
        return CurveFail(line.number,
                         "expected " + std::to_string(fields.size()) +
                             " values, found " + PartCount(words.size()),
                         error);
      }
      double values[4] = {0, 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        // RGB_I alone can be missing here, as BEGIN_DATA refuses a format without the outputs. Its
        // 0 is a placeholder, replaced after the loop.
        if (columns[k] < 0) continue;
        const std::string& w = words[static_cast<size_t>(columns[k])];
        if (!ParseNumber(w, &values[k])) {
          return CurveFail(line.number, NumberFault(w), error);
        }
      }
      rows->input.push_back(values[0]);
      for (int c = 0; c < 3; ++c)
        rows->output[c].push_back(values[c + 1] * scale);
      // Input, outputs and line number are added together, so one index means the same set in all
      // of them.
      rows->lines.push_back(line.number);
      continue;
    }
    const std::string& key = words[0];
    if (key == "BEGIN_DATA_FORMAT") {
      state = State::kFormat;
      format_line = line.number;
      if (words.size() > kMaxParts) {
        return CurveFail(format_line,
                         "the data format names " + PartCount(words.size()) +
                             " fields: not a curve file",
                         error);
      }
      // Handles a format that starts, or stands entirely, on the BEGIN_DATA_FORMAT line. Assigning
      // replaces the names of any earlier format.
      fields.assign(words.begin() + 1, words.end());
      if (!fields.empty() && fields.back() == "END_DATA_FORMAT") {
        fields.pop_back();
        state = State::kHeader;
      }
    } else if (key == "NUMBER_OF_FIELDS" || key == "NUMBER_OF_SETS") {
      // Nine digits at most, so that the count holds in a long as given.
      if (words.size() != 2 || !IsInteger(words[1]) || words[1].size() > 9) {
        return CurveFail(line.number, key + " needs a number", error);
      }
      (key == "NUMBER_OF_FIELDS" ? declared_fields : declared_sets) =
          std::strtol(words[1].c_str(), nullptr, 10);
    } else if (key == "BEGIN_DATA") {
      if (fields.empty()) {
        return CurveFail(line.number, "BEGIN_DATA before a data format", error);
      }
      // Compared here rather than at the keyword, because the count may stand before or after the
      // format.
      if (declared_fields >= 0 &&
          static_cast<size_t>(declared_fields) != fields.size()) {
        return CurveFail(
            format_line,
            "NUMBER_OF_FIELDS says " + std::to_string(declared_fields) +
                ", the data format names " + std::to_string(fields.size()),
            error);
      }
      static const char* const kNames[] = {"RGB_I", "RGB_R", "RGB_G", "RGB_B"};
      // Fields are found by exact name, so their order is free and extra ones are allowed:
      // SAMPLE_ID RGB_R RGB_G RGB_B gives the columns -1, 1, 2, 3.
      for (int k = 0; k < 4; ++k) {
        for (size_t f = 0; f < fields.size(); ++f) {
          if (fields[f] == kNames[k]) columns[k] = static_cast<int>(f);
        }
        if (k > 0 && columns[k] < 0) {
          return CurveFail(
              format_line,
              std::string("the data format has no ") + kNames[k] + " field",
              error);
        }
      }
      state = State::kData;
    } else if (key != "KEYWORD") {
      // Any other keyword (descriptor, originator, a tool's own) is kept:
      // its words may say which table the file holds.
      std::string text;
      for (size_t w = 1; w < words.size(); ++w) {
        text += (w > 1 ? " " : "") + words[w];
      }
      // JudgeCurve later compares FEATURE_TYPE and CODE_RANGE with the target table. A CODE_RANGE
      // here does not alter the scaling, which follows `range`.
      rows->words.push_back({line.number, key, text});
    }
  }
  if (state == State::kData) {
    return CurveFail(lines.back().number, "the data has no END_DATA", error);
  }
  if (rows->input.empty()) return CurveFail(0, "the file holds no data", error);
  // Without an input field the sets are evenly spaced.
  if (columns[0] < 0) {
    // Has to wait until the loop is done, since the spacing depends on the total number of sets.
    for (size_t i = 0; i < rows->input.size(); ++i) {
      rows->input[i] = EvenInput(i, rows->input.size());
    }
  }
  return InputsRise(*rows, rows->lines, error);
}

// `channels` points to three vectors, and the length of the first sets the number of rows, so the
// other two must be at least as long. With no entries the text has an empty data section, which
// ReadCal refuses.
std::string WriteCal(const std::vector<uint32_t>* channels,
                     const CurveHeader& header) {
  const size_t n = channels[0].size();
  const uint32_t range = header.code_range;
  const std::string codes = "codes 0 to " + std::to_string(range);
  std::string out;
  out += "CAL\n\n";
  out +=
      "DESCRIPTOR " +
      Quoted(header.description.empty() ? codes
                                        : header.description + ", " + codes) +
      "\n";
  out += "ORIGINATOR \"velkcal\"\n";
  out += "CREATED " + Quoted(header.created) + "\n";
  out += "DEVICE_CLASS \"DISPLAY\"\n";
  out += "COLOR_REP \"RGB\"\n";
  // The code range that 1.0 stands for, for a reader that wants codes.
  out += "KEYWORD \"CODE_RANGE\"\n";
  out += "CODE_RANGE \"" + std::to_string(range) + "\"\n";
  // Which table of a mode the file holds, so that it is not read back
  // into the other one.
  if (header.feature_type != 0) {
    out += "KEYWORD \"FEATURE_TYPE\"\n";
    out += "FEATURE_TYPE \"" + std::to_string(header.feature_type) + "\"\n";
  }
  out += "\n";
  // The count must match the names that follow, and both must precede BEGIN_DATA, or ReadCal
  // rejects the file.
  out += "NUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nRGB_I RGB_R RGB_G RGB_B\n";
  out += "END_DATA_FORMAT\n\n";
  out += "NUMBER_OF_SETS " + std::to_string(n) + "\nBEGIN_DATA\n";
  for (size_t i = 0; i < n; ++i) {
    out += FixedText(EvenInput(i, n));
    for (int c = 0; c < 3; ++c) {
      out += " " + FixedText(Normalised(channels[c][i], range));
    }
    out += "\n";
  }
  out += "END_DATA\n";
  return out;
}

}  // namespace velkcal::curves
