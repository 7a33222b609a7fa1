// Where the modes of a calibration document stand: the line of each "Mode"
// element, of its attributes and of its features, so that a finding about a
// mode the library read can point at the text that made it.
#ifndef VELK_TOOLS_VELKCAL_CHECK_MODE_LINES_H_
#define VELK_TOOLS_VELKCAL_CHECK_MODE_LINES_H_

#include <map>
#include <string>
#include <vector>

namespace velkcal {

struct ModeLines {
  int line = 0;                           // the "Mode" element
  std::map<std::string, int> attributes;  // attribute name -> line
  std::map<unsigned, int> features;       // feature type -> line (last)
};

// The modes of the document in the order the readers take them ("Mode"
// children of the first "Disp_Modes"); empty when it does not parse.
std::vector<ModeLines> IndexModes(const std::string& content);

// The line of attribute `name` of a mode, else the mode's own line.
int AttributeLine(const ModeLines& mode, const std::string& name);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_CHECK_MODE_LINES_H_
