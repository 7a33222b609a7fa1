// Builds calibration content for a panel: display modes with realistic
// features, from a fixed seed, and writes it through the library's own
// database writer.
//
// Used by the example panel, the benchmarks and the fuzz seed corpora, so
// that every calibration file in the repository comes from this one place.
#ifndef VELK_EXAMPLES_GENERATOR_CALIBRATION_GENERATOR_H_
#define VELK_EXAMPLES_GENERATOR_CALIBRATION_GENERATOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/disp_mode.h"
#include "xmldb/xml_database.h"

namespace velk::examples {

// Payload sizes of the features, as the hardware blocks take them.
constexpr int kPccPayloadSize = 272;
constexpr int kGamutPayloadSize = 117928;
constexpr int kGammaTablePayloadSize = 12300;  // 3075 words
constexpr int kPaPayloadSize = 15744;
constexpr int kDitherPayloadSize = 88;
constexpr int kPaDitherPayloadSize = 80;
constexpr int kDePayloadSize = 44;
constexpr int kMergeOnlyPayloadSize = 64;  // feature type 4

// Feature types.
enum : uint32_t {
  kFeaturePcc = 2,
  kFeatureGamut = 3,
  kFeatureMergeOnly = 4,
  kFeatureIgc = 7,
  kFeatureGc = 8,
  kFeaturePa = 14,
  kFeatureDither = 20,
  kFeaturePaDither = 22,
  kFeatureDe = 23,
  kFeatureHdrBlob = 28,
  kFeatureGameBlob = 29,
};

// What one generated mode looks like.
struct ModeSpec {
  int mode_id = 0;
  std::string name;
  std::string dynamic_range;    // "sdr", "hdr" or ""
  std::string color_gamut;      // "native", "srgb", "dcip3", ...
  std::string picture_quality;  // "standard", "vivid", ...
  int render_intent = -1;
  bool is_default = false;
  bool is_merge = true;
  bool hdr_blob = false;
  bool game_blob = false;
  // PCC, picture adjustment, dither, picture-adjustment dither and detail
  // enhancement; the 3D LUT and the two gamma tables are always present.
  bool hardware_features = true;
  // Feature type 4, which a factory mode needs to be merged.
  bool merge_feature = false;
  bool disable_dither = false;
};

// A gamma-table payload (flags, entry count, three channels of 1024 words)
// for `entries` entries of a curve with exponent `gamma` over `bits` bits.
std::vector<uint8_t> GammaTablePayload(int entries, int bits, double gamma,
                                       bool dither, uint32_t dither_strength,
                                       double skew);

// Modes built from `specs`; opaque payloads (PCC, 3D LUT, picture
// adjustment, dither, detail enhancement, blobs) are random bytes from
// `seed`. The caller owns the result.
std::unique_ptr<orv::DispModes> BuildModes(const std::vector<ModeSpec>& specs,
                                           orv::ModeType type, uint32_t seed);

// `count` modes of a generic (ids from 0) or factory (ids from 1000) file
// for benchmarks: every mode has every hardware feature (factory modes too,
// so they merge), some have HDR and game blobs, and their keys differ.
std::vector<ModeSpec> BenchmarkSpecs(int count, bool factory);

// Writes `modes` as the whole content of the panel's file of `type` (at its
// first candidate path, under the current filesystem root) with the
// database writer. Returns 0, or -22 with the database's messages.
int WriteCalibration(orv::FileType type, const char* panel,
                     orv::DispModes* modes);

}  // namespace velk::examples

#endif  // VELK_EXAMPLES_GENERATOR_CALIBRATION_GENERATOR_H_
