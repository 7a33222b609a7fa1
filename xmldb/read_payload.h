// The payload bytes a read of a calibration file allocates, and their bound
// (kMaxReadPayloadBytes): counted from what the file declares, before
// anything is allocated, by every reader and by the save check alike. The
// mode records that ReadModes allocates for the declared number of modes
// count against the same bound.
#ifndef VELK_XMLDB_READ_PAYLOAD_H_
#define VELK_XMLDB_READ_PAYLOAD_H_

#include <cstdint>

#include "xmldb/load_bounds.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace orv {

// Whether a read that allocates `total` payload bytes in all stays within
// kMaxReadPayloadBytes. If not, writes the error for operation `op`, naming
// the bound, and returns false: the read allocates nothing and fails. A
// reader that cannot count ahead (one that streams) calls it with the total
// so far and the next payload before each allocation.
bool ReadPayloadFits(const char* op, unsigned long long total);

// The bytes ReadModes allocates for the mode list before it reads a mode:
// one DispMode record (1,384 bytes on x86-64) for each of the `num_modes`
// that "NumModes" declares (none when it is negative). A reader of the
// whole list adds them to its payloads before it checks the total.
unsigned long long ModeRecordBytes(int32_t num_modes);

// The payload bytes the readers allocate for one "Feature" of declared
// "DataSize" `size`, with or without a text: the size, or 0 for one above
// the largest payload, which the reader refuses.
unsigned long long FeatureSizePayload(uint32_t size);

// The payload bytes the readers allocate for the "Feature" children of the
// "Mode" element `mode`: FeatureSizePayload of each.
unsigned long long FeaturePayload(const tinyxml2::XMLElement* mode);

// The payload bytes the LUT reader allocates for the "Lut" children of the
// LUT set `luts`: 16 bytes for each declared packet of each PCC LUT (one
// above the largest count is refused by the reader and counts 0).
unsigned long long LutPayload(const tinyxml2::XMLElement* luts);

// The most any one read of `doc` allocates, or more: the mode records its
// "NumModes" declares, the features and LUT sets of every "Mode" element
// of the mode list, and the LUT set of the root, whether or not a reader
// would take them.
unsigned long long DocumentPayload(const tinyxml2::XMLDocument& doc);

}  // namespace orv

#endif  // VELK_XMLDB_READ_PAYLOAD_H_
