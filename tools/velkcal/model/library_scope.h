// The library's process-wide state that building a model changes: its
// filesystem root, the combiner property (--combine sets it), and its two
// log channels. A caller that lives on after a call (the Python package)
// holds a LibraryScope for the call, and finds all three as they were.
#ifndef VELK_TOOLS_VELKCAL_MODEL_LIBRARY_SCOPE_H_
#define VELK_TOOLS_VELKCAL_MODEL_LIBRARY_SCOPE_H_

#include <string>

#include "tools/velkcal/support/log_capture.h"

namespace velkcal {

// Makes `root` the library's root and records the library's log lines
// (LogCapture) for its lifetime; then restores the previous root and the
// combiner property's previous value. One at a time, on one thread.
class LibraryScope {
 public:
  explicit LibraryScope(const std::string& root);
  ~LibraryScope();
  LibraryScope(const LibraryScope&) = delete;
  LibraryScope& operator=(const LibraryScope&) = delete;

  LogCapture& logs() { return logs_; }

 private:
  std::string previous_root_;
  std::string previous_combine_;
  LogCapture logs_;
};

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_MODEL_LIBRARY_SCOPE_H_
