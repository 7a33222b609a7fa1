// The double's property store: the fixed configuration of the device it
// stands for, with mode combining on and the service's most verbose log
// level, so that a run of the device build takes both property paths.
#include <cutils/properties.h>

#include <cstring>

namespace {

struct Property {
  const char* key;
  const char* value;
};

constexpr Property kDeviceProperties[] = {
    {"vendor.display.kezloglevel", "2"},
    {"vendor.display.velk.mode_combine", "1"},
};

int CopyValue(const char* from, char* value) {
  size_t len = std::strlen(from);
  if (len > PROPERTY_VALUE_MAX - 1) len = PROPERTY_VALUE_MAX - 1;
  std::memcpy(value, from, len);
  value[len] = '\0';
  return static_cast<int>(len);
}

}  // namespace

extern "C" int property_get(const char* key, char* value,
                            const char* default_value) {
  for (const Property& p : kDeviceProperties) {
    if (key != nullptr && std::strcmp(p.key, key) == 0) {
      return CopyValue(p.value, value);
    }
  }
  return CopyValue(default_value != nullptr ? default_value : "", value);
}
