// The device's logging call: on a device build (VELK_DEVICE_BUILD) the
// platform's own <android/log.h>, otherwise this host stand-in.
//
// The stand-in's __android_log_print writes one line per message to standard
// error: the priority letter (V D I W E F for priorities 2 to 7), '/', the tag,
// ": " and the message. Tests may divert the lines into a sink instead.
#ifndef VELK_PLATFORM_ANDROID_LOG_H_
#define VELK_PLATFORM_ANDROID_LOG_H_

#ifdef VELK_DEVICE_BUILD
#include <android/log.h>
#else

#include "platform/export.h"

#ifdef __cplusplus
extern "C" {
#endif

enum android_LogPriority {
  ANDROID_LOG_UNKNOWN = 0,
  ANDROID_LOG_DEFAULT,
  ANDROID_LOG_VERBOSE,
  ANDROID_LOG_DEBUG,
  ANDROID_LOG_INFO,
  ANDROID_LOG_WARN,
  ANDROID_LOG_ERROR,
  ANDROID_LOG_FATAL,
  ANDROID_LOG_SILENT,
};

// Formats and writes one message; returns the number of bytes of the message.
VELK_PLATFORM_API int __android_log_print(int prio, const char* tag,
                                          const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}  // extern "C"

#include <functional>

namespace velk::platform {

// Receives every formatted message instead of standard error (host only).
// An empty function restores the standard-error output.
using LogSink = std::function<void(int prio, const char* tag, const char* msg)>;
VELK_PLATFORM_API void SetLogSink(LogSink sink);

// The priority letter of a log line: 'V' to 'F' for 2 to 7, '?' otherwise.
VELK_PLATFORM_API char LogPriorityLetter(int prio);

}  // namespace velk::platform
#endif

#endif  // VELK_DEVICE_BUILD

#endif  // VELK_PLATFORM_ANDROID_LOG_H_
