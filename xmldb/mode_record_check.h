// Whether a mode record, once written, would be read back: the writers emit
// what a record holds without a range test, and the readers then refuse
// the mode, and with it the whole file.
#ifndef VELK_XMLDB_MODE_RECORD_CHECK_H_
#define VELK_XMLDB_MODE_RECORD_CHECK_H_

#include <cstdint>

#include "records/disp_mode.h"

namespace orv {

// A field of a mode record the readers would refuse: its name as a message
// shows it, its value and the largest value they accept.
struct ModeRecordFault {
  const char* field;
  uint32_t value;
  uint32_t limit;
};

// True when the readers take `mode` back as written; otherwise false with
// the first field they would refuse ("num_features" above 29, as the
// record's default of 30 is, or a feature's "feature_type" above 29).
bool ModeRecordReadable(const DispMode& mode, ModeRecordFault* fault);

}  // namespace orv

#endif  // VELK_XMLDB_MODE_RECORD_CHECK_H_
