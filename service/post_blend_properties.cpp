// The post-blend properties: the three table descriptions that the caller
// sets, and the dither asset of the current mode.
#include <sys/types.h>

#include "service/mode_key.h"
#include "service/service_log.h"
#include "service/velk_mode_parser.h"

namespace velk {

namespace {

// Stores the caller's descriptions of the gamut, gamma and inverse-gamma blocks, and looks up the
// dither asset of the current mode. The two gamma setters share one routine that also limits the
// table length. The dither query depends on curr_mode_, which a successful render-intent request
// sets, and searches that mode's entry in the stored list.
constexpr uint32_t kCapsLen = sizeof(PostBlendHwCaps);
constexpr uint32_t kOutputLen = sizeof(HwConfigOutputParams);
// The largest table length of a gamma block.
constexpr uint32_t kMaxTableEntries = 1024;

// The stored record keeps its own size: it names the configuration record
// of the block, not anything the caller chooses.
void CopyCaps(const PostBlendHwCaps& from, PostBlendHwCaps* to) {
  to->num_of_entries = from.num_of_entries;
  to->bit_depth = from.bit_depth;
  to->caps = from.caps;
}

}  // namespace

// Unlike the two gamma setters, this one accepts any num_of_entries, zero included.
int VelkModeParser::SetPostBlendGamutConfig(const VelkKezPayload& payload) {
  if (payload.len != kCapsLen || payload.payload == nullptr) {
    SVC_LOGE("len of Input params act %zd exp %d",
             static_cast<ssize_t>(payload.len), static_cast<int>(kCapsLen));
    return -22;
  }
  CopyCaps(*static_cast<const PostBlendHwCaps*>(payload.payload),
           &pb_gamut_caps_);
  return 0;
}

int VelkModeParser::SetPostBlendGammaConfig(const VelkKezPayload& payload) {
  return SetPostBlendTableConfig(__func__, payload, &pb_gamma_caps_);
}

int VelkModeParser::SetPostBlendInvGammaConfig(const VelkKezPayload& payload) {
  return SetPostBlendTableConfig(__func__, payload, &pb_inv_gamma_caps_);
}

int VelkModeParser::SetPostBlendTableConfig(const char* op,
                                            const VelkKezPayload& payload,
                                            PostBlendHwCaps* caps) {
  if (payload.len != kCapsLen || payload.payload == nullptr) {
    SVC_LOGE_AS(op, "len of Input params act %zd exp %d",
                static_cast<ssize_t>(payload.len), static_cast<int>(kCapsLen));
    return -22;
  }
  const auto& record = *static_cast<const PostBlendHwCaps*>(payload.payload);
  // Lengths 1 to 1024 pass; 0 and 1025 are refused. The test precedes the copy, so a refused
  // record leaves the stored description unchanged.
  if (record.num_of_entries == 0 || record.num_of_entries > kMaxTableEntries) {
    SVC_LOGE_AS(op, "Invalid of num_of_entries %d",
                static_cast<int>(record.num_of_entries));
    return -22;
  }
  CopyCaps(record, caps);
  return 0;
}

int VelkModeParser::GetPbDitheHwConfig(VelkKezPayload* payload) {
  if (payload == nullptr) {
    SVC_LOGE("Invalid params : payload %pK", static_cast<void*>(payload));
    return -22;
  }
  if (payload->len != kOutputLen || payload->payload == nullptr) {
    SVC_LOGE("len of Input params act %zd exp %d",
             static_cast<ssize_t>(payload->len), static_cast<int>(kOutputLen));
    return -22;
  }
  auto* out = static_cast<HwConfigOutputParams*>(payload->payload);
  int ret = VersionCheck(out);
  if (ret != 0) return ret;
  // Having no mode yet is a success with the output untouched. Testing it before the lookup keeps
  // it apart from a mode that is set but not listed, which gives -22.
  if (IsUnsetMode(curr_mode_)) {
    SVC_LOGI(1, "curr_mode_ is not set, no color mode is applied");
    return 0;
  }
  const ColorModeEntry* entry = FindColorMode(curr_mode_);
  if (entry == nullptr) {
    SVC_LOGI(2, "Cannot find mode (gamut %d, gamma %d, intent %d)",
             curr_mode_.gamut, curr_mode_.gamma, curr_mode_.intent);
    return -22;
  }
  for (const HwConfigPayload& asset : entry->second) {
    // This is a substring match, yet "PostBlendPaDither" and "PostBlendCWBDither" do not match,
    // because neither contains "PostBlendDither" unbroken.
    if (asset.name.find(kPostBlendDither) == std::string::npos) continue;
    SVC_LOGI(2, "Global dither hw asset found");
    // The caller's list is emptied only once an asset is found, so a hit returns exactly one
    // asset, while a mode without dither returns 0 and leaves the list as it came.
    out->hw_assets.clear();
    out->hw_assets.push_back(asset);
    return 0;
  }
  return 0;
}

}  // namespace velk
