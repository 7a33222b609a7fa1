// The display stack's debug-log handler: on a device build
// (VELK_DEVICE_BUILD) the stack's own <display/debug_handler.h>, otherwise
// this host stand-in.
//
// The library reads the two globals afresh at every message and calls three
// entries of the handler's virtual table: 0 (Error), 2 (Warning) and 4 (Info).
// The printf-style entries forward to the va_list entries, so a handler that
// captures or redirects messages overrides ErrorV, WarningV, InfoV and DebugV.
#ifndef VELK_PLATFORM_DEBUG_HANDLER_H_
#define VELK_PLATFORM_DEBUG_HANDLER_H_

#ifdef VELK_DEVICE_BUILD
#include <display/debug_handler.h>
#else

#include <cstdarg>
#include <cstdint>

#include "platform/export.h"

namespace display {

class VELK_PLATFORM_API DebugHandler {
 public:
  // Virtual table entries 0 to 7, in this order.
  virtual void Error(const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  virtual void ErrorV(const char* format, va_list args)
      __attribute__((format(printf, 2, 0)));
  virtual void Warning(const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  virtual void WarningV(const char* format, va_list args)
      __attribute__((format(printf, 2, 0)));
  virtual void Info(const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  virtual void InfoV(const char* format, va_list args)
      __attribute__((format(printf, 2, 0)));
  virtual void Debug(const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  virtual void DebugV(const char* format, va_list args)
      __attribute__((format(printf, 2, 0)));
  virtual ~DebugHandler();

  // The handler every message goes to. Never null: it starts as a handler
  // that writes "E/display: ...", "W/display: ...", "I/display: ..." and
  // "D/display: ..." lines to standard error. The pointed-to handler stays
  // owned by whoever installed it.
  static DebugHandler* debug_handler_;

  // Bit 7 (value 128) enables the information messages of the storages and
  // the database. Zero at start.
  static uint64_t log_mask_;

  // The standard-error handler that debug_handler_ starts with.
  static DebugHandler* DefaultHandler();
};

}  // namespace display

#endif  // VELK_DEVICE_BUILD

#endif  // VELK_PLATFORM_DEBUG_HANDLER_H_
