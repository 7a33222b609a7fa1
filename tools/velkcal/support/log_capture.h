// Keeps the library's two log channels off the tool's output: the service's
// __android_log_print lines and the debug-log handler's lines of the
// database, the storages and the combiner. Every line is recorded, so that a
// command can quote the library's own reason for a refusal; with --verbose
// the lines are also written to standard error as they come.
#ifndef VELK_TOOLS_VELKCAL_SUPPORT_LOG_CAPTURE_H_
#define VELK_TOOLS_VELKCAL_SUPPORT_LOG_CAPTURE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace velkcal {

struct LogLine {
  char channel;  // 'S' the service, 'D' the debug-log handler
  char level;    // 'E', 'W', 'I', 'D' (service priorities by their letter)
  std::string text;
};

// Installs the log sink and a recording debug-log handler (with the
// information bit of the log mask set) for its lifetime, then restores the
// previous handler and mask. One at a time.
class LogCapture {
 public:
  explicit LogCapture(bool echo);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The position of the next line; lines from a mark on belong to whatever
  // ran after it.
  size_t Mark() const { return lines_.size(); }
  const std::vector<LogLine>& lines() const { return lines_; }

  // The text of the first line since `mark` of `channel` and `level`, or
  // "" when there is none. A copy: later lines may move the recorded ones.
  std::string FirstText(size_t mark, char channel, char level) const;

  void Add(char channel, char level, std::string text);

 private:
  class Handler;
  std::unique_ptr<Handler> handler_;
  std::vector<LogLine> lines_;
  bool echo_;
};

// A service line without its source position: "VelkModeParser::Init():88
// Failed ..." becomes "VelkModeParser::Init: Failed ...", which stays the
// same when the library's sources move.
std::string WithoutSourceLine(const std::string& service_text);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_SUPPORT_LOG_CAPTURE_H_
