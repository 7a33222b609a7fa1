// The service's log channel: __android_log_print with the tag "ORV".
//
// Every message begins with "VelkModeParser::<operation>():<line> ". Errors
// (refusals and failures) are written at priority 6 whatever the level;
// information messages at priority 4 only while the process-wide log level
// reaches their threshold (1 or 2).
//
//   SVC_LOGE("Invalid ops %d", op);
//   SVC_LOGI(2, "Totally %zu hw assets in output", n);
#ifndef VELK_SERVICE_SERVICE_LOG_H_
#define VELK_SERVICE_SERVICE_LOG_H_

#include <cstdint>

#include "platform/android_log.h"

namespace velk {

// The service log level, 0 to 2 (default 1), shared by all service objects.
// Set from "vendor.display.kezloglevel" while the library is loaded and only
// read afterwards.
extern uint32_t log_level;

constexpr const char kLogTag[] = "ORV";

}  // namespace velk

// The _AS forms take the operation's name explicitly, for helpers that log
// on behalf of the operation that called them.
#define SVC_LOGE_AS(name, fmt, ...)                                           \
  __android_log_print(ANDROID_LOG_ERROR, ::velk::kLogTag, "%s::%s():%d " fmt, \
                      "VelkModeParser", name, __LINE__, ##__VA_ARGS__)

#define SVC_LOGI_AS(threshold, name, fmt, ...)                        \
  do {                                                                \
    if (::velk::log_level >= (threshold))                             \
      __android_log_print(ANDROID_LOG_INFO, ::velk::kLogTag,          \
                          "%s::%s():%d " fmt, "VelkModeParser", name, \
                          __LINE__, ##__VA_ARGS__);                   \
  } while (0)

#define SVC_LOGE(fmt, ...) SVC_LOGE_AS(__func__, fmt, ##__VA_ARGS__)
#define SVC_LOGI(threshold, fmt, ...) \
  SVC_LOGI_AS(threshold, __func__, fmt, ##__VA_ARGS__)

#endif  // VELK_SERVICE_SERVICE_LOG_H_
