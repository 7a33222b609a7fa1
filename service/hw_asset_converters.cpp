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
#include <type_traits>
#include <vector>

#include "service/converter_checks.h"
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

// The bytes of a record that holds a payload in one byte array (the room):
// those of the record value-initialised, that is `size` at offset 0 and
// every other byte zero, with as many of the payload's first bytes as fit
// at the start of the room.
struct PayloadImage {
  uint32_t size;
  size_t room_offset;
  size_t room;
  const orv::DispFeature* feature;
};

// Writes `image` over the `record_bytes` bytes at `record`, each byte once:
// zero up to the room, the payload's bytes, zero from their end on.
void WriteImage(const PayloadImage& image, void* record, size_t record_bytes) {
  uint8_t* bytes = static_cast<uint8_t*>(record);
  const orv::DispFeature& feature = *image.feature;
  const size_t copied = feature.raw_data == nullptr
                            ? 0
                            : std::min<size_t>(feature.data_size, image.room);
  const size_t tail = image.room_offset + copied;
  std::memset(bytes, 0, image.room_offset);
  if (copied != 0) {
    std::memcpy(bytes + image.room_offset, feature.raw_data, copied);
  }
  std::memset(bytes + tail, 0, record_bytes - tail);
  std::memcpy(bytes, &image.size, sizeof(image.size));
}

// The allocator of the records. Zeroed (kZeroed), for the gamma record:
// a record with a constructor of its own is not zero-initialised by
// make_shared, so its padding would carry old heap content to the caller;
// built in zeroed memory, every byte a member does not set stays zero, as
// in the records without one. Otherwise memory as it comes, for the
// records made from a PayloadImage: make_shared would zero the whole record
// and the payload's copy then write most of it again; here every byte is
// written once. Those records are aggregates of trivially copyable members,
// which their bytes alone make, as a copy of their bytes would: no
// constructor runs, so nothing of their memory counts as dead before it.
template <typename T, bool kZeroed>
struct RecordAllocator {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = RecordAllocator<U, kZeroed>;
  };
  RecordAllocator() = default;
  template <typename U>
  RecordAllocator(const RecordAllocator<U, kZeroed>&) {}  // NOLINT: rebinding
  T* allocate(size_t n) {
    void* p = ::operator new(n * sizeof(T));
    if (kZeroed) {
      std::memset(p, 0, n * sizeof(T));
      // The compiler may take the storage of an object as undefined until
      // its constructor runs and drop the zeroing as a dead store; this
      // empty statement, which may read all memory, keeps it.
      asm volatile("" : : "r"(p) : "memory");
    }
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { ::operator delete(p); }
  template <typename U>
  void construct(U* p, const PayloadImage& image) {
    static_assert(!kZeroed, "an image is written over memory as it comes");
    WriteImage(image, p, sizeof(U));
  }
  template <typename U>
  bool operator==(const RecordAllocator<U, kZeroed>&) const {
    return true;
  }
  template <typename U>
  bool operator!=(const RecordAllocator<U, kZeroed>&) const {
    return false;
  }
};

// A new record of type Config whose bytes are those of a value-initialised
// one with the payload of `feature` copied into the kRoom bytes at
// kRoomOffset (cut to them), in one shared allocation.
template <typename Config, size_t kRoomOffset, size_t kRoom>
std::shared_ptr<Config> NewPayloadRecord(const orv::DispFeature& feature) {
  static_assert(std::is_aggregate_v<Config> &&
                    std::is_trivially_copyable_v<Config> &&
                    std::is_standard_layout_v<Config>,
                "the record is made from its bytes");
  static_assert(
      offsetof(Config, size) == 0 && kRoomOffset + kRoom <= sizeof(Config),
      "the image covers the record");
  constexpr uint32_t kSize = Config().size;
  return std::allocate_shared<Config>(
      RecordAllocator<Config, false>(),
      PayloadImage{kSize, kRoomOffset, kRoom, &feature});
}

// Word `index` of a payload, read without assuming alignment.
uint32_t PayloadWord(const uint8_t* data, uint32_t index) {
  uint32_t word = 0;
  std::memcpy(&word, data + static_cast<size_t>(index) * sizeof(word),
              sizeof(word));
  return word;
}

// Sets `table` (whose capacity holds `n`) to the `n` payload words from
// word `first` on.
void CopyWords(const uint8_t* data, uint32_t first, uint32_t n,
               std::vector<uint32_t>* table) {
  table->resize(n);
  if (n == 0) return;
  std::memcpy(table->data(),
              data + static_cast<size_t>(first) * sizeof(uint32_t),
              static_cast<size_t>(n) * sizeof(uint32_t));
}

std::string PayloadBlob(const orv::DispFeature& feature) {
  if (feature.raw_data == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(feature.raw_data),
                     feature.data_size);
}

// The gamma table whose length and payload a converter checks.
enum class GammaTable { kNone, kInverse, kGamma };

// What a converter refuses, and how it says so.
struct Refusals {
  bool log_pointers;   // the message of a null argument shows both pointers
  bool needs_payload;  // a feature without payload is refused like a null one
  GammaTable table;
};

// A converter, its name in its messages and its refusals.
struct ConverterRow {
  VelkModeParser::FeatureConverter converter;
  const char* op;
  Refusals refusals;
};

constexpr Refusals kDataRefusals{true, false, GammaTable::kNone};
constexpr ConverterRow kPccRow{&VelkModeParser::SetGlobalPccAsset,
                               "SetGlobalPccAsset",
                               {false, false, GammaTable::kNone}};
constexpr ConverterRow k3DLutRow{&VelkModeParser::SetGlobal3DLutAsset,
                                 "SetGlobal3DLutAsset", kDataRefusals};
constexpr ConverterRow kIgcRow{&VelkModeParser::SetGlobalIgcAsset,
                               "SetGlobalIgcAsset",
                               {true, false, GammaTable::kInverse}};
constexpr ConverterRow kGcRow{&VelkModeParser::SetGlobalGcAsset,
                              "SetGlobalGcAsset",
                              {true, false, GammaTable::kGamma}};
constexpr ConverterRow kPaRow{&VelkModeParser::SetGlobalPaAsset,
                              "SetGlobalPaAsset", kDataRefusals};
constexpr ConverterRow kDitherRow{&VelkModeParser::SetGlobalDitherAsset,
                                  "SetGlobalDitherAsset", kDataRefusals};
constexpr ConverterRow kPaDitherRow{&VelkModeParser::SetGlobalPaDitherAsset,
                                    "SetGlobalPaDitherAsset", kDataRefusals};
constexpr ConverterRow kDERow{&VelkModeParser::SetGlobalDEAsset,
                              "SetGlobalDEAsset", kDataRefusals};
constexpr ConverterRow kHdrRow{&VelkModeParser::SetHDRBlobAsset,
                               "SetHDRBlobAsset", kDataRefusals};
constexpr ConverterRow kGameRow{&VelkModeParser::SetGameBlobAsset,
                                "SetGameBlobAsset",
                                {true, true, GammaTable::kNone}};

const ConverterRow* const kConverterRows[] = {
    &kPccRow,    &k3DLutRow,    &kIgcRow, &kGcRow,  &kPaRow,
    &kDitherRow, &kPaDitherRow, &kDERow,  &kHdrRow, &kGameRow};

// The checks of converter `op`, in its order and with its messages: 0, or
// -22. A gamma converter (table length `num_entries`) refuses a table
// length outside 1 to 1024 before it makes its record and a payload that
// does not fit the table after it has stored the record in the asset;
// `*record_made` tells whether the converter has got that far, and
// `*entries` holds the payload's entry count once it is checked (0 without
// payload).
int RunChecks(const char* op, const Refusals& refusals,
              const orv::DispFeature* feature, const HwConfigPayload* hw_asset,
              uint32_t num_entries, uint32_t* entries, bool* record_made) {
  *entries = 0;
  *record_made = false;
  if (feature == nullptr || hw_asset == nullptr ||
      (refusals.needs_payload && feature->raw_data == nullptr)) {
    if (refusals.log_pointers) {
      SVC_LOGE_AS(op, "Invalid parameters : feature %pK hw_asset %pK",
                  static_cast<const void*>(feature),
                  static_cast<const void*>(hw_asset));
    } else {
      SVC_LOGE_AS(op, "Invalid parameters");
    }
    return -22;
  }
  if (refusals.table == GammaTable::kNone) return 0;
  if (num_entries == 0 || num_entries > kMaxTableEntries) {
    SVC_LOGE_AS(op, "Invalid of num_of_entries %d",
                static_cast<int>(num_entries));
    return -22;
  }
  *record_made = true;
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
  *entries = n;
  return 0;
}

// The checks of a converter without a gamma table.
int CheckArguments(const ConverterRow& row, const orv::DispFeature* feature,
                   const HwConfigPayload* hw_asset) {
  uint32_t entries = 0;
  bool record_made = false;
  return RunChecks(row.op, row.refusals, feature, hw_asset, 0, &entries,
                   &record_made);
}

// The converters whose record is an enable flag and a copied payload.
template <typename Config>
int SetDataAsset(const ConverterRow& row, orv::DispFeature* feature,
                 HwConfigPayload* hw_asset, const std::string& name) {
  static_assert(!Config().enable, "a new record is zero but for its size");
  if (int ret = CheckArguments(row, feature, hw_asset)) return ret;
  auto config =
      NewPayloadRecord<Config, offsetof(Config, data), sizeof(Config::data)>(
          *feature);
  hw_asset->name = name;
  hw_asset->size = config->size;
  hw_asset->config = config;
  config->enable = !feature->disable;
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
  return SetDataAsset<PccConfig>(kPccRow, feature, hw_asset, kPostBlendPcc);
}

int VelkModeParser::SetGlobal3DLutAsset(orv::DispFeature* feature,
                                        HwConfigPayload* hw_asset) {
  return SetDataAsset<GamutConfig>(k3DLutRow, feature, hw_asset,
                                   kPostBlendGamut);
}

int VelkModeParser::SetGlobalPaAsset(orv::DispFeature* feature,
                                     HwConfigPayload* hw_asset) {
  return SetDataAsset<PaConfig>(kPaRow, feature, hw_asset, kPostBlendPa);
}

int VelkModeParser::SetGlobalDitherAsset(orv::DispFeature* feature,
                                         HwConfigPayload* hw_asset) {
  return SetDataAsset<DitherConfig>(kDitherRow, feature, hw_asset,
                                    kPostBlendDither);
}

int VelkModeParser::SetGlobalPaDitherAsset(orv::DispFeature* feature,
                                           HwConfigPayload* hw_asset) {
  return SetDataAsset<PaDitherConfig>(kPaDitherRow, feature, hw_asset,
                                      kPostBlendPaDither);
}

int VelkModeParser::SetGlobalIgcAsset(orv::DispFeature* feature,
                                      HwConfigPayload* hw_asset) {
  return SetGammaTableAsset(kIgcRow.op, feature, hw_asset, kPostBlendIgc,
                            pb_inv_gamma_caps_.num_of_entries, true);
}

int VelkModeParser::SetGlobalGcAsset(orv::DispFeature* feature,
                                     HwConfigPayload* hw_asset) {
  return SetGammaTableAsset(kGcRow.op, feature, hw_asset, kPostBlendGc,
                            pb_gamma_caps_.num_of_entries, false);
}

// Inverse gamma pads each table to the block's length and takes the dither
// fields from the flags word; gamma keeps exactly the payload's entries.
int VelkModeParser::SetGammaTableAsset(const char* op,
                                       orv::DispFeature* feature,
                                       HwConfigPayload* hw_asset,
                                       const std::string& name,
                                       uint32_t num_entries, bool inverse) {
  uint32_t n = 0;
  bool record_made = false;
  const int checked =
      RunChecks(op, inverse ? kIgcRow.refusals : kGcRow.refusals, feature,
                hw_asset, num_entries, &n, &record_made);
  if (!record_made) return checked;
  auto config = std::allocate_shared<GammaPostBlendConfig>(
      RecordAllocator<GammaPostBlendConfig, true>(), num_entries);
  hw_asset->name = name;
  hw_asset->size = config->size;
  hw_asset->config = config;
  config->enable = !feature->disable;
  if (checked != 0 || feature->raw_data == nullptr) return checked;

  // The tables' capacity holds num_entries >= n: neither step reallocates.
  const uint8_t* data = feature->raw_data;
  CopyWords(data, kWordChannel0, n, &config->c0);
  CopyWords(data, kWordChannel1, n, &config->c1);
  CopyWords(data, kWordChannel2, n, &config->c2);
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
  static_assert(DETuningConfig().de_enable == 0 &&
                    DETuningConfig().reserved == 0 && !DETuningConfig().enable,
                "a new record is zero but for its size");
  if (int ret = CheckArguments(kDERow, feature, hw_asset)) return ret;
  auto config =
      NewPayloadRecord<DETuningConfig, offsetof(DETuningConfig, params),
                       sizeof(DETuningConfig::params)>(*feature);
  hw_asset->name = kPostBlendDE;
  hw_asset->size = config->size;
  hw_asset->config = config;
  config->enable = !feature->disable;
  config->de_enable = config->enable ? 1 : 0;
  return 0;
}

int VelkModeParser::SetHDRBlobAsset(orv::DispFeature* feature,
                                    HwConfigPayload* hw_asset) {
  if (int ret = CheckArguments(kHdrRow, feature, hw_asset)) return ret;
  auto config = std::make_shared<HdrConfig>();
  hw_asset->name = kPostBlendHdrBlob;
  hw_asset->size = config->size;
  hw_asset->config = config;
  config->blob = PayloadBlob(*feature);
  return 0;
}

int VelkModeParser::SetGameBlobAsset(orv::DispFeature* feature,
                                     HwConfigPayload* hw_asset) {
  if (int ret = CheckArguments(kGameRow, feature, hw_asset)) return ret;
  auto config = std::make_shared<GameConfig>();
  hw_asset->name = kPostBlendGameBlob;
  hw_asset->size = config->size;
  hw_asset->config = config;
  config->enable = !feature->disable;
  config->blob = PayloadBlob(*feature);
  return 0;
}

bool CheckWithoutRecord(VelkModeParser::FeatureConverter converter,
                        const orv::DispFeature* feature,
                        const HwConfigPayload* hw_asset,
                        uint32_t inv_gamma_entries, uint32_t gamma_entries,
                        int* result) {
  for (const ConverterRow* row : kConverterRows) {
    if (row->converter != converter) continue;
    const uint32_t num_entries =
        row->refusals.table == GammaTable::kInverse ? inv_gamma_entries
        : row->refusals.table == GammaTable::kGamma ? gamma_entries
                                                    : 0;
    uint32_t entries = 0;
    bool record_made = false;
    *result = RunChecks(row->op, row->refusals, feature, hw_asset, num_entries,
                        &entries, &record_made);
    return true;
  }
  return false;
}

}  // namespace velk
