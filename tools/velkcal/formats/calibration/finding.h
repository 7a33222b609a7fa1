// What the checker reports, and which of a panel's files a file is.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_FINDING_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_FINDING_H_

#include <string>
#include <vector>

namespace velkcal {

// Which of a panel's files a file is: the id ranges and name rules differ.
enum class FileKind { kGeneric, kFactory, kUser };

// "user" when the file name starts with "disp_user_calib_data", "factory"
// when the file lies in a persist directory ("/persist/display/"), else
// "generic".
FileKind KindFromPath(const std::string& path);
const char* KindName(FileKind kind);
// How every text output names a mode of a file: "generic mode 2 "Cinema"".
std::string ModeTitle(FileKind kind, int mode_id, const std::string& name);
// "generic", "factory" or "user"; false for another word.
bool KindFromName(const std::string& name, FileKind* kind);

// One finding on a line of a file. An error is what makes the library or
// the service refuse, lose or misread something; a warning is what it
// reads otherwise than the text suggests, or what a writer would drop.
struct Finding {
  int line;
  bool error;
  std::string text;
};

// Orders findings by line, keeping the order of one line's findings, and
// drops exact repeats.
void SortFindings(std::vector<Finding>* findings);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_FINDING_H_
