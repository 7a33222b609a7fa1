// Host stand-in for the display debug-log handler: lines on standard error.
#include "platform/debug_handler.h"

#include <cstdio>
#include <mutex>

namespace display {

namespace {

// Writes each message to standard error as one line marked with the letter of its level. The
// variadic methods only pack their arguments and call the virtual va_list method of the same
// level, so overriding that one catches both forms.
void WriteLine(char letter, const char* format, va_list args) {
  static std::mutex mutex;
  char buf[1024];
  // A message longer than 1023 bytes is cut to fit. Formatting needs no lock because buf belongs
  // to this call.
  std::vsnprintf(buf, sizeof(buf), format, args);
  std::lock_guard<std::mutex> guard(mutex);
  std::fprintf(stderr, "%c/display: %s\n", letter, buf);
}

}  // namespace

// Uses the name `format` from the enclosing method, which must be its last parameter before the
// dots.
#define VELK_FORWARD_VARARGS(target)   \
  do {                                 \
    va_list args;                      \
    va_start(args, format);            \
    target(format, args);              \
    va_end(args);                      \
  } while (0)

void DebugHandler::Error(const char* format, ...) {
  VELK_FORWARD_VARARGS(ErrorV);
}
void DebugHandler::ErrorV(const char* format, va_list args) {
  WriteLine('E', format, args);
}
void DebugHandler::Warning(const char* format, ...) {
  VELK_FORWARD_VARARGS(WarningV);
}
void DebugHandler::WarningV(const char* format, va_list args) {
  WriteLine('W', format, args);
}
void DebugHandler::Info(const char* format, ...) {
  VELK_FORWARD_VARARGS(InfoV);
}
void DebugHandler::InfoV(const char* format, va_list args) {
  WriteLine('I', format, args);
}
void DebugHandler::Debug(const char* format, ...) {
  VELK_FORWARD_VARARGS(DebugV);
}
void DebugHandler::DebugV(const char* format, va_list args) {
  WriteLine('D', format, args);
}

#undef VELK_FORWARD_VARARGS

DebugHandler::~DebugHandler() = default;

// The handler is built at the first call, so the initialiser of debug_handler_ below gets a
// finished object.
DebugHandler* DebugHandler::DefaultHandler() {
  static DebugHandler handler;
  return &handler;
}

DebugHandler* DebugHandler::debug_handler_ = DebugHandler::DefaultHandler();
uint64_t DebugHandler::log_mask_ = 0;

}  // namespace display
