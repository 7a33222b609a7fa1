// The text handling that the curve file formats share: lines without their
// comments, words and fields, numbers, and the rule that inputs rise.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CURVES_CURVE_TEXT_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CURVES_CURVE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/velkcal/formats/curves/curve_file.h"

namespace velkcal::curves {

// One line of the input with its number, without its comment ('#' outside
// quotes) and the whitespace around it.
struct TextLine {
  int number;
  std::string text;
};

// Lines (data and comments together) a curve file may hold: a thousand
// times the longest table, far more than any measured curve, and a bound on
// what the lines kept cost whatever the bytes are (a file of short lines
// would otherwise cost some 30 times its size).
constexpr size_t kMaxLines = size_t{1} << 20;

// Words or fields split from one line: far more than any curve file's
// columns, so that a line of commas or blanks costs no more than this.
// A split stops after one part more, so a caller sees that there are more.
constexpr size_t kMaxParts = 1024;

// The lines that hold anything, whatever their ends ("\n", "\r\n", "\r"),
// into `lines`; the text of each comment goes to `comments` (with its
// line). False when they are more than kMaxLines (what was kept so far
// stays).
bool MeaningfulLines(const std::string& text, std::vector<TextLine>* lines,
                     std::vector<TextLine>* comments);

// Words separated by blanks; a quoted value is one word. At most
// kMaxParts + 1 of them.
std::vector<std::string> Words(const std::string& text);

// CSV fields: split at commas, semicolons or tabs outside quotes, else at
// blanks; quotes around a field dropped. At most kMaxParts + 1 of them.
std::vector<std::string> Fields(const std::string& text);

// A count of parts as a message gives it: "more than 1024" where the split
// stopped.
std::string PartCount(size_t parts);

// A whole field as a finite number.
bool ParseNumber(const std::string& text, double* value);
// Why `text` is not a number ParseNumber takes: "not a number: \"x\"" or
// "not a finite number: \"inf\"".
std::string NumberFault(const std::string& text);
// Digits with an optional sign.
bool IsInteger(const std::string& text);
std::string Lowercase(std::string text);

// Six decimals, the precision of the written files; far from 0 to 1
// (1e12 and beyond) the exponent form.
std::string FixedText(double v);
double Normalised(uint32_t code, uint32_t range);
// A value as a message shows it: a whole number as one ("1023"), else six
// decimals, and far from the codes in exponent form ("1e+308").
std::string ValueText(double v);
// The input of entry i of n evenly spaced ones, 0 to 1.
double EvenInput(size_t i, size_t n);

// Sets `error` and returns false.
bool CurveFail(int line, const std::string& reason, CurveError* error);

// Inputs rise strictly, so that a row's place on the curve is unambiguous;
// `lines` gives each row's line for the refusal.
bool InputsRise(const CurveRows& rows, const std::vector<int>& lines,
                CurveError* error);

}  // namespace velkcal::curves

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CURVES_CURVE_TEXT_H_
