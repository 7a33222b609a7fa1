// The service log level and its reading when the library is loaded.
#include "service/service_log.h"

#include <cerrno>
#include <cstdlib>

#include "platform/properties.h"

namespace velk {

namespace {

constexpr uint32_t kDefaultLogLevel = 1;
constexpr long kMaxLogLevel = 2;

// The level named by "vendor.display.kezloglevel": a decimal 0, 1 or 2.
// A missing, empty or non-numeric value, or any other number, gives the
// default.
uint32_t ReadLogLevel() {
  char value[PROPERTY_VALUE_MAX] = {};
  if (property_get("vendor.display.kezloglevel", value, nullptr) <= 0) {
    return kDefaultLogLevel;
  }
  char* end = nullptr;
  errno = 0;
  long level = std::strtol(value, &end, 10);
  if (end == value || *end != '\0' || errno != 0) return kDefaultLogLevel;
  if (level < 0 || level > kMaxLogLevel) return kDefaultLogLevel;
  return static_cast<uint32_t>(level);
}

}  // namespace

uint32_t log_level = ReadLogLevel();

}  // namespace velk
