// The names of the calibration format.
#include "tools/velkcal/formats/calibration/known_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace velkcal {

namespace {

// Holds the vocabulary of the format as constant tables and answers questions about it by linear
// search. A caller first takes the row of an element, compares the names it met with that row,
// then asks for the nearest known name to a stranger, and last for what the loss of that known
// name leads to. The lookups match exactly, letter case included; only the nearest-name search is
// lenient. The element tables contain vectors that are built at program start, so static
// initialisers in other source files must not rely on them. Returned rows and effect texts point
// into static data, and callers do not free them.
const ElementNames kRoot = {"", {}, {"Disp_Modes", "Luts"}};
const ElementNames kElements[] = {
    {"Disp_Modes", {"NumModes", "DefaultMode"}, {"Mode"}},
    {"Mode",
     {"ModeID", "DisplayID", "IsDefaultMode", "IsAppMode", "Name",
      "NumOfFeatures", "WhitePoint", "EValue", "BValue", "RValue",
      "DynamicRange", "ColorGamut", "PictureQuality", "RenderIntent",
      "IsMerge"},
     {"Feature", "Luts"}},
    {"Feature", {"FeatureType", "Disable", "DataSize"}, {}},
    {"Luts", {"NumLuts"}, {"Lut"}},
    {"Lut", {"Type", "NumPackets"}, {}},
};

// Each effect is worded to follow ", so " in a finding, and the last field decides whether that
// finding is an error. Rows are keyed by attribute name without the element, so a name shared by
// two elements could have only one effect here. Attributes with no row, such as "EValue", give ""
// and false.
const struct {
  const char* attribute;
  const char* effect;
  bool required;
} kAbsent[] = {
    {"NumModes", "no mode of the file is read", true},
    {"DefaultMode", "the file names no default mode", false},
    {"ModeID", "the mode reads as mode 0", true},
    {"NumOfFeatures", "the mode is rejected, and no mode of the file is read",
     true},
    {"ColorGamut",
     "the mode has no colour gamut: the service takes it as \"native\", and "
     "it never merges",
     false},
    {"DynamicRange", "the mode is taken as \"sdr\"", false},
    {"PictureQuality", "the intent name is \"standard\"", false},
    {"RenderIntent", "the render intent is -1 (intent 0)", false},
    {"IsMerge", "the mode merges", false},
    {"Name", "the mode has no name", false},
    {"FeatureType", "the feature is filed as type 0", true},
    {"DataSize", "the payload is 0 bytes and its text is ignored", true},
    {"Disable", "the feature is enabled", false},
    {"NumLuts", "the LUT set is refused", true},
    {"Type", "the LUT is skipped", true},
    {"NumPackets", "the LUT is skipped", true},
};

std::string Lower(const std::string& s) {
  std::string l = s;
  // tolower is undefined for negative values other than EOF, which bytes above 0x7f become where
  // char is signed; hence the cast to unsigned char.
  for (char& c : l)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

// Edits between two names: insertions, deletions, substitutions and
// swaps of neighbours ("Mdoe"), each counting one.
size_t Distance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i letters of a and the first j letters of b, so the
  // answer ends up in the last corner.
  std::vector<std::vector<size_t>> d(a.size() + 1,
                                     std::vector<size_t>(b.size() + 1));
  // Turning i letters into an empty name takes i deletions, and the reverse takes j insertions;
  // the other cells build on these borders.
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Without this step "mdoe" against "mode" would cost two substitutions instead of one swap.
      // The tests on i and j keep the indexes two back within the table.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

const ElementNames* NamesOf(const std::string& element, bool root) {
  // The flag is tested before the name, so a root that is itself called "Mode" still gets kRoot
  // and not the row of that name.
  if (root) return &kRoot;
  for (const ElementNames& e : kElements) {
    if (element == e.element) return &e;
  }
  return nullptr;
}

std::string NearestName(const std::string& name,
                        const std::vector<const char*>& known) {
  std::string best;
  // Starts one above the largest limit below, so the first name within its limit is taken. After
  // that only a strictly smaller distance wins, and on a tie the name listed earlier stays.
  size_t best_distance = 3;
  const std::string lower = Lower(name);
  for (const char* k : known) {
    // Both sides are in lower case, so "colorgamut" is at distance 0 from "ColorGamut" and
    // "ColourGamut" at distance 1.
    size_t d = Distance(lower, Lower(k));
    // Short names are near only when one letter differs.
    size_t limit = std::strlen(k) <= 4 ? 1 : 2;
    if (d <= limit && d < best_distance) {
      best = k;
      best_distance = d;
    }
  }
  return best;
}

const char* WithoutAttribute(const std::string& attribute) {
  for (const auto& a : kAbsent) {
    if (attribute == a.attribute) return a.effect;
  }
  return "";
}

bool RequiredAttribute(const std::string& attribute) {
  for (const auto& a : kAbsent) {
    if (attribute == a.attribute) return a.required;
  }
  return false;
}

}  // namespace velkcal
