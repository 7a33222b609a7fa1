// The device's system-property call: on a device build (VELK_DEVICE_BUILD)
// the device's own <cutils/properties.h>, otherwise this host stand-in.
//
// The stand-in's store is read once, at first use, from the file named by the
// environment variable VELK_PROPERTY_FILE: lines "key=value", with '#'
// comments and blank lines ignored. Without the variable or the file there
// are no properties. property_set changes the store of this process only.
#ifndef VELK_PLATFORM_PROPERTIES_H_
#define VELK_PLATFORM_PROPERTIES_H_

#ifdef VELK_DEVICE_BUILD
#include <cutils/properties.h>
#else

#include "platform/export.h"

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

// Copies the value of `key` into `value` (room for PROPERTY_VALUE_MAX bytes,
// terminator included) and returns its length. A missing key yields
// `default_value` (or "" when that is null) and its length.
VELK_PLATFORM_API int property_get(const char* key, char* value,
                                   const char* default_value);

// Host only: sets `key` to `value` (cut to PROPERTY_VALUE_MAX - 1 bytes); a
// null `value` removes the key. Returns 0, or -1 for a null or empty key.
VELK_PLATFORM_API int property_set(const char* key, const char* value);

#ifdef __cplusplus
}
#endif

#endif  // VELK_DEVICE_BUILD

#endif  // VELK_PLATFORM_PROPERTIES_H_
