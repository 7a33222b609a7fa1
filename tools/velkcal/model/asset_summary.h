// Short summaries of colour modes and of the hardware assets the service hands
// out: the contents of each configuration record in a line (table lengths and
// their first and last entries, the dither switch and strength, payload lengths
// and checksums).
#ifndef VELK_TOOLS_VELKCAL_MODEL_ASSET_SUMMARY_H_
#define VELK_TOOLS_VELKCAL_MODEL_ASSET_SUMMARY_H_

#include <string>

#include "service/velk_kez_interface.h"
#include "tools/velkcal/support/json_out.h"

namespace velkcal {

// "gamut 1, gamma 1, intent 0 "standard", SDR": a colour mode's key, its
// intent name and whether it is a high-dynamic-range mode (an asset name
// "PostBlendHdrBlob"); further asset names follow in brackets.
std::string ColorModeText(const velk::ColorMode& mode);
// The fields of a colour mode as a JSON object.
Json ColorModeJson(const velk::ColorMode& mode);

// "PostBlendIGC  144 bytes  enabled  257/257/257 entries, ..."
std::string AssetText(const velk::HwConfigPayload& asset);

// The same as a JSON object: "name", "size", "enabled" (null for a record
// without the field), and by the record's kind "data_size" and "crc32", or
// "table".
Json AssetJson(const velk::HwConfigPayload& asset);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_MODEL_ASSET_SUMMARY_H_
