// Display modes as the database reads them, printed as text or JSON, and
// read back from that JSON (the mode descriptions that `user save` takes).
#ifndef VELK_TOOLS_VELKCAL_RENDER_MODE_REPORT_H_
#define VELK_TOOLS_VELKCAL_RENDER_MODE_REPORT_H_

#include <memory>
#include <string>

#include "records/disp_luts.h"
#include "records/disp_mode.h"
#include "tools/velkcal/support/json_out.h"

namespace velkcal {

// The text form: a heading line, the attributes, then one line per feature
// and per LUT, each indented by `indent` spaces.
std::string ModeText(const orv::DispMode& mode, int indent);
// One line per LUT of a set ("PCC LUT: 4 packets, crc32 ..."); "none".
std::string LutSetText(const orv::DispLuts* luts);

// The JSON form of a mode's summary, the same in a mode list and in a mode.
Json ModeInfoJson(const orv::ModeInfo& info);
// The JSON form. With `payloads`, features and LUTs carry their bytes as
// hex ("data"), which makes the object a complete mode description.
Json ModeJson(const orv::DispMode& mode, bool payloads);
Json LutSetJson(const orv::DispLuts* luts, bool payloads);

// A mode from its JSON description: a mode object as ModeJson writes it
// with payloads, or a document whose "modes" array holds exactly one. Every
// member is optional except the payload of a feature or LUT that has bytes.
// Refused, with `error` ("/features/0/crc32: reason", the JSON pointer of
// the value at fault), is a description that would not read back as it
// says: an unknown member, a colour word or render intent the writer
// drops, a "crc32" that is not the checksum of its "data", or a value the
// file format cannot hold.
std::unique_ptr<orv::DispMode> ModeFromJson(const Json& doc,
                                            std::string* error);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_RENDER_MODE_REPORT_H_
