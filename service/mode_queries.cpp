// The mode queries: the list of colour modes and the assets of one mode.
#include <sys/types.h>

#include "service/mode_key.h"
#include "service/service_log.h"
#include "service/velk_mode_parser.h"

namespace velk {

namespace {

// Answers requests from the stored list of colour modes: one query copies out every mode, two hand
// out the assets of a single mode. Those two share ProcessModeAssets, which checks the records,
// finds the mode by its key and filters its assets by a software flag. Only the render-intent
// request then records the mode in curr_mode_, which the dither property looks up later.
constexpr uint32_t kModeListLen = sizeof(ColorModeList);
constexpr uint32_t kInputLen = sizeof(ModeRenderInputParams);
constexpr uint32_t kOutputLen = sizeof(HwConfigOutputParams);

}  // namespace

// Returns the first entry with an equal key, or null. The pointer leads into color_modes_, so use
// it before the list changes.
const VelkModeParser::ColorModeEntry* VelkModeParser::FindColorMode(
    const ColorMode& mode) const {
  for (const ColorModeEntry& entry : color_modes_) {
    if (SameModeKey(entry.first, mode)) return &entry;
  }
  return nullptr;
}

int VelkModeParser::GetModesList(VelkKezPayload* payload) {
  if (payload == nullptr) {
    SVC_LOGE("Invalid params : payload %pK", static_cast<void*>(payload));
    return -22;
  }
  // The payload is an untyped pointer, so its exact length has to vouch for the record before the
  // cast and the version check read it.
  if (payload->len != kModeListLen || payload->payload == nullptr) {
    SVC_LOGE("len of Input params act %zd exp %d",
             static_cast<ssize_t>(payload->len),
             static_cast<int>(kModeListLen));
    return -22;
  }
  auto* list = static_cast<ColorModeList*>(payload->payload);
  int ret = VersionCheck(list);
  if (ret != 0) return ret;
  // One allocation for what is appended, instead of one per doubling.
  list->modes.reserve(list->modes.size() + color_modes_.size());
  for (const ColorModeEntry& entry : color_modes_) {
    list->modes.push_back(entry.first);
  }
  return 0;
}

// Appends to the caller's output list without clearing it, and sets *entry only on success. `op`
// names the calling operation in the log.
int VelkModeParser::ProcessModeAssets(const char* op,
                                      const VelkKezPayload& input,
                                      VelkKezPayload* output, bool software,
                                      const ColorModeEntry** entry) {
  if (output == nullptr) {
    SVC_LOGE_AS(op, "Invalid params : payload %pK", static_cast<void*>(output));
    return -22;
  }
  if (input.len != kInputLen || output->len != kOutputLen) {
    SVC_LOGE_AS(op, "len of Input params exp %zd act %d output exp %zd act %d",
                static_cast<ssize_t>(kInputLen), static_cast<int>(input.len),
                static_cast<ssize_t>(kOutputLen),
                static_cast<int>(output->len));
    return -22;
  }
  auto* params = static_cast<ModeRenderInputParams*>(input.payload);
  auto* out = static_cast<HwConfigOutputParams*>(output->payload);
  int ret = VersionCheck(params);
  if (ret != 0) return ret;
  ret = VersionCheck(out);
  if (ret != 0) return ret;

  const ColorMode& wanted = params->mode;
  SVC_LOGI_AS(2, op, "Process the mode (gamut %d gamma %d intent %d)",
              wanted.gamut, wanted.gamma, wanted.intent);
  const ColorModeEntry* found = FindColorMode(wanted);
  if (found == nullptr) {
    SVC_LOGI_AS(2, op, "Cannot find mode (gamut %d, gamma %d, intent %d)",
                wanted.gamut, wanted.gamma, wanted.intent);
    return -22;
  }
  // Room for every asset of the mode: at most a few unused places, and one
  // allocation instead of one per doubling.
  out->hw_assets.reserve(out->hw_assets.size() + found->second.size());
  for (const HwConfigPayload& asset : found->second) {
    // With `software` false, a name outside the set gives false == false and is appended; a name
    // in the set gives true == false and is skipped. With true the outcome flips, so each asset
    // belongs to exactly one of the two requests.
    if ((sw_asset_names_.count(asset.name) != 0) == software) {
      out->hw_assets.push_back(asset);
    }
  }
  *entry = found;
  return 0;
}

int VelkModeParser::ProcessModeRenderIntent(const VelkKezPayload& input,
                                            VelkKezPayload* output) {
  const ColorModeEntry* entry = nullptr;
  int ret = ProcessModeAssets(__func__, input, output, false, &entry);
  if (ret != 0) return ret;
  // Reached only on success, so a refused request keeps the previous mode. The stored entry is
  // used because the caller's texts may differ under an equal key.
  curr_mode_ = entry->first;
  SVC_LOGI(
      2, "Totally %zu hw assets in output",
      static_cast<HwConfigOutputParams*>(output->payload)->hw_assets.size());
  return 0;
}

int VelkModeParser::ProcessModeSwAssets(const VelkKezPayload& input,
                                        VelkKezPayload* output) {
  const ColorModeEntry* entry = nullptr;
  int ret = ProcessModeAssets(__func__, input, output, true, &entry);
  if (ret != 0) return ret;
  SVC_LOGI(
      2, "Totally %zu hw assets in output",
      static_cast<HwConfigOutputParams*>(output->payload)->hw_assets.size());
  return 0;
}

}  // namespace velk
