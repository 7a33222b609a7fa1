// The ten converters from a display-mode feature to a hardware asset.
//
// Each makes a new configuration record in one shared allocation, fills it
// from the feature and stores it in the asset; the record is never written
// again. Payloads are untrusted file data: a copy is cut to the record's
// room, and nothing is read past the feature's data_size bytes.
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "service/service_log.h"
#include "service/velk_mode_parser.h"

namespace velk {

namespace {

// The gamma-table payload of feature types 7 and 8, in 32-bit words.
constexpr uint32_t kWordFlags = 0;
constexpr uint32_t kWordNumEntries = 1;
constexpr uint32_t kWordChannel0 = 3;
constexpr uint32_t kWordChannel1 = 1027;
constexpr uint32_t kWordChannel2 = 2051;
constexpr uint32_t kFlagDither = 1u << 0;
constexpr uint32_t kDitherStrengthShift = 16;
constexpr uint32_t kDitherStrengthMask = 0xf;
// The largest table length of a gamma block.
constexpr uint32_t kMaxTableEntries = 1024;
// An inverse-gamma table is padded with the largest 12-bit code.
constexpr uint32_t kIgcPadValue = 4095;

// An allocator whose memory starts out zero. A record with a constructor of
// its own (the gamma record) is not zero-initialised by make_shared, so its
// padding would carry old heap content to the caller; built in zeroed
// memory, every byte a member does not set stays zero, as in the records
// without one.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}  // NOLINT: rebinding
  T* allocate(size_t n) {
    void* p = ::operator new(n * sizeof(T));
    std::memset(p, 0, n * sizeof(T));
    // The compiler may take the storage of an object as undefined until its
    // constructor runs and drop the zeroing as a dead store; this empty
    // statement, which may read all memory, keeps it.
    asm volatile("" : : "r"(p) : "memory");
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { ::operator delete(p); }
  template <typename U>
  bool operator==(const ZeroedAllocator<U>&) const {
    return true;
  }
  template <typename U>
  bool operator!=(const ZeroedAllocator<U>&) const {
    return false;
  }
};

// Word `index` of a payload, read without assuming alignment.
uint32_t PayloadWord(const uint8_t* data, uint32_t index) {
  uint32_t word = 0;
  std::memcpy(&word, data + static_cast<size_t>(index) * sizeof(word),
              sizeof(word));
  return word;
}

// Copies the payload bytes of `feature` that fit into `room`.
void CopyPayload(const orv::DispFeature& feature, uint8_t* room,
                 size_t room_size) {
  if (feature.raw_data == nullptr) return;
  std::memcpy(room, feature.raw_data,
              std::min<size_t>(feature.data_size, room_size));
}

std::string PayloadBlob(const orv::DispFeature& feature) {
  if (feature.raw_data == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(feature.raw_data),
                     feature.data_size);
}

// The converters whose record is an enable flag and a copied payload.
template <typename Config>
int SetDataAsset(const char* op, bool log_pointers, orv::DispFeature* feature,
                 HwConfigPayload* hw_asset, const std::string& name) {
  if (feature == nullptr || hw_asset == nullptr) {
    if (log_pointers) {
      SVC_LOGE_AS(op, "Invalid parameters : feature %pK hw_asset %pK",
                  static_cast<void*>(feature), static_cast<void*>(hw_asset));
    } else {
      SVC_LOGE_AS(op, "Invalid parameters");
    }
    return -22;
  }
  auto config = std::make_shared<Config>();
  hw_asset->name = name;
  hw_asset->size = config->size;
  hw_asset->config = config;
  config->enable = !feature->disable;
  CopyPayload(*feature, config->data, sizeof(config->data));
  return 0;
}

}  // namespace

size_t VelkModeParser::AssetRecordBytes(uint32_t type,
                                        const orv::DispFeature& feature) const {
  const size_t blob = feature.raw_data != nullptr ? feature.data_size : 0;
  size_t record = 0;
  switch (type) {
    case kFeaturePcc:
      record = sizeof(PccConfig);
      break;
    case kFeatureGamut3DLut:
      record = sizeof(GamutConfig);
      break;
    case kFeatureIgc:
    case kFeatureGc: {
      const uint32_t entries = type == kFeatureIgc
                                   ? pb_inv_gamma_caps_.num_of_entries
                                   : pb_gamma_caps_.num_of_entries;
      // The converter refuses a table length above the largest one.
      record = sizeof(GammaPostBlendConfig) +
               3 * sizeof(uint32_t) * std::min(entries, kMaxTableEntries);
      break;
    }
    case kFeaturePa:
      record = sizeof(PaConfig);
      break;
    case kFeatureDither:
      record = sizeof(DitherConfig);
      break;
    case kFeaturePaDither:
      record = sizeof(PaDitherConfig);
      break;
    case kFeatureDE:
      record = sizeof(DETuningConfig);
      break;
    case kFeatureHdrBlob:
      record = sizeof(HdrConfig) + blob;
      break;
    case kFeatureGameBlob:
      record = sizeof(GameConfig) + blob;
      break;
    default:
      return 0;
  }
  return sizeof(HwConfigPayload) + record;
}

int VelkModeParser::SetGlobalPccAsset(orv::DispFeature* feature,
                                      HwConfigPayload* hw_asset) {
  return SetDataAsset<PccConfig>(__func__, false, feature, hw_asset,
                                 kPostBlendPcc);
}

int VelkModeParser::SetGlobal3DLutAsset(orv::DispFeature* feature,
                                        HwConfigPayload* hw_asset) {
  return SetDataAsset<GamutConfig>(__func__, true, feature, hw_asset,
                                   kPostBlendGamut);
}

int VelkModeParser::SetGlobalPaAsset(orv::DispFeature* feature,
                                     HwConfigPayload* hw_asset) {
  return SetDataAsset<PaConfig>(__func__, true, feature, hw_asset,
                                kPostBlendPa);
}

int VelkModeParser::SetGlobalDitherAsset(orv::DispFeature* feature,
                                         HwConfigPayload* hw_asset) {
  return SetDataAsset<DitherConfig>(__func__, true, feature, hw_asset,
                                    kPostBlendDither);
}

int VelkModeParser::SetGlobalPaDitherAsset(orv::DispFeature* feature,
                                           HwConfigPayload* hw_asset) {
  return SetDataAsset<PaDitherConfig>(__func__, true, feature, hw_asset,
                                      kPostBlendPaDither);
}

int VelkModeParser::SetGlobalIgcAsset(orv::DispFeature* feature,
                                      HwConfigPayload* hw_asset) {
  return SetGammaTableAsset(__func__, feature, hw_asset, kPostBlendIgc,
                            pb_inv_gamma_caps_.num_of_entries, true);
}

int VelkModeParser::SetGlobalGcAsset(orv::DispFeature* feature,
                                     HwConfigPayload* hw_asset) {
  return SetGammaTableAsset(__func__, feature, hw_asset, kPostBlendGc,
                            pb_gamma_caps_.num_of_entries, false);
}

// Inverse gamma pads each table to the block's length and takes the dither
// fields from the flags word; gamma keeps exactly the payload's entries.
int VelkModeParser::SetGammaTableAsset(const char* op,
                                       orv::DispFeature* feature,
                                       HwConfigPayload* hw_asset,
                                       const std::string& name,
                                       uint32_t num_entries, bool inverse) {
  if (feature == nullptr || hw_asset == nullptr) {
    SVC_LOGE_AS(op, "Invalid parameters : feature %pK hw_asset %pK",
                static_cast<void*>(feature), static_cast<void*>(hw_asset));
    return -22;
  }
  if (num_entries == 0 || num_entries > kMaxTableEntries) {
    SVC_LOGE_AS(op, "Invalid of num_of_entries %d",
                static_cast<int>(num_entries));
    return -22;
  }
  auto config = std::allocate_shared<GammaPostBlendConfig>(
      ZeroedAllocator<GammaPostBlendConfig>(), num_entries);
  hw_asset->name = name;
  hw_asset->size = config->size;
  hw_asset->config = config;
  config->enable = !feature->disable;
  if (feature->raw_data == nullptr) return 0;

  const uint8_t* data = feature->raw_data;
  const uint32_t header_bytes = (kWordNumEntries + 1) * sizeof(uint32_t);
  if (feature->data_size < header_bytes) {
    SVC_LOGE_AS(op,
                "Gamma table payload too short : act %u bytes, exp %u bytes",
                feature->data_size, header_bytes);
    return -22;
  }
  const uint32_t n = PayloadWord(data, kWordNumEntries);
  if (n > num_entries) {
    SVC_LOGE_AS(op, "entries of IGC : act %d, exp %d", static_cast<int>(n),
                static_cast<int>(num_entries));
    return -22;
  }
  // n is at most 1024 here, so the product cannot overflow.
  const uint32_t table_bytes =
      n == 0 ? header_bytes
             : (kWordChannel2 + n) * static_cast<uint32_t>(sizeof(uint32_t));
  if (feature->data_size < table_bytes) {
    SVC_LOGE_AS(op,
                "Gamma table payload too short : act %u bytes, exp %u bytes",
                feature->data_size, table_bytes);
    return -22;
  }
  for (uint32_t i = 0; i < n; ++i) {
    config->c0.push_back(PayloadWord(data, kWordChannel0 + i));
    config->c1.push_back(PayloadWord(data, kWordChannel1 + i));
    config->c2.push_back(PayloadWord(data, kWordChannel2 + i));
  }
  if (!inverse) return 0;

  config->c0.resize(num_entries, kIgcPadValue);
  config->c1.resize(num_entries, kIgcPadValue);
  config->c2.resize(num_entries, kIgcPadValue);
  const uint32_t flags = PayloadWord(data, kWordFlags);
  config->dither_enable = (flags & kFlagDither) != 0;
  if (config->dither_enable) {
    config->dither_strength =
        (flags >> kDitherStrengthShift) & kDitherStrengthMask;
  }
  return 0;
}

int VelkModeParser::SetGlobalDEAsset(orv::DispFeature* feature,
                                     HwConfigPayload* hw_asset) {
  if (feature == nullptr || hw_asset == nullptr) {
    SVC_LOGE("Invalid parameters : feature %pK hw_asset %pK",
             static_cast<void*>(feature), static_cast<void*>(hw_asset));
    return -22;
  }
  auto config = std::make_shared<DETuningConfig>();
  hw_asset->name = kPostBlendDE;
  hw_asset->size = config->size;
  hw_asset->config = config;
  config->enable = !feature->disable;
  config->de_enable = config->enable ? 1 : 0;
  CopyPayload(*feature, config->params, sizeof(config->params));
  return 0;
}

int VelkModeParser::SetHDRBlobAsset(orv::DispFeature* feature,
                                    HwConfigPayload* hw_asset) {
  if (feature == nullptr || hw_asset == nullptr) {
    SVC_LOGE("Invalid parameters : feature %pK hw_asset %pK",
             static_cast<void*>(feature), static_cast<void*>(hw_asset));
    return -22;
  }
  auto config = std::make_shared<HdrConfig>();
  hw_asset->name = kPostBlendHdrBlob;
  hw_asset->size = config->size;
  hw_asset->config = config;
  config->blob = PayloadBlob(*feature);
  return 0;
}

int VelkModeParser::SetGameBlobAsset(orv::DispFeature* feature,
                                     HwConfigPayload* hw_asset) {
  if (feature == nullptr || hw_asset == nullptr ||
      feature->raw_data == nullptr) {
    SVC_LOGE("Invalid parameters : feature %pK hw_asset %pK",
             static_cast<void*>(feature), static_cast<void*>(hw_asset));
    return -22;
  }
  auto config = std::make_shared<GameConfig>();
  hw_asset->name = kPostBlendGameBlob;
  hw_asset->size = config->size;
  hw_asset->config = config;
  config->enable = !feature->disable;
  config->blob = PayloadBlob(*feature);
  return 0;
}

}  // namespace velk
