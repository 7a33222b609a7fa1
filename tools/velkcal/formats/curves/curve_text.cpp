// Text handling of the curve formats.
#include "tools/velkcal/formats/curves/curve_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/velkcal/support/quoting.h"

namespace velkcal::curves {

// Turns curve file text into lines, parts and numbers, and numbers back into text. MeaningfulLines
// cuts the whole text first, then Words or Fields splits one line, and ParseNumber or IsInteger
// judges one part; NumberFault words the refusal of a part. Failures go out through CurveFail,
// which fills the error and returns false in one statement. Nothing is shared between calls, and
// the limits on lines and parts bound what a hostile or broken text can cost.
std::string FixedText(double v) {
  char buf[32];
  // Far from 0 to 1 the fixed form would not fit (1e308 has 309 digits)
  // and would be cut into another number.
  std::snprintf(buf, sizeof(buf), std::fabs(v) >= 1e12 ? "%g" : "%.6f", v);
  return buf;
}

std::string ValueText(double v) {
  char buf[40];
  // Tested before the whole-number case, since 1e308 equals its own floor and would need 309
  // digits. Below 1e12 a whole number has at most 12 digits and a sign, which the buffer holds.
  if (std::fabs(v) >= 1e12) {
    std::snprintf(buf, sizeof(buf), "%g", v);
  } else if (v == std::floor(v)) {
    std::snprintf(buf, sizeof(buf), "%.0f", v);
  } else {
    return FixedText(v);
  }
  return buf;
}

double Normalised(uint32_t code, uint32_t range) {
  return range == 0 ? 0.0 : static_cast<double>(code) / range;
}

double EvenInput(size_t i, size_t n) {
  // Entry 1 of 5 lies at 1 / 4 = 0.25 and entry 4 at 1; a single entry lies at 0 instead of
  // dividing by zero.
  return n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
}

namespace {

// `text` without the blanks around it.
std::string Trimmed(const std::string& text) {
  size_t b = text.find_first_not_of(" \t");
  size_t e = text.find_last_not_of(" \t");
  return b == std::string::npos ? "" : text.substr(b, e - b + 1);
}

}  // namespace

bool MeaningfulLines(const std::string& text, std::vector<TextLine>* lines,
                     std::vector<TextLine>* comments) {
  int number = 1;
  std::string current;
  std::string remark;
  bool quoted = false;
  bool comment = false;
  // Ends a line: keeps its data and its comment separately, both under the same number. The number
  // rises for blank lines as well, so it matches what an editor shows. The quote state is reset,
  // so an unclosed quote cannot swallow the lines after it.
  auto finish = [&]() {
    std::string kept = Trimmed(current);
    if (!kept.empty()) lines->push_back({number, kept});
    kept = Trimmed(remark);
    if (!kept.empty()) comments->push_back({number, kept});
    current.clear();
    remark.clear();
    quoted = false;
    comment = false;
    ++number;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      finish();
      // Checked at each line end, so the lists pass the limit by two at most; a line such as "1,2
      // # x" counts twice, as data and as comment.
      if (lines->size() + comments->size() > kMaxLines) return false;
      continue;
    }
    if (comment) {
      remark += c;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == '#' && !quoted) {
      comment = true;
      continue;
    }
    current += c;
  }
  // The last line may lack a line end.
  if (!current.empty() || !remark.empty()) finish();
  return lines->size() + comments->size() <= kMaxLines;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) {
      // `any` tells an empty quoted word from a run of blanks: A "" B gives three words, the
      // middle one empty, while two blanks in a row add none.
      if (any) words.push_back(word);
      if (words.size() > kMaxParts) return words;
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

std::vector<std::string> Fields(const std::string& text) {
  // One separator anywhere makes the line a separated one, and then all three kinds split it:
  // "1,5;2" gives 1, 5 and 2. Blanks no longer split, and empty fields count, so "1,,2" has three.
  bool separated = text.find_first_of(",;\t") != std::string::npos;
  if (!separated) return Words(text);
  std::vector<std::string> fields;
  std::string field;
  auto push = [&]() {
    size_t b = field.find_first_not_of(" \"");
    size_t e = field.find_last_not_of(" \"");
    fields.push_back(b == std::string::npos ? "" : field.substr(b, e - b + 1));
    field.clear();
  };
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    // A separator inside quotes belongs to the field, as CSV writers mean.
    if (!quoted && (c == ',' || c == ';' || c == '\t')) {
      push();
      if (fields.size() > kMaxParts) return fields;
    } else {
      field += c;
    }
  }
  push();
  return fields;
}

std::string PartCount(size_t parts) {
  return parts > kMaxParts ? "more than " + std::to_string(kMaxParts)
                           : std::to_string(parts);
}

namespace {

// The whole of `text` as strtod reads it, NaN and infinities included;
// only decimal forms, not the hexadecimal ones strtod also takes ("0x3ff"),
// which no curve file means.
bool ParseAny(const std::string& text, double* value) {
  if (text.empty()) return false;
  if (text.find_first_of("xX") != std::string::npos) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "12abc" leaves `end` short of the text's
  // end and is refused.
  return end == text.c_str() + text.size();
}

}  // namespace

bool ParseNumber(const std::string& text, double* value) {
  return ParseAny(text, value) && std::isfinite(*value);
}

std::string NumberFault(const std::string& text) {
  double value = 0;
  return std::string(ParseAny(text, &value) ? "not a finite number: "
                                            : "not a number: ") +
         Quoted(text);
}

bool IsInteger(const std::string& text) {
  size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // Empty text and a lone sign both end here, having no digit.
  if (start == text.size()) return false;
  for (size_t i = start; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

std::string Lowercase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(c));
  return text;
}

bool CurveFail(int line, const std::string& reason, CurveError* error) {
  error->line = line;
  error->reason = reason;
  return false;
}

bool InputsRise(const CurveRows& rows, const std::vector<int>& lines,
                CurveError* error) {
  for (size_t i = 1; i < rows.input.size(); ++i) {
    // Equal inputs are refused too. The search in curve_fit.cpp only steps forward through the
    // rows and relies on this order.
    if (rows.input[i] <= rows.input[i - 1]) {
      return CurveFail(lines[i],
                       "the input " + FixedText(rows.input[i]) +
                           " does not rise above the previous row's " +
                           FixedText(rows.input[i - 1]),
                       error);
    }
  }
  return true;
}

}  // namespace velkcal::curves
