// The display stack's debug-log handler, as the device provides it (a double
// for tests of the device build).
//
// Users read the two globals and call the handler's virtual entries; the
// display stack sets them. The printf-style entries are 0 (Error),
// 2 (Warning), 4 (Info) and 6 (Debug), each followed by its va_list form.
#ifndef VELK_DEVICE_DOUBLE_DISPLAY_DEBUG_HANDLER_H_
#define VELK_DEVICE_DOUBLE_DISPLAY_DEBUG_HANDLER_H_

#include <cstdarg>
#include <cstdint>

namespace display {

class DebugHandler {
 public:
  virtual void Error(const char* format, ...)
      __attribute__((format(printf, 2, 3))) = 0;
  virtual void ErrorV(const char* format, va_list args)
      __attribute__((format(printf, 2, 0))) = 0;
  virtual void Warning(const char* format, ...)
      __attribute__((format(printf, 2, 3))) = 0;
  virtual void WarningV(const char* format, va_list args)
      __attribute__((format(printf, 2, 0))) = 0;
  virtual void Info(const char* format, ...)
      __attribute__((format(printf, 2, 3))) = 0;
  virtual void InfoV(const char* format, va_list args)
      __attribute__((format(printf, 2, 0))) = 0;
  virtual void Debug(const char* format, ...)
      __attribute__((format(printf, 2, 3))) = 0;
  virtual void DebugV(const char* format, va_list args)
      __attribute__((format(printf, 2, 0))) = 0;
  virtual ~DebugHandler() = default;

  // The process's handler: never null. Owned by the display stack.
  static DebugHandler* debug_handler_;
  // Bits enabling message classes; bit 7 the information messages of the
  // calibration storages and database.
  static uint64_t log_mask_;
};

}  // namespace display

#endif  // VELK_DEVICE_DOUBLE_DISPLAY_DEBUG_HANDLER_H_
