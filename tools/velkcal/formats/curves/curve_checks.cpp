// The checks of rows read from a curve file against the table they are to
// replace.
#include "tools/velkcal/formats/curves/curve_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tools/velkcal/formats/curves/curve_text.h"
#include "tools/velkcal/support/quoting.h"
#include "tools/velkcal/support/word_list.h"

namespace velkcal {

namespace {

// How many lines a message names before it gives only the count.
constexpr size_t kLinesNamed = 3;

// The lines of the rows that fail, up to kLinesNamed of them, and how many
// values fail in all.
struct Offenders {
  size_t count = 0;
  std::vector<int> lines;
  void Add(int line) {
    ++count;
    if (lines.size() < kLinesNamed &&
        std::find(lines.begin(), lines.end(), line) == lines.end()) {
      lines.push_back(line);
    }
  }
  // "on line 7", "first on lines 7, 8 and 9".
  std::string Where() const {
    if (lines.size() == 1 && count == 1) {
      return "on line " + std::to_string(lines[0]);
    }
    std::string text = lines.size() == 1 ? "first on line " : "first on lines ";
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) text += i + 1 == lines.size() ? " and " : ", ";
      text += std::to_string(lines[i]);
    }
    return text;
  }
};

std::string Plural(size_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// "the header's first column "index"", "--raw".
std::string Basis(const CurveRows& rows) {
  if (!rows.scale_basis.empty()) return rows.scale_basis;
  return rows.scale == CurveScale::kRaw ? "--raw" : "--normalised";
}

std::string TableName(const CurveTable& t) {
  return std::string("the ") + t.name + " table (feature " +
         std::to_string(t.feature_type) + ")";
}

// Whether a line of the file's own words names `other` rather than
// `table`: "(feature 7)", or the other table's name where it is the longer
// one ("inverse gamma" names the inverse table; "gamma" alone is too common
// a word in a description to name the gamma table).
bool NamesOther(const std::string& text, const CurveTable& table,
                const CurveTable& other) {
  std::string lower = curves::Lowercase(text);
  std::replace(lower.begin(), lower.end(), '-', ' ');
  if (lower.find("(feature " + std::to_string(other.feature_type) + ")") !=
      std::string::npos) {
    return true;
  }
  const std::string own = table.name;
  const std::string theirs = other.name;
  return theirs.size() > own.size() && theirs.find(own) != std::string::npos &&
         lower.find(theirs) != std::string::npos;
}

// The first word of the file under `key` ("" for any other key) that names
// the other table, "" when none.
std::string OtherTableWord(const CurveRows& rows, const CurveTarget& target,
                           const std::string& key) {
  for (const CurveWord& w : rows.words) {
    const bool keyword = w.key == "FEATURE_TYPE" || w.key == "CODE_RANGE";
    if (key.empty() ? keyword : w.key != key) continue;
    const std::string at = "line " + std::to_string(w.line) + ": ";
    char* end = nullptr;
    const long value = std::strtol(w.text.c_str(), &end, 10);
    const bool number = !w.text.empty() && *end == '\0';
    if (w.key == "CODE_RANGE" && number &&
        value != static_cast<long>(target.code_range)) {
      return at + "CODE_RANGE " + w.text +
             (value == static_cast<long>(target.other.code_range)
                  ? " is the code range of " + TableName(target.other)
                  : std::string(" is another code range")) +
             ", not the 0 to " + std::to_string(target.code_range) + " of " +
             TableName(target.table);
    }
    if (w.key == "FEATURE_TYPE" && number &&
        value != static_cast<long>(target.table.feature_type)) {
      return at + "FEATURE_TYPE " + w.text + " names " +
             (value == static_cast<long>(target.other.feature_type)
                  ? TableName(target.other)
                  : "feature " + w.text) +
             ", not " + TableName(target.table);
    }
    if (NamesOther(w.text, target.table, target.other)) {
      return at + (w.key == "#" ? "a comment" : w.key) + " names " +
             TableName(target.other) + ", not " + TableName(target.table) +
             ": " + Quoted(w.text);
    }
  }
  return "";
}

// The first word of the file that names the other table, "" when none: a
// FEATURE_TYPE before a CODE_RANGE before any description, the plainest
// first.
std::string OtherTableWord(const CurveRows& rows, const CurveTarget& target) {
  for (const char* pass : {"FEATURE_TYPE", "CODE_RANGE", ""}) {
    std::string said = OtherTableWord(rows, target, pass);
    if (!said.empty()) return said;
  }
  return "";
}

void CheckValues(const CurveRows& rows, const CurveTarget& target,
                 CurveVerdict* verdict) {
  const double range = target.code_range;
  const bool normalised = rows.scale == CurveScale::kNormalised;
  Offenders fractions;
  Offenders outside;
  double highest = 0;
  double lowest = 0;
  double peak = -1;
  int peak_line = 0;
  for (size_t r = 0; r < rows.input.size(); ++r) {
    for (int c = 0; c < 3; ++c) {
      const double v = rows.output[c][r];
      if (!normalised && std::fabs(v - std::round(v)) > 1e-9) {
        fractions.Add(rows.lines[r]);
      }
      // Half a code either way rounds into the range.
      if (v < -0.5 || v > range + 0.5) {
        outside.Add(rows.lines[r]);
        highest = std::max(highest, v);
        lowest = std::min(lowest, v);
      }
      if (v > peak) {
        peak = v;
        peak_line = rows.lines[r];
      }
    }
  }
  const std::string in_file = normalised ? "values from 0 to 1" : "raw codes";
  if (fractions.count > 0) {
    verdict->faults.push_back(
        Plural(fractions.count, "value") +
        (fractions.count == 1 ? " is a fraction, " : " are fractions, ") +
        fractions.Where() + ", in a file of raw codes (" + Basis(rows) +
        "): give --normalised if its values run from 0 to 1; --force rounds "
        "to codes");
  }
  if (outside.count > 0) {
    const double extreme = highest > range ? highest : lowest;
    const std::string shown =
        curves::ValueText(normalised ? extreme / range : extreme);
    std::string hint;
    // Far above 1, a normalised file most likely holds codes.
    if (normalised && highest > 2 * range) {
      hint = ": codes rather than values from 0 to 1? give --raw";
    } else if (!normalised && highest > range &&
               target.code_range < target.table.code_range) {
      hint = ": codes of a wider table? --range sets another";
    } else if (!normalised && highest > range) {
      // No wider range fits the table: its hardware takes no larger code.
      hint = ": codes of a wider table? scale them to 0 to " +
             std::to_string(target.table.code_range);
    }
    verdict->faults.push_back(
        Plural(outside.count, "value") + " " +
        (outside.count == 1 ? "lies" : "lie") + " outside " +
        (normalised ? std::string("0 to 1")
                    : "the codes 0 to " + std::to_string(target.code_range)) +
        ", " + outside.Where() + ", as far as " + shown + " (" + in_file +
        ": " + Basis(rows) + ")" + hint + "; --force clamps to 0 to " +
        std::to_string(target.code_range));
  }
  if (peak >= 0 && peak < range / 2 && outside.count == 0) {
    verdict->faults.push_back(
        "the curve's peak, code " + curves::ValueText(std::round(peak)) +
        " on line " + std::to_string(peak_line) +
        ", lies below half the code range 0 to " +
        std::to_string(target.code_range) + " of " + TableName(target.table) +
        ": codes of a narrower table? --range sets another; --force saves "
        "it as it is");
  }
}

// A code range other than the table's own default must fit the table: no
// code above the largest its hardware takes (1.0 or a raw code there would
// be stored as it is, beyond it), and not below the codes the table holds
// now (a narrower file's codes would be stored unscaled, the table dimmed).
void CheckCodeRange(const CurveTarget& target, CurveVerdict* verdict) {
  const uint32_t largest = target.table.code_range;
  const std::string given =
      "the code range 0 to " + std::to_string(target.code_range) + " (--range)";
  if (target.code_range > largest) {
    verdict->faults.push_back(
        given + " lies beyond code " + std::to_string(largest) +
        ", the largest " + TableName(target.table) +
        " takes: its codes would be stored as they are; scale the file to 0 "
        "to " +
        std::to_string(largest) + "; --force clamps to 0 to " +
        std::to_string(largest));
  } else if (target.code_range < largest &&
             target.current_peak > target.code_range) {
    verdict->faults.push_back(
        given + " is not the range of the mode's " + target.table.name +
        " table (feature " + std::to_string(target.table.feature_type) + ")" +
        ", which reaches code " + std::to_string(target.current_peak) +
        " now: the file's codes would be stored unscaled; scale the file to 0 "
        "to " +
        std::to_string(largest) + "; --force saves it so");
  }
}

// A channel that holds one code at every row ignores its input: black,
// white or a flat grey for that channel whatever the picture, which no
// calibration means (a file of zeros, a column filled down). Within half
// a code either way rounds to one code.
void CheckFlatChannels(const CurveRows& rows, CurveVerdict* verdict) {
  static const char* const kNames[] = {"R", "G", "B"};
  if (rows.input.size() < 2) return;  // the inputs' check says it
  std::vector<std::string> flat;
  double code = 0;
  for (int c = 0; c < 3; ++c) {
    const auto [lo, hi] =
        std::minmax_element(rows.output[c].begin(), rows.output[c].end());
    if (*hi - *lo < 1) {
      flat.push_back(kNames[c]);
      code = *lo;
    }
  }
  if (flat.empty()) return;
  const std::string names = WordList(flat, " and ");
  verdict->faults.push_back(
      (flat.size() == 1
           ? "channel " + names + " holds code " +
                 curves::ValueText(std::round(code)) + " at every row"
           : "channels " + names +
                 " each hold one code at every "
                 "row") +
      " (lines " + std::to_string(rows.lines.front()) + " to " +
      std::to_string(rows.lines.back()) +
      "): a table that ignores its input; --force saves it so");
}

void CheckInputs(const CurveRows& rows, const CurveTarget& target,
                 CurveVerdict* verdict) {
  // Inputs within half an entry of the ends still give every entry.
  const double slack =
      target.entries > 1 ? 0.5 / static_cast<double>(target.entries - 1) : 0.5;
  const double first = rows.input.front();
  const double last = rows.input.back();
  if (first > slack || last < 1 - slack || first < -slack || last > 1 + slack) {
    std::string text = "the inputs run from " + curves::FixedText(first) +
                       " (line " + std::to_string(rows.lines.front()) +
                       ") to " + curves::FixedText(last) + " (line " +
                       std::to_string(rows.lines.back()) + "), not from 0 to 1";
    if (first > slack || last < 1 - slack) {
      text += ": the table would be held flat beyond them";
    }
    verdict->faults.push_back(text + "; --force saves it so");
  }
  if (rows.input.size() < target.entries) {
    verdict->notes.push_back(
        Plural(rows.input.size(), "row") + " for a table of " +
        std::to_string(target.entries) +
        " entries: the entries between rows are interpolated linearly");
  }
}

}  // namespace

CurveVerdict JudgeCurve(const CurveRows& rows, const CurveTarget& target) {
  CurveVerdict verdict;
  if (rows.input.empty()) return verdict;
  if (rows.scale == CurveScale::kUnknown) {
    verdict.unknown_scale =
        "the file does not say whether it holds raw codes or values from 0 "
        "to 1 (no \"index\" or \"input\" header, and whole numbers no larger "
        "than 1): give --raw or --normalised";
    return verdict;
  }
  std::string word = OtherTableWord(rows, target);
  if (!word.empty()) {
    verdict.faults.push_back(word + "; --force imports it all the same");
  }
  CheckCodeRange(target, &verdict);
  CheckValues(rows, target, &verdict);
  CheckFlatChannels(rows, &verdict);
  CheckInputs(rows, target, &verdict);
  return verdict;
}

}  // namespace velkcal
