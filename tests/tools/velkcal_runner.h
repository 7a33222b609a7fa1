// Runs the built velkcal (and the example generator) as a child process,
// with its standard output and error captured, in a clean environment: no
// property file and no filesystem root from the caller's environment.
#ifndef VELK_TESTS_TOOLS_VELKCAL_RUNNER_H_
#define VELK_TESTS_TOOLS_VELKCAL_RUNNER_H_

#include <string>
#include <vector>

namespace velk::test {

struct RunResult {
  int status = -1;  // the exit status; -1 when the child did not exit
  std::string out;
  std::string err;
};

// Runs `program` with `args`. `property_file` (when not empty) becomes the
// child's VELK_PROPERTY_FILE.
RunResult RunProgram(const std::string& program,
                     const std::vector<std::string>& args,
                     const std::string& property_file = "");

// The same as the user `uid` of group `gid` (the caller must be root);
// status 125 when the identity cannot be taken.
RunResult RunProgramAs(int uid, int gid, const std::string& program,
                       const std::vector<std::string>& args);

// The same for a program of the build machine (a browser): in a cross
// build it runs without the emulator that runs the built programs.
RunResult RunHostProgram(const std::string& program,
                         const std::vector<std::string>& args);

// The number of lines of a text ("a\nb\n" has two).
int LineCount(const std::string& text);

}  // namespace velk::test

#endif  // VELK_TESTS_TOOLS_VELKCAL_RUNNER_H_
