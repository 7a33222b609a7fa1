// Checks the text of a calibration file against the file format and its
// limits, and says what the library would make of each deviation.
//
// It parses with TinyXML-2 (the library's own parser, with the library's
// settings: entities processed, whitespace kept) because a finding needs a
// line number; the meaning of modes is left to the library.
#ifndef VELK_TOOLS_VELKCAL_CALIB_CHECK_H_
#define VELK_TOOLS_VELKCAL_CALIB_CHECK_H_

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
// "generic", "factory" or "user"; false for another word.
bool KindFromName(const std::string& name, FileKind* kind);

struct Finding {
  int line;
  bool error;  // false: a warning
  std::string text;
};

// The findings of one document, ordered by line.
std::vector<Finding> CheckCalibration(const std::string& content,
                                      FileKind kind);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_CALIB_CHECK_H_
