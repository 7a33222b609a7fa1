// The channel of the combiner, the storages and the database to the display
// debug-log handler.
//
// Every message names its class and operation: the format begins with the
// class prefix and "%s: ", and the first argument is the logging function's
// name. The handler and its log mask are read afresh at every message.
//
//   DLOG_ERROR("XmlDatabase::", "No file is currently loaded.");
//   DLOG_INFO("XmlDatabase::", "File (%s) loaded.", path);
//
// Errors go to entry 0 of the handler and are always written; warnings
// (entry 2) likewise; information messages (entry 4) only while bit 7 of
// the log mask is set.
#ifndef VELK_DEBUGLOG_DEBUG_LOG_H_
#define VELK_DEBUGLOG_DEBUG_LOG_H_

#include <cstdint>

#include "platform/debug_handler.h"

namespace orv::debuglog {

// Bit of display::DebugHandler::log_mask_ that enables information messages.
constexpr uint64_t kInfoMaskBit = uint64_t{1} << 7;

inline display::DebugHandler* Handler() {
  return display::DebugHandler::debug_handler_;
}

inline bool InfoEnabled() {
  return (display::DebugHandler::log_mask_ & kInfoMaskBit) != 0;
}

}  // namespace orv::debuglog

// The name given is that of the enclosing function; use the _AS forms where
// the logging code runs inside a helper on behalf of a named operation.
#define DLOG_ERROR_AS(name, prefix, fmt, ...)                            \
  do {                                                                   \
    if (display::DebugHandler* h_ = ::orv::debuglog::Handler())          \
      h_->Error(prefix "%s: " fmt, name, ##__VA_ARGS__);                 \
  } while (0)

#define DLOG_WARNING_AS(name, prefix, fmt, ...)                          \
  do {                                                                   \
    if (display::DebugHandler* h_ = ::orv::debuglog::Handler())          \
      h_->Warning(prefix "%s: " fmt, name, ##__VA_ARGS__);               \
  } while (0)

#define DLOG_INFO_AS(name, prefix, fmt, ...)                             \
  do {                                                                   \
    if (::orv::debuglog::InfoEnabled()) {                                \
      if (display::DebugHandler* h_ = ::orv::debuglog::Handler())        \
        h_->Info(prefix "%s: " fmt, name, ##__VA_ARGS__);                \
    }                                                                    \
  } while (0)

#define DLOG_ERROR(prefix, fmt, ...) \
  DLOG_ERROR_AS(__func__, prefix, fmt, ##__VA_ARGS__)
#define DLOG_WARNING(prefix, fmt, ...) \
  DLOG_WARNING_AS(__func__, prefix, fmt, ##__VA_ARGS__)
#define DLOG_INFO(prefix, fmt, ...) \
  DLOG_INFO_AS(__func__, prefix, fmt, ##__VA_ARGS__)

#endif  // VELK_DEBUGLOG_DEBUG_LOG_H_
