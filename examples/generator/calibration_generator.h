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

// Payload sizes of the features, as the hardware blocks take them (the
// room of each block's configuration record).
constexpr int kPccPayloadSize = 272;
constexpr int kGamutPayloadSize = 117928;
constexpr int kGammaTablePayloadSize = 12300;  // 3075 words
constexpr int kPaPayloadSize = 15744;
constexpr int kDitherPayloadSize = 88;
constexpr int kPaDitherPayloadSize = 80;
constexpr int kDePayloadSize = 44;
constexpr int kMergeOnlyPayloadSize = 64;  // feature type 4

// What the generated payloads hold, in 32-bit words of the platform's byte
// order unless stated otherwise. A payload larger than its content is
// filled up with zeros.
//  - PCC: three rows (red, green, blue output) of eleven Q15 coefficients
//    (constant, r, g, b, rg, gb, rb, rr, gg, bb, rgb).
//  - 3D LUT: points per axis (17) and bit depth (12), then 17^3 entries of
//    three 16-bit codes, blue fastest: 29486 bytes.
//  - Picture adjustment: hue, saturation, value and contrast, then six
//    memory-colour zones of centre hue, width, saturation and value gain.
//  - Dither: enable, red, green and blue bit depth, temporal flag, a 4x4
//    matrix of thresholds and a strength.
//  - Picture-adjustment dither: strength, offset and a 4x4 matrix.
//  - Detail enhancement: level, clip, four thresholds and five curve points.
//  - HDR blob: version, peak and minimum luminance (nits, 1/10000 nit), the
//    number of tone-curve points (64) and the curve.
//  - Game blob: version, low-latency flag, shadow boost, the number of
//    curve points (32) and the curve.
//  - Type 4 (factory measurement): white point x and y (x10000), peak
//    luminance (nits) and measured gamma (x100).
constexpr int kGamut3DLutContentSize = 8 + 17 * 17 * 17 * 6;
constexpr int kPaContentSize = (4 + 6 * 4) * 4;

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
  // Payload sizes of the 3D LUT and the picture adjustment; the example
  // panel uses the size of their content, the benchmarks the full room.
  int gamut_payload_size = kGamutPayloadSize;
  int pa_payload_size = kPaPayloadSize;
  // Packets of a PCC LUT in the mode's own LUT set (0: no LUT set).
  int pcc_lut_packets = 0;
};

// A gamma-table payload (flags, entry count, three channels of 1024 words)
// for `entries` entries of a curve with exponent `gamma` over `bits` bits.
std::vector<uint8_t> GammaTablePayload(int entries, int bits, double gamma,
                                       bool dither, uint32_t dither_strength,
                                       double skew);

// Modes built from `specs`, with the content described above; `seed`
// varies the measured values a little from mode to mode, as a real panel
// does. The caller owns the result.
std::unique_ptr<orv::DispModes> BuildModes(const std::vector<ModeSpec>& specs,
                                           orv::ModeType type, uint32_t seed);

// A colour-temperature LUT: one packet per temperature from 2700 K to
// 10000 K (kelvin, then red, green and blue gains in Q16). The caller owns
// the result.
orv::PccLut* ColourTemperatureLut();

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
