// The checker's shared tools: attributes read the way the library reads
// numbers, and the list the checks add their findings to.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_FINDING_LIST_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_FINDING_LIST_H_

#include <tinyxml2.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/velkcal/formats/calibration/finding.h"

namespace velkcal {

// "\"text\"".
std::string Quote(const std::string& s);

// An attribute read the way the library reads numbers: the leading decimal
// number (blanks and a sign allowed), 0 when there is none, cut to 32 bits.
struct Number {
  bool present = false;
  int line = 0;
  std::string text;
  int64_t wide = 0;
  bool clean = false;  // the whole text is a plain 32-bit decimal number

  int32_t Signed() const {
    return static_cast<int32_t>(static_cast<uint32_t>(wide));
  }
  uint32_t Unsigned() const { return static_cast<uint32_t>(wide); }
};

Number ReadNumber(const tinyxml2::XMLElement* el, const char* name);

class FindingList {
 public:
  void Error(int line, std::string text);
  void Warning(int line, std::string text);

  // A number that is not written plainly reads as something the writer of
  // the file may not have meant.
  void WarnUnclean(const Number& n, const char* name);
  // The same for a flag, which reads as true or false.
  void WarnFlag(const tinyxml2::XMLElement* el, const char* name);

  // The verb of a limit's sentence: " is", or for a negative text in an
  // unsigned attribute (which reads as a huge number) what it reads as.
  static std::string Negative(const Number& n);

  // Adds, for each text given more often than is shown, one finding that
  // counts the rest; call once, after the last finding.
  void Finish();

  std::vector<Finding>& findings() { return findings_; }

 private:
  struct Repeats {
    bool error = false;
    int count = 0;
    int last_line = 0;
  };
  void Add(int line, bool error, std::string text);

  std::vector<Finding> findings_;
  std::map<std::string, Repeats> repeats_;
};

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_FINDING_LIST_H_
