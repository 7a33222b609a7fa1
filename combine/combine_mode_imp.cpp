// The mode combiner's merge rules.
#include "combine/combine_mode_imp.h"

#include <climits>
#include <cstring>
#include <iterator>
#include <memory>

#include "debuglog/debug_log.h"
#include "records/unfilled_feature.h"

// Errors go to entry 0 of the debug-log handler, refusals to entry 2; both
// are always written.
#define COMBINE_LOGE(fmt, ...) DLOG_ERROR("CombineMode::", fmt, ##__VA_ARGS__)
#define COMBINE_LOGW(fmt, ...) DLOG_WARNING("CombineMode::", fmt, ##__VA_ARGS__)

namespace orv {

namespace {

constexpr int kMaxGenericModeId = 999;
constexpr int kMinFactoryModeId = 1000;
constexpr int kMaxFactoryModeId = 1999;

// A mode's text field in a message: "%.*s" with this width, so that a
// field without a terminator is read no further than its end.
constexpr int kTextWidth = kModeStringLength;

bool SameText(const char* a, const char* b) {
  return std::strncmp(a, b, kModeStringLength) == 0;
}

// A mode that cannot take part in a merge: high dynamic range, or no colour
// gamut to match on. Words are compared whole and case-sensitively.
bool RangeOrGamutUnusable(const ModeInfo& info) {
  return SameText(info.dynamic_range, "hdr") || info.color_gamut[0] == '\0';
}

bool FeatureEnabled(const DispFeature* feature) {
  return feature != nullptr && !feature->disable;
}

}  // namespace

int CombineModeImp::CombineMode(DispMode* generic_mode,
                                const DispMode& factory_mode) {
  if (generic_mode == nullptr) {
    COMBINE_LOGE("Invalid parameters");
    return kCombineInvalidParams;
  }
  const ModeInfo& generic = generic_mode->mode_info;
  const ModeInfo& factory = factory_mode.mode_info;
  if (ModeIdInvalid(kClientGeneric, generic.mode_id) ||
      ModeIdInvalid(kClientFactory, factory.mode_id)) {
    return kCombineNotMerged;
  }
  if (!generic.is_merge) {
    COMBINE_LOGW("Skip mode merge for mode %.*s", kTextWidth, generic.name);
    return kCombineNotMerged;
  }
  if (CheckFeatureOfModeInvalid(kClientFactory, factory_mode)) {
    COMBINE_LOGW("Invalid feature of factory mode:(%d) was enabled",
                 factory.mode_id);
    return kCombineNotMerged;
  }
  if (RangeOrGamutUnusable(generic) || RangeOrGamutUnusable(factory)) {
    COMBINE_LOGW("Invalid ColorGamut or DynamicRange ");
    return kCombineNotMerged;
  }
  // Modes of different gamuts simply do not belong together.
  if (!SameText(generic.color_gamut, factory.color_gamut)) {
    return kCombineNotMerged;
  }
  const int result = MergeMode(generic_mode, factory_mode);
  if (result != kCombineMerged) {
    COMBINE_LOGE("Failed to merge color mode: %.*s with %.*s", kTextWidth,
                 generic.name, kTextWidth, factory.name);
    return result;
  }
  return kCombineMerged;
}

bool CombineModeImp::ModeIdInvalid(unsigned int client_type, int mode_id) {
  if (client_type > kClientFactory) {
    COMBINE_LOGW("Invalid client_type %d", static_cast<int>(client_type));
    return true;
  }
  // Generic ids have no lower bound: only the upper one keeps a factory or
  // app mode from receiving features.
  const bool out_of_range =
      client_type == kClientGeneric
          ? mode_id > kMaxGenericModeId
          : mode_id < kMinFactoryModeId || mode_id > kMaxFactoryModeId;
  if (out_of_range) {
    COMBINE_LOGW("Invalid mode_id %d for client_type %d", mode_id,
                 static_cast<int>(client_type));
    return true;
  }
  return false;
}

bool CombineModeImp::CheckFeatureOfModeInvalid(unsigned int client_type,
                                               const DispMode& mode) {
  if (client_type != kClientFactory) return false;
  for (uint32_t type : kMergedFeatureTypes) {
    if (!FeatureEnabled(mode.features[type])) return true;
  }
  return false;
}

int CombineModeImp::MergeMode(DispMode* generic_mode,
                              const DispMode& factory_mode) {
  if (generic_mode == nullptr) {
    COMBINE_LOGE("Invalid parameters");
    return kCombineInvalidParams;
  }
  // Every copy is made before any slot changes, so that a failed step leaves
  // the generic mode whole instead of half merged.
  constexpr size_t kCount = std::size(kMergedFeatureTypes);
  std::unique_ptr<DispFeature> merged[kCount];
  for (size_t i = 0; i < kCount; ++i) {
    const uint32_t type = kMergedFeatureTypes[i];
    DispFeature* source = factory_mode.features[type];
    // CombineMode has made sure the feature exists; without it there is
    // nothing to copy.
    if (source == nullptr) {
      COMBINE_LOGE("Failed to merged feature object. type:%d",
                   static_cast<int>(type));
      return kCombineNotMerged;
    }
    // The size is taken as int, as DispFeature::Init takes it: a larger one
    // cannot be allocated and is reported as such rather than thrown. The
    // payload is not zeroed first: CopyFeature writes all of it, or fails
    // and the copy goes unread.
    if (source->data_size <= INT_MAX) {
      merged[i].reset(NewUnfilledFeature(
          type, static_cast<int>(source->data_size), source->disable));
    }
    if (merged[i] == nullptr) {
      COMBINE_LOGE(
          "Failed to allocate feature object. type:%d, size:%d, disable:%d",
          static_cast<int>(type), static_cast<int>(source->data_size),
          source->disable);
      return kCombineNotMerged;
    }
    // Fails when the source claims a payload but has no buffer.
    if (merged[i]->CopyFeature(source) != 0) {
      COMBINE_LOGE("Failed to merged feature object. type:%d",
                   static_cast<int>(type));
      return kCombineNotMerged;
    }
  }
  for (size_t i = 0; i < kCount; ++i) {
    DispFeature*& slot = generic_mode->features[kMergedFeatureTypes[i]];
    delete slot;
    slot = merged[i].release();
  }
  return kCombineMerged;
}

}  // namespace orv
