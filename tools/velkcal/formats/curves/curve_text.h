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

// The lines that hold anything, whatever their ends ("\n", "\r\n", "\r").
std::vector<TextLine> MeaningfulLines(const std::string& text);

// Words separated by blanks; a quoted value is one word.
std::vector<std::string> Words(const std::string& text);

// CSV fields: split at commas, semicolons or tabs, else at blanks; quotes
// around a field dropped.
std::vector<std::string> Fields(const std::string& text);

// A whole field as a finite-or-infinite number (not NaN).
bool ParseNumber(const std::string& text, double* value);
// Digits with an optional sign.
bool IsInteger(const std::string& text);
std::string Lowercase(std::string text);

// Six decimals, the precision of the written files.
std::string FixedText(double v);
double Normalised(uint32_t code, uint32_t range);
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
