// Captures of the two log channels.
#include "tests/support/capture.h"

#include <cstdio>

#include "platform/android_log.h"

namespace velk::test {

// Two recorders put themselves into process-wide logging hooks and keep what arrives as lines that
// tests can query by level or priority. Debug messages come as a format and arguments and are
// rendered to text before they are stored, while the Android sink receives finished text.
// Appending, copying and clearing take the object's mutex, and searches run on a copy, so logging
// can go on during them. The debug handler puts back the handler and mask it found, so nested ones
// must be destroyed in reverse order of creation.
CaptureDebugHandler::CaptureDebugHandler(uint64_t log_mask)
    : previous_(display::DebugHandler::debug_handler_),
      previous_mask_(display::DebugHandler::log_mask_) {
  display::DebugHandler::debug_handler_ = this;
  display::DebugHandler::log_mask_ = log_mask;
}

CaptureDebugHandler::~CaptureDebugHandler() {
  display::DebugHandler::debug_handler_ = previous_;
  display::DebugHandler::log_mask_ = previous_mask_;
}

void CaptureDebugHandler::Add(char level, const char* format, va_list args) {
  char buf[4096];
  // Rendered before the lock is taken, to keep the locked part short. A message longer than 4095
  // characters is cut there, with the terminator in the last byte.
  std::vsnprintf(buf, sizeof(buf), format, args);
  std::lock_guard<std::mutex> guard(mutex_);
  lines_.push_back({level, buf});
}

void CaptureDebugHandler::ErrorV(const char* format, va_list args) {
  Add('E', format, args);
}
void CaptureDebugHandler::WarningV(const char* format, va_list args) {
  Add('W', format, args);
}
void CaptureDebugHandler::InfoV(const char* format, va_list args) {
  Add('I', format, args);
}
void CaptureDebugHandler::DebugV(const char* format, va_list args) {
  Add('D', format, args);
}

std::vector<CaptureDebugHandler::Line> CaptureDebugHandler::lines() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return lines_;
}

std::vector<std::string> CaptureDebugHandler::Texts(char level) const {
  std::vector<std::string> out;
  for (const Line& l : lines()) {
    if (l.level == level) out.push_back(l.text);
  }
  return out;
}

bool CaptureDebugHandler::Has(char level, const std::string& needle) const {
  for (const Line& l : lines()) {
    if (l.level == level && l.text.find(needle) != std::string::npos) {
      return true;
    }
  }
  return false;
}

void CaptureDebugHandler::Clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  lines_.clear();
}

CaptureAndroidLog::CaptureAndroidLog() {
  // The sink holds a pointer to this object, which must therefore stay alive until the destructor
  // replaces the sink.
  velk::platform::SetLogSink([this](int prio, const char* tag, const char* msg) {
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.push_back({prio, tag, msg});
  });
}

// No earlier sink is put back, so captures of this kind must not be nested: the end of an inner
// one also ends the outer one's recording.
CaptureAndroidLog::~CaptureAndroidLog() { velk::platform::SetLogSink({}); }

std::vector<CaptureAndroidLog::Line> CaptureAndroidLog::lines() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return lines_;
}

bool CaptureAndroidLog::Has(int prio, const std::string& needle) const {
  for (const Line& l : lines()) {
    if (l.prio == prio && l.text.find(needle) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> CaptureAndroidLog::Texts(int prio) const {
  std::vector<std::string> out;
  for (const Line& l : lines()) {
    if (l.prio == prio) out.push_back(l.text);
  }
  return out;
}

void CaptureAndroidLog::Clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  lines_.clear();
}

}  // namespace velk::test
