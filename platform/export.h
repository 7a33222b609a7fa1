// Visibility macro of the platform stand-in library (libvelk-platform).
//
// The stand-ins replace the system libraries of the device on a host. They are
// a separate shared library so that the main library never re-exports them.
#ifndef VELK_PLATFORM_EXPORT_H_
#define VELK_PLATFORM_EXPORT_H_

#define VELK_PLATFORM_API __attribute__((visibility("default")))

#endif  // VELK_PLATFORM_EXPORT_H_
