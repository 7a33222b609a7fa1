// The device's system-property call, as the device's libcutils provides it
// (a double for tests of the device build).
#ifndef VELK_DEVICE_DOUBLE_CUTILS_PROPERTIES_H_
#define VELK_DEVICE_DOUBLE_CUTILS_PROPERTIES_H_

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

// Copies the value of `key` into `value` (room for PROPERTY_VALUE_MAX bytes,
// terminator included) and returns its length. A missing key yields
// `default_value` (or "" when that is null) and its length.
int property_get(const char* key, char* value, const char* default_value);

#ifdef __cplusplus
}
#endif

#endif  // VELK_DEVICE_DOUBLE_CUTILS_PROPERTIES_H_
