// Short summaries of colour modes and of the hardware assets the service hands
// out: the contents of each configuration record in a line (table lengths and
// their first and last entries, the dither switch and strength, payload lengths
// and checksums).
#ifndef VELK_TOOLS_VELKCAL_MODEL_ASSET_SUMMARY_H_
#define VELK_TOOLS_VELKCAL_MODEL_ASSET_SUMMARY_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "service/velk_kez_interface.h"
#include "tools/velkcal/support/json_out.h"

namespace velkcal {

// What an asset's record holds, read by the asset's name: the name says
// which configuration record `config` points to. The pointers point into
// the record, which the asset keeps alive.
struct AssetContents {
  enum class Kind {
    kUnknown,  // no record, or a name without a known record
    kBytes,    // a fixed payload area: PCC, gamut, PA, dither, PA dither
    kGamma,    // inverse gamma or gamma: three channel tables
    kDetail,   // detail enhancement: its switch and parameters
    kBlob      // HDR or game: the payload as a byte string
  } kind = Kind::kUnknown;
  bool has_enable = false;
  bool enable = false;
  const void* bytes = nullptr;  // kBytes, kDetail, kBlob
  size_t length = 0;
  const velk::GammaPostBlendConfig* gamma = nullptr;
  uint32_t de_enable = 0;
};
AssetContents ReadAssetContents(const velk::HwConfigPayload& asset);

// "gamut 1 (native or srgb), gamma 1 (native, srgb or dcip3), intent 0
// "standard", SDR": a colour mode's key with the gamut words that give its
// codes, its intent name and whether it is a high-dynamic-range mode (an
// asset name "PostBlendHdrBlob"); further asset names follow in brackets.
std::string ColorModeText(const velk::ColorMode& mode);
// The fields of a colour mode as a JSON object, with "gamut_words" and
// "gamma_words" beside the codes.
Json ColorModeJson(const velk::ColorMode& mode);

// "PostBlendIGC  144 bytes  enabled  257/257/257 entries, ..."
std::string AssetText(const velk::HwConfigPayload& asset);

// The same as a JSON object: "name", "size", "enabled" (null for a record
// without the field), and by the record's kind "data_size" and "crc32", or
// "table".
Json AssetJson(const velk::HwConfigPayload& asset);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_MODEL_ASSET_SUMMARY_H_
