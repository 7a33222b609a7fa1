// Visibility of the library's external interfaces.
//
// The library is built with hidden symbols; VELK_EXPORT marks the exported
// functions and classes that callers link against or load by name.
#ifndef VELK_RECORDS_EXPORT_H_
#define VELK_RECORDS_EXPORT_H_

#define VELK_EXPORT __attribute__((visibility("default")))

#endif  // VELK_RECORDS_EXPORT_H_
