// The double's debug-log handler: one line per message on standard error,
// "<letter>/display: <message>". The log mask enables the information
// messages, as a device configured for debugging does.
#include <display/debug_handler.h>

#include <cstdio>
#include <mutex>

namespace display {

namespace {

// The printf-style entries hand their arguments to the va_list entries.
#define VELK_FORWARD_VARARGS(target) \
  va_list args;                      \
  va_start(args, format);            \
  target(format, args);              \
  va_end(args)

class StderrHandler : public DebugHandler {
 public:
  void Error(const char* format, ...) override { VELK_FORWARD_VARARGS(ErrorV); }
  void ErrorV(const char* format, va_list args) override {
    Write('E', format, args);
  }
  void Warning(const char* format, ...) override {
    VELK_FORWARD_VARARGS(WarningV);
  }
  void WarningV(const char* format, va_list args) override {
    Write('W', format, args);
  }
  void Info(const char* format, ...) override { VELK_FORWARD_VARARGS(InfoV); }
  void InfoV(const char* format, va_list args) override {
    Write('I', format, args);
  }
  void Debug(const char* format, ...) override { VELK_FORWARD_VARARGS(DebugV); }
  void DebugV(const char* format, va_list args) override {
    Write('D', format, args);
  }

 private:
  static void Write(char letter, const char* format, va_list args) {
    static std::mutex mutex;
    char line[1024];
    std::vsnprintf(line, sizeof(line), format, args);
    std::lock_guard<std::mutex> guard(mutex);
    std::fprintf(stderr, "%c/display: %s\n", letter, line);
  }
};

#undef VELK_FORWARD_VARARGS

StderrHandler default_handler;

}  // namespace

DebugHandler* DebugHandler::debug_handler_ = &default_handler;
uint64_t DebugHandler::log_mask_ = uint64_t{1} << 7;

}  // namespace display
