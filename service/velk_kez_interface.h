// The colour-mode service as the calling colour component sees it: the
// request records, the property and operation codes, the configuration
// records of the hardware assets, the shared constants, the abstract service
// interface and its exported factory.
//
// The caller is compiled separately against this header, so every field
// order, width and size below is an interface. The sizes are those of a
// 64-bit target with libstdc++ (24-byte vector, 32-byte string, 16-byte
// shared pointer); the assertions at the end of the file fail the build when
// a layout drifts.
#ifndef VELK_SERVICE_VELK_KEZ_INTERFACE_H_
#define VELK_SERVICE_VELK_KEZ_INTERFACE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "records/export.h"

namespace velk {

// ---------------------------------------------------------------------------
// Codes

// Property codes of GetProperty and SetProperty. Only these have handlers;
// any other value is refused by the dispatch.
enum VelkKezProperty : uint32_t {
  kModesList = 1,                // get: ColorModeList, len 32
  kPostBlendGamutConfig = 6,     // set: PostBlendHwCaps, len 40
  kPostBlendGammaConfig = 7,     // set: PostBlendHwCaps, len 40
  kPostBlendInvGammaConfig = 8,  // set: PostBlendHwCaps, len 40
  kPbDitherHwConfig = 12,        // get: HwConfigOutputParams, len 32
};

// Operation codes of ProcessOps. Both take a ModeRenderInputParams (len
// 2920) as input and a HwConfigOutputParams (len 32) as output.
enum VelkKezOps : uint32_t {
  kModeRenderIntent = 0,  // hardware assets of a mode; makes it current
  kModeSwAssets = 1,      // software assets of a mode
};

// ---------------------------------------------------------------------------
// Request records

// Carries every request. `version` must be 24 (the record's size) and `len`
// the size of the record behind `payload`. The caller owns `payload`; the
// service never frees it or keeps it past the call.
struct VelkKezPayload {
  uint32_t version = 24;
  uint32_t len = 0;
  VelkKezProperty prop = static_cast<VelkKezProperty>(0);
  void* payload = nullptr;
};

// One colour mode. Two modes are the same mode when gamut, gamma and intent
// are equal and asset_names has as many entries; the texts of asset_names
// and intent_name take no part in that comparison.
struct ColorMode {
  int32_t gamut = 0;
  int32_t gamma = 0;
  int32_t intent = 0;
  // "PostBlendHdrBlob" for a high-dynamic-range mode, else empty.
  std::vector<std::string> asset_names;
  std::string intent_name;
};

// The service's current mode is unset while it holds these three values.
constexpr int32_t kUnsetGamut = 255;
constexpr int32_t kUnsetGamma = 255;
constexpr int32_t kUnsetIntent = 65535;

// Record of the get-property kModesList. Its version is 104, not its size.
struct ColorModeList {
  uint32_t version = 104;
  std::vector<ColorMode> modes;  // the service appends to it
};

// One hardware asset: `name` (one of the asset names below) tells which
// configuration record `config` points to, `size` is that record's size.
// Copies share the one record, so a record handed to the caller stays valid
// after the service has dropped its own entry or has been destroyed.
struct HwConfigPayload {
  uint32_t version = 64;
  std::string name;
  std::shared_ptr<void> config;
  uint32_t size = 0;
};

// Input record of both operations. Only the key of `mode` is read.
struct ModeRenderInputParams {
  uint32_t version = 2920;
  std::vector<std::string> names;  // not read by the service
  ColorMode mode;
  uint8_t reserved[2816];  // not read by the service; left uninitialised
};

// Output record of both operations and of kPbDitherHwConfig. The service
// appends to `hw_assets` (the dither property empties it first).
struct HwConfigOutputParams {
  uint32_t version = 32;
  std::vector<HwConfigPayload> hw_assets;
};

// A capability record: name, enabled, values. Its layout is that of the
// standard library's tuple of the three types.
using HwCapability = std::tuple<std::string, bool, std::pair<int64_t, int64_t>>;

// Record of the three post-blend set-properties (no version field; only the
// payload's len is tested). A set-property never replaces the service's
// `size`.
struct PostBlendHwCaps {
  uint32_t size = 0;            // size of the matching configuration record
  uint32_t num_of_entries = 0;  // table entries of the block
  uint32_t bit_depth = 0;       // precision of the block in bits
  std::vector<HwCapability> caps;
};

// ---------------------------------------------------------------------------
// Configuration records of the hardware assets
//
// Each begins with its own size in bytes. The service creates a record
// value-initialised (zero-filled, then the defaults below), fills it once
// and never changes it again, so the caller may read it from any thread.
// `enable` is the negation of the feature's disable flag: a disabled
// feature still yields its asset. `data` holds the calibration payload byte
// for byte, zero after its end; a longer payload is cut to the room.

// "PostBlendPCC"
struct PccConfig {
  uint32_t size = 280;
  bool enable = false;
  alignas(4) uint8_t data[272] = {};
};

// "PostBlendGamut"
struct GamutConfig {
  uint32_t size = 117936;
  bool enable = false;
  alignas(4) uint8_t data[117928] = {};
};

// "PostBlendPa"
struct PaConfig {
  uint32_t size = 15752;
  bool enable = false;
  alignas(4) uint8_t data[15744] = {};
};

// "PostBlendDither"
struct DitherConfig {
  uint32_t size = 96;
  bool enable = false;
  alignas(4) uint8_t data[88] = {};
};

// "PostBlendPaDither"
struct PaDitherConfig {
  uint32_t size = 88;
  bool enable = false;
  alignas(4) uint8_t data[80] = {};
};

// "PostBlendIGC" and "PostBlendGC": three channel tables of up to the
// block's table length. The dither fields are set for inverse gamma only.
struct GammaPostBlendConfig {
  // Empty tables with room for `num_entries` entries each; caps is a copy
  // of kInvalidCaps.
  explicit GammaPostBlendConfig(uint32_t num_entries = 0);

  uint32_t size = 144;
  bool enable = false;
  std::vector<uint32_t> c0;
  std::vector<uint32_t> c1;
  std::vector<uint32_t> c2;
  bool dither_enable = false;
  uint32_t dither_strength = 0;  // 4-bit value, 0 to 15
  HwCapability caps;
};

// "PostBlendDE"
struct DETuningConfig {
  uint32_t size = 60;
  bool enable = false;
  uint32_t de_enable = 0;  // 1 when the feature is enabled
  uint8_t params[44] = {};
  uint32_t reserved = 0;
};

// "PostBlendHdrBlob": the payload as a byte string (zero bytes included).
struct HdrConfig {
  uint32_t size = 40;
  std::string blob;
};

// "PostBlendGameBlob": the payload as a byte string (zero bytes included).
struct GameConfig {
  uint32_t size = 40;
  bool enable = false;
  std::string blob;
};

// ---------------------------------------------------------------------------
// Shared constants, built when the library is loaded

// Hardware-asset names.
VELK_EXPORT extern const std::string kPostBlendPcc;       // "PostBlendPCC"
VELK_EXPORT extern const std::string kPostBlendGamut;     // "PostBlendGamut"
VELK_EXPORT extern const std::string kPostBlendIgc;       // "PostBlendIGC"
VELK_EXPORT extern const std::string kPostBlendGc;        // "PostBlendGC"
VELK_EXPORT extern const std::string kPostBlendPa;        // "PostBlendPa"
VELK_EXPORT extern const std::string kPostBlendDither;    // "PostBlendDither"
VELK_EXPORT extern const std::string kPostBlendPaDither;  // "PostBlendPaDither"
VELK_EXPORT extern const std::string kPostBlendDE;        // "PostBlendDE"
VELK_EXPORT extern const std::string kPostBlendHdrBlob;   // "PostBlendHdrBlob"
VELK_EXPORT extern const std::string kPostBlendGameBlob;  // "PostBlendGameBlob"
VELK_EXPORT extern const std::string kPostBlendMixerGc;   // "PostBlendMixerGc"
VELK_EXPORT extern const std::string
    kPostBlendCWBDither;  // "PostBlendCWBDither"

// Capability records. kInvalidCaps is the caps of every gamma record; the
// others are for callers.
VELK_EXPORT extern const HwCapability kInvalidCaps;    // false, (0, 0)
VELK_EXPORT extern const HwCapability kLegacyMode;     // true, (1024, 10)
VELK_EXPORT extern const HwCapability kHighPrecMode;   // true, (1280, 10)
VELK_EXPORT extern const HwCapability kLegacyMode0;    // true, (257, 16)
VELK_EXPORT extern const HwCapability kHighPrecMode0;  // true, (385, 16)
VELK_EXPORT extern const std::string kHwCapIgcDither;  // "HwCapIgcDither"

// Colour-attribute keys.
VELK_EXPORT extern const std::string kDynamicRange;    // "DynamicRange"
VELK_EXPORT extern const std::string kColorGamut;      // "ColorGamut"
VELK_EXPORT extern const std::string kPictureQuality;  // "PictureQuality"
VELK_EXPORT extern const std::string kGammaTransfer;   // "GammaTransfer"
VELK_EXPORT extern const std::string kRenderIntent;    // "RenderIntent"

// Colour-attribute values.
VELK_EXPORT extern const std::string kHdr;        // "hdr"
VELK_EXPORT extern const std::string kSdr;        // "sdr"
VELK_EXPORT extern const std::string kNative;     // "native"
VELK_EXPORT extern const std::string kDcip3;      // "dcip3"
VELK_EXPORT extern const std::string kSrgb;       // "srgb"
VELK_EXPORT extern const std::string kDisplayP3;  // "display_p3"
VELK_EXPORT extern const std::string kBt2020;     // "bt2020"
VELK_EXPORT extern const std::string kHlg;        // "hlg"
VELK_EXPORT extern const std::string kSt2084;     // "st2084"
VELK_EXPORT extern const std::string kGamma2_2;   // "gamma2_2"
VELK_EXPORT extern const std::string kVivid;      // "vivid"
VELK_EXPORT extern const std::string kSharp;      // "sharp"
VELK_EXPORT extern const std::string kStandard;   // "standard"
VELK_EXPORT extern const std::string kAmazon;     // "amazon"
VELK_EXPORT extern const std::string kNetflix;    // "netflix"
VELK_EXPORT extern const std::string kEnhanced;   // "enhanced"

inline GammaPostBlendConfig::GammaPostBlendConfig(uint32_t num_entries)
    : caps(kInvalidCaps) {
  c0.reserve(num_entries);
  c1.reserve(num_entries);
  c2.reserve(num_entries);
}

// ---------------------------------------------------------------------------
// The service interface

// Results: 0 on success, -22 for every refusal, -12 when Init cannot create
// its storages. While not initialised every request is refused. One object
// may be used by several threads: each operation holds the object's lock for
// its whole run. The slot order of the virtual table is an interface.
class VELK_EXPORT VelkKezInterface {
 public:
  // Slots 1 and 2 (complete and deleting destructor).
  virtual ~VelkKezInterface() {}
  // Slot 3: reads the calibration files of `panel_name` into the list of
  // colour modes ("" selects the panel-independent files).
  virtual int Init(const std::string& panel_name) = 0;
  // Slot 4: marks the object uninitialised; keeps its data.
  virtual int DeInit() = 0;
  // Slot 5: a set-property request (kPostBlend*Config).
  virtual int SetProperty(const VelkKezPayload& payload) = 0;
  // Slot 6: a get-property request (kModesList, kPbDitherHwConfig).
  virtual int GetProperty(VelkKezPayload* payload) = 0;
  // Slot 7: an operation on one mode (kModeRenderIntent, kModeSwAssets).
  virtual int ProcessOps(VelkKezOps op, const VelkKezPayload& input,
                         VelkKezPayload* output) = 0;
};

// ---------------------------------------------------------------------------
// Layout checks: a drift here corrupts memory in the caller.

static_assert(sizeof(VelkKezProperty) == 4 && sizeof(VelkKezOps) == 4,
              "codes are 32-bit");

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

static_assert(sizeof(VelkKezPayload) == 24, "VelkKezPayload");
static_assert(offsetof(VelkKezPayload, version) == 0, "VelkKezPayload");
static_assert(offsetof(VelkKezPayload, len) == 4, "VelkKezPayload");
static_assert(offsetof(VelkKezPayload, prop) == 8, "VelkKezPayload");
static_assert(offsetof(VelkKezPayload, payload) == 16, "VelkKezPayload");

static_assert(sizeof(ColorMode) == 72, "ColorMode");
static_assert(offsetof(ColorMode, gamut) == 0, "ColorMode");
static_assert(offsetof(ColorMode, gamma) == 4, "ColorMode");
static_assert(offsetof(ColorMode, intent) == 8, "ColorMode");
static_assert(offsetof(ColorMode, asset_names) == 16, "ColorMode");
static_assert(offsetof(ColorMode, intent_name) == 40, "ColorMode");

static_assert(sizeof(ColorModeList) == 32, "ColorModeList");
static_assert(offsetof(ColorModeList, version) == 0, "ColorModeList");
static_assert(offsetof(ColorModeList, modes) == 8, "ColorModeList");

static_assert(sizeof(HwConfigPayload) == 64, "HwConfigPayload");
static_assert(offsetof(HwConfigPayload, version) == 0, "HwConfigPayload");
static_assert(offsetof(HwConfigPayload, name) == 8, "HwConfigPayload");
static_assert(offsetof(HwConfigPayload, config) == 40, "HwConfigPayload");
static_assert(offsetof(HwConfigPayload, size) == 56, "HwConfigPayload");

static_assert(sizeof(ModeRenderInputParams) == 2920, "ModeRenderInputParams");
static_assert(offsetof(ModeRenderInputParams, version) == 0,
              "ModeRenderInputParams");
static_assert(offsetof(ModeRenderInputParams, names) == 8,
              "ModeRenderInputParams");
static_assert(offsetof(ModeRenderInputParams, mode) == 32,
              "ModeRenderInputParams");
static_assert(offsetof(ModeRenderInputParams, mode) +
                      offsetof(ColorMode, asset_names) ==
                  48,
              "ModeRenderInputParams");
static_assert(offsetof(ModeRenderInputParams, reserved) == 104,
              "ModeRenderInputParams");

static_assert(sizeof(HwConfigOutputParams) == 32, "HwConfigOutputParams");
static_assert(offsetof(HwConfigOutputParams, version) == 0,
              "HwConfigOutputParams");
static_assert(offsetof(HwConfigOutputParams, hw_assets) == 8,
              "HwConfigOutputParams");

static_assert(sizeof(HwCapability) == 56, "HwCapability");

static_assert(sizeof(PostBlendHwCaps) == 40, "PostBlendHwCaps");
static_assert(offsetof(PostBlendHwCaps, size) == 0, "PostBlendHwCaps");
static_assert(offsetof(PostBlendHwCaps, num_of_entries) == 4,
              "PostBlendHwCaps");
static_assert(offsetof(PostBlendHwCaps, bit_depth) == 8, "PostBlendHwCaps");
static_assert(offsetof(PostBlendHwCaps, caps) == 16, "PostBlendHwCaps");

static_assert(sizeof(PccConfig) == 280, "PccConfig");
static_assert(offsetof(PccConfig, size) == 0, "PccConfig");
static_assert(offsetof(PccConfig, enable) == 4, "PccConfig");
static_assert(offsetof(PccConfig, data) == 8, "PccConfig");

static_assert(sizeof(GamutConfig) == 117936, "GamutConfig");
static_assert(offsetof(GamutConfig, size) == 0, "GamutConfig");
static_assert(offsetof(GamutConfig, enable) == 4, "GamutConfig");
static_assert(offsetof(GamutConfig, data) == 8, "GamutConfig");

static_assert(sizeof(PaConfig) == 15752, "PaConfig");
static_assert(offsetof(PaConfig, size) == 0, "PaConfig");
static_assert(offsetof(PaConfig, enable) == 4, "PaConfig");
static_assert(offsetof(PaConfig, data) == 8, "PaConfig");

static_assert(sizeof(DitherConfig) == 96, "DitherConfig");
static_assert(offsetof(DitherConfig, size) == 0, "DitherConfig");
static_assert(offsetof(DitherConfig, enable) == 4, "DitherConfig");
static_assert(offsetof(DitherConfig, data) == 8, "DitherConfig");

static_assert(sizeof(PaDitherConfig) == 88, "PaDitherConfig");
static_assert(offsetof(PaDitherConfig, size) == 0, "PaDitherConfig");
static_assert(offsetof(PaDitherConfig, enable) == 4, "PaDitherConfig");
static_assert(offsetof(PaDitherConfig, data) == 8, "PaDitherConfig");

static_assert(sizeof(GammaPostBlendConfig) == 144, "GammaPostBlendConfig");
static_assert(offsetof(GammaPostBlendConfig, size) == 0,
              "GammaPostBlendConfig");
static_assert(offsetof(GammaPostBlendConfig, enable) == 4,
              "GammaPostBlendConfig");
static_assert(offsetof(GammaPostBlendConfig, c0) == 8, "GammaPostBlendConfig");
static_assert(offsetof(GammaPostBlendConfig, c1) == 32, "GammaPostBlendConfig");
static_assert(offsetof(GammaPostBlendConfig, c2) == 56, "GammaPostBlendConfig");
static_assert(offsetof(GammaPostBlendConfig, dither_enable) == 80,
              "GammaPostBlendConfig");
static_assert(offsetof(GammaPostBlendConfig, dither_strength) == 84,
              "GammaPostBlendConfig");
static_assert(offsetof(GammaPostBlendConfig, caps) == 88,
              "GammaPostBlendConfig");

static_assert(sizeof(DETuningConfig) == 60 && alignof(DETuningConfig) == 4,
              "DETuningConfig");
static_assert(offsetof(DETuningConfig, size) == 0, "DETuningConfig");
static_assert(offsetof(DETuningConfig, enable) == 4, "DETuningConfig");
static_assert(offsetof(DETuningConfig, de_enable) == 8, "DETuningConfig");
static_assert(offsetof(DETuningConfig, params) == 12, "DETuningConfig");
static_assert(offsetof(DETuningConfig, reserved) == 56, "DETuningConfig");

static_assert(sizeof(HdrConfig) == 40, "HdrConfig");
static_assert(offsetof(HdrConfig, size) == 0, "HdrConfig");
static_assert(offsetof(HdrConfig, blob) == 8, "HdrConfig");

static_assert(sizeof(GameConfig) == 40, "GameConfig");
static_assert(offsetof(GameConfig, size) == 0, "GameConfig");
static_assert(offsetof(GameConfig, enable) == 4, "GameConfig");
static_assert(offsetof(GameConfig, blob) == 8, "GameConfig");

#pragma GCC diagnostic pop

}  // namespace velk

// The service factory. (2, 0) is the only version pair served: it returns a
// new, uninitialised service object that the caller owns and destroys
// through the virtual destructor. Any other pair returns null.
extern "C" VELK_EXPORT velk::VelkKezInterface* GetVelkKezInterface(
    int major_version, int minor_version);

#endif  // VELK_SERVICE_VELK_KEZ_INTERFACE_H_
