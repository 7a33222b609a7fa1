// Captures of the two log channels, for tests that check messages.
#ifndef VELK_TESTS_SUPPORT_CAPTURE_H_
#define VELK_TESTS_SUPPORT_CAPTURE_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug_handler.h"

namespace velk::test {

// A debug-log handler that records every message with its entry's letter
// ('E', 'W', 'I', 'D'). Installs itself and the given log mask for its
// lifetime, then restores the previous handler and mask.
class CaptureDebugHandler : public display::DebugHandler {
 public:
  explicit CaptureDebugHandler(uint64_t log_mask = 0);
  ~CaptureDebugHandler() override;

  struct Line {
    char level;
    std::string text;
  };

  void ErrorV(const char* format, va_list args) override;
  void WarningV(const char* format, va_list args) override;
  void InfoV(const char* format, va_list args) override;
  void DebugV(const char* format, va_list args) override;

  std::vector<Line> lines() const;
  // The texts of the lines of one level, in order.
  std::vector<std::string> Texts(char level) const;
  // Whether any line of `level` contains `needle`.
  bool Has(char level, const std::string& needle) const;
  void Clear();

 private:
  void Add(char level, const char* format, va_list args);

  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  display::DebugHandler* previous_;
  uint64_t previous_mask_;
};

// Captures the lines of __android_log_print for its lifetime.
class CaptureAndroidLog {
 public:
  CaptureAndroidLog();
  ~CaptureAndroidLog();

  struct Line {
    int prio;
    std::string tag;
    std::string text;
  };

  std::vector<Line> lines() const;
  // Whether any line of priority `prio` contains `needle`.
  bool Has(int prio, const std::string& needle) const;
  // Lines of priority `prio`.
  std::vector<std::string> Texts(int prio) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace velk::test

#endif  // VELK_TESTS_SUPPORT_CAPTURE_H_
