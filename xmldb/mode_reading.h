// What every reader of "Mode" and "Feature" elements shares, whether it
// walks a loaded document or the text of a file as it streams past: which
// attribute goes where, and the checks, records and messages of a feature.
#ifndef VELK_XMLDB_MODE_READING_H_
#define VELK_XMLDB_MODE_READING_H_

#include <cstdint>

#include "records/disp_feature.h"
#include "records/disp_mode.h"
#include "xmldb/xml_database.h"

namespace orv {

// The readers of "Mode" attributes: each takes its own subset of them.
enum Reader : unsigned {
  kEnumerate = 1u << 0,
  kReadAll = 1u << 1,
  kGetOne = 1u << 2,
};

// The destinations of one mode's attributes; `num_features` and
// `user_feature` are null for the summary reader.
struct ModeTarget {
  ModeInfo* info;
  uint32_t* num_features;
  UserFeature* user_feature;
};

// Whether `reader` takes the "Mode" attribute `name`.
bool TakesModeAttribute(const char* name, Reader reader);

// Stores the "Mode" attribute `name` of text `value` in `target` when
// `reader` takes it; does nothing otherwise.
void ReadModeAttribute(const char* name, const char* value, Reader reader,
                       const ModeTarget& target);

ModeType ModeTypeOf(FileType file_type);

// Writes the information message of operation `op` for the declared
// count and default of a mode list, and whether the count may be read: the
// list is sized by it, so it must not ask for more than the file can fill
// (modes beyond the `mode_elements` "Mode" elements are default ones, and a
// file never needs more than kMaxNumModes of those). If not, writes the
// error.
bool ModeCountValid(const char* op, int32_t num_modes, int32_t default_mode,
                    int mode_elements);

// A new list of `num_modes` default modes for a file of `file_type`, or
// null with the error of operation `op`.
DispModes* NewModeList(const char* op, FileType file_type, int32_t default_mode,
                       int32_t num_modes);

// The information message of operation `op` for the attributes of mode
// `index` of a list.
void LogModeRead(const char* op, int index, const DispMode& mode);

// Whether the declared number of features of `mode` may be read; if not,
// writes the error of operation `op`.
bool FeatureCountInBounds(const char* op, const DispMode& mode);

// A new feature of `size` payload bytes decoded from `text` (zero where the
// text does not reach them, all zero without a text), or null. With
// `decode` unset the payload is left uninitialised for the caller to fill.
DispFeature* NewFeature(uint32_t type, uint32_t size, bool disable,
                        const char* text, bool decode = true);

// Whether a feature of this type and size may be read; if not, writes the
// error of operation `op`.
bool FeatureInBounds(const char* op, uint32_t type, uint32_t size,
                     bool log = true);

// The error of operation `op` when a feature could not be allocated.
void LogFeatureNotAllocated(const char* op, uint32_t type, uint32_t size,
                            bool disable);

// The information message of operation `op` for a feature of `type` read
// into `mode`.
void LogFeatureRead(const char* op, const DispMode& mode, uint32_t type);

// Puts `feature` into its slot of `mode`, freeing the one there before (a
// second feature of one type replaces the first), with the information
// message of operation `op` when `log_each` is set.
void PlaceFeature(const char* op, DispMode* mode, DispFeature* feature,
                  bool log_each);

}  // namespace orv

#endif  // VELK_XMLDB_MODE_READING_H_
