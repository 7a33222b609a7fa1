// Conversion of a display mode into a colour mode with its hardware assets.
#include <cstring>
#include <string>

#include "service/converter_checks.h"
#include "service/mode_key.h"
#include "service/service_log.h"
#include "service/velk_mode_parser.h"
#include "xmldb/load_bounds.h"

namespace velk {

namespace {

// Render intents up to this value are shifted by one, so that the unset
// intent -1 becomes 0; larger ones are taken as they are.
constexpr int32_t kMaxShiftedIntent = 255;

// The text of a zero-terminated field of a mode summary, or `fallback` when
// it is empty. The field is never read past its end, terminated or not.
std::string WordOr(const char (&field)[orv::kModeStringLength],
                   const std::string& fallback) {
  size_t len = strnlen(field, sizeof(field));
  if (len == 0) return fallback;
  return std::string(field, len);
}

// gamut and gamma of a colour-gamut word: the native panel gamut and sRGB
// share one code, DCI-P3 has its own, every other word is unknown (0, 0).
void SetGamutAndGamma(const std::string& gamut_word, ColorMode* mode) {
  if (gamut_word == kNative || gamut_word == kSrgb) {
    mode->gamut = 1;
    mode->gamma = 1;
  } else if (gamut_word == kDcip3) {
    mode->gamut = 12;
    mode->gamma = 1;
  } else {
    mode->gamut = 0;
    mode->gamma = 0;
  }
}

static_assert(kMaxInitAssetRecordBytes >= 2 * orv::kMaxReadPayloadBytes,
              "the records of two reads' payloads must fit one Init");

}  // namespace

int VelkModeParser::CreateColorModeFromVelkMode(orv::DispMode& mode) {
  AssetRecordBudget budget;
  return CreateColorModeFromVelkMode(mode, &budget);
}

int VelkModeParser::CreateColorModeFromVelkMode(orv::DispMode& mode,
                                                AssetRecordBudget* budget) {
  const orv::ModeInfo& info = mode.mode_info;
  const std::string gamut_word = WordOr(info.color_gamut, kNative);
  const std::string range_word = WordOr(info.dynamic_range, kSdr);
  const std::string quality_word = WordOr(info.picture_quality, kStandard);

  ColorMode color_mode;
  color_mode.intent = info.render_intent <= kMaxShiftedIntent
                          ? info.render_intent + 1
                          : info.render_intent;
  color_mode.intent_name = quality_word;
  SetGamutAndGamma(gamut_word, &color_mode);
  if (gamut_word == kNative && color_mode.intent_name == kStandard) {
    color_mode.intent = 0;
  }
  if (range_word == kHdr) color_mode.asset_names.push_back(kPostBlendHdrBlob);

  bool blocked = false;
  for (const ColorModeEntry& entry : color_modes_) {
    const ColorMode& listed = entry.first;
    if (SameModeKey(listed, color_mode) ||
        (color_mode.intent == 0 && listed.intent == 0)) {
      blocked = true;
      break;
    }
  }

  // The records are counted before any is made, so that a file cannot
  // make the service keep more than the bound whatever its modes say; a
  // blocked mode keeps nothing.
  size_t record_bytes = sizeof(ColorModeEntry);
  for (uint32_t t = 1; t < orv::kNumFeatureSlots; ++t) {
    if (mode.features[t] != nullptr) {
      record_bytes += AssetRecordBytes(t, *mode.features[t]);
    }
  }
  if (!blocked && record_bytes > kMaxInitAssetRecordBytes - budget->kept) {
    if (!budget->exceeded) {
      SVC_LOGE(
          "Refused mode id %d and the later modes that do not fit: their "
          "asset records would pass the %zu bytes one Init keeps",
          info.mode_id, kMaxInitAssetRecordBytes);
    }
    budget->exceeded = true;
    return -22;
  }

  std::vector<HwConfigPayload> hw_assets;
  for (uint32_t t = 1; t < orv::kNumFeatureSlots; ++t) {
    auto it =
        feature_converters_.find(static_cast<feature_function_mapping>(t));
    if (it == feature_converters_.end() || mode.features[t] == nullptr) {
      continue;
    }
    // A blocked mode's assets would be dropped unread: only what its
    // converters say and return is seen, so their checks run without the
    // records.
    HwConfigPayload hw_asset;
    int ret = 0;
    if (!blocked || !CheckWithoutRecord(it->second, mode.features[t], &hw_asset,
                                        pb_inv_gamma_caps_.num_of_entries,
                                        pb_gamma_caps_.num_of_entries, &ret)) {
      ret = (this->*(it->second))(mode.features[t], &hw_asset);
    }
    if (ret != 0) {
      SVC_LOGE("Failed to convert hw asset: %d, ret = %d", static_cast<int>(t),
               ret);
      return ret;
    }
    if (!blocked) hw_assets.push_back(std::move(hw_asset));
  }

  if (blocked) return 0;

  SVC_LOGI(2,
           "Mode : gamut = %d, gamma = %d, intent = %d, intent_name = %s, "
           "hw_assets size = %d",
           color_mode.gamut, color_mode.gamma, color_mode.intent,
           color_mode.intent_name.c_str(), static_cast<int>(hw_assets.size()));
  color_modes_.emplace_back(std::move(color_mode), std::move(hw_assets));
  budget->kept += record_bytes;
  return 0;
}

}  // namespace velk
