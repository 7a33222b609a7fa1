// Replacing the content of a calibration file so that no reader, and no
// crash, ever sees it half written.
#ifndef VELK_XMLDB_ATOMIC_FILE_H_
#define VELK_XMLDB_ATOMIC_FILE_H_

#include <cstddef>

namespace orv {

// Replaces the file at the device path `device_path` by `size` bytes at
// `data`. The bytes go to a new temporary file beside it (same directory,
// name "<path>.<pid>-<n>.tmp"), which is synced, renamed over the path, and
// then the directory is synced. The permission bits of an existing regular
// file are kept; a new file is created 0644 less the process umask. All
// file access goes through the platform file layer.
//
// Returns 0, or the errno value of the step that failed. Up to the rename a
// failure removes the temporary file and leaves the old file untouched. A
// failure to sync the directory after the rename is reported as well: the
// new content is then in place, but not known to be durable.
int ReplaceFileAtomically(const char* device_path, const char* data,
                          size_t size);

}  // namespace orv

#endif  // VELK_XMLDB_ATOMIC_FILE_H_
