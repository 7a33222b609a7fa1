// Display modes as the database reads them, printed as text or JSON, and
// read back from that JSON (the mode descriptions that `user save` takes).
#ifndef VELK_TOOLS_VELKCAL_MODE_REPORT_H_
#define VELK_TOOLS_VELKCAL_MODE_REPORT_H_

#include <memory>
#include <string>

#include "records/disp_luts.h"
#include "records/disp_mode.h"
#include "tools/velkcal/json.h"

namespace velkcal {

// The text form: a heading line, the attributes, then one line per feature
// and per LUT, each indented by `indent` spaces.
std::string ModeText(const orv::DispMode& mode, int indent);
// One line per LUT of a set ("PCC LUT: 4 packets, crc32 ..."); "none".
std::string LutSetText(const orv::DispLuts* luts);

// The JSON form. With `payloads`, features and LUTs carry their bytes as
// hex ("data"), which makes the object a complete mode description.
void WriteModeJson(const orv::DispMode& mode, bool payloads, JsonWriter* w);
void WriteLutSetJson(const orv::DispLuts* luts, bool payloads, JsonWriter* w);

// A mode from its JSON description: a mode object as WriteModeJson writes
// it with payloads, or a document whose "modes" array holds exactly one.
// Every member is optional except the payload of a feature or LUT that has
// bytes. Null with `error` ("line N: reason") when the description is not
// one the file format can hold.
std::unique_ptr<orv::DispMode> ModeFromJson(const JsonValue& doc,
                                            std::string* error);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_MODE_REPORT_H_
