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

// The text form: a heading line, the attributes, one line per feature (a
// second for a gamma table's entries) and one of the LUT set, each line
// after the heading indented by `indent` spaces.
std::string ModeText(const orv::DispMode& mode, int indent);
// A LUT set in one line: "PCC LUT of 4 packets, crc32 ... (3 slots)", "no
// PCC LUT (3 slots)" or "none".
std::string LutSetText(const orv::DispLuts* luts);

// The JSON form of a mode's summary, the same in a mode list and in a mode.
Json ModeInfoJson(const orv::ModeInfo& info);
// The JSON form, with what the service makes of the mode's words beside
// them ("color_mode", "intent_rule"). With `payloads`, features and LUTs
// carry their bytes as hex ("data"), which makes the object a complete
// mode description.
Json ModeJson(const orv::DispMode& mode, bool payloads);
Json LutSetJson(const orv::DispLuts* luts, bool payloads);

// A mode from its JSON description: a mode object as ModeJson writes it
// with payloads, or a document whose "modes" array holds exactly one. Every
// member is optional except the payload of a feature or LUT that has bytes;
// the derived "color_mode" and "intent_rule" are not read.
// Refused, with `error` ("/features/0/crc32: reason", the JSON pointer of
// the value at fault), is a description that would not read back as it
// says: an unknown member, a colour word or render intent the writer
// drops, a "crc32" that is not the checksum of its "data", or a value the
// file format cannot hold.
std::unique_ptr<orv::DispMode> ModeFromJson(const Json& doc,
                                            std::string* error);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_RENDER_MODE_REPORT_H_
