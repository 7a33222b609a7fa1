// Builds calibration content for a panel and writes it.
#include "examples/generator/calibration_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace velk::examples {

namespace {

// Turns mode descriptions into display modes with filled-in features and hands finished modes to
// the database writer. The feature builders write their content word by word into a zero-filled
// buffer of fixed size, then copy it into a newly allocated DispFeature that goes into the mode's
// slot for its type. BuildModes passes one random generator through the builders, so the order of
// the draws is part of the result: the same specs and seed give the same values, and an added or
// removed draw changes those after it.
constexpr int kLutPoints = 17;
constexpr int kLutBits = 12;
constexpr double kQ15 = 32768.0;
constexpr double kQ16 = 65536.0;

// A payload of `size` bytes (at least the content's size) built as 32-bit
// words; what the words do not cover stays zero.
class Payload {
 public:
  explicit Payload(size_t size) : bytes_(size, 0) {}
  void Word(uint32_t word) { Put(&word, 4); }
  void SignedWord(int32_t word) { Put(&word, 4); }
  void Half(uint16_t half) { Put(&half, 2); }
  void Words(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) Word(w);
  }
  orv::DispFeature* Feature(uint32_t type, bool disable = false) const {
    orv::DispFeature* f =
        orv::DispFeature::Init(type, static_cast<int>(bytes_.size()), disable);
    std::memcpy(f->raw_data, bytes_.data(), bytes_.size());
    return f;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  // A write that does not fit is dropped whole, yet the position still advances, so later writes
  // are dropped too and the buffer never grows. With 44 bytes and the position at 44, a further
  // word would end at 48 and is not copied.
  void Put(const void* data, size_t n) {
    if (at_ + n <= bytes_.size()) std::memcpy(bytes_.data() + at_, data, n);
    at_ += n;
  }
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

orv::DispFeature* FeatureFrom(uint32_t type,
                              const std::vector<uint8_t>& bytes) {
  orv::DispFeature* f =
      orv::DispFeature::Init(type, static_cast<int>(bytes.size()), false);
  std::memcpy(f->raw_data, bytes.data(), bytes.size());
  return f;
}

// A small random deviation of a measured value, -spread to +spread.
double Jitter(std::mt19937* rng, double spread) {
  // The remainder is 0 to 2000, giving steps of a thousandth of the spread: 1500 with spread 6
  // yields 3.0. The standard fixes the output of mt19937 but not that of its distributions, so
  // this stays the same across standard libraries.
  return spread * (static_cast<double>((*rng)() % 2001) / 1000.0 - 1.0);
}

int32_t Q15(double v) { return static_cast<int32_t>(std::lround(v * kQ15)); }

using Matrix = double[3][3];

// The colour matrix that maps the panel's native primaries to the gamut a
// mode targets: the panel is wider than sRGB and a little narrower than
// DCI-P3.
void GamutMatrix(const std::string& gamut, Matrix m) {
  static const Matrix kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Each row adds up to 1, so full white stays white: 0.80 + 0.17 + 0.03 = 1. Keep this when
  // changing a coefficient.
  static const Matrix kSrgb = {
      {0.80, 0.17, 0.03}, {0.04, 0.92, 0.04}, {0.01, 0.06, 0.93}};
  static const Matrix kDcip3 = {
      {0.94, 0.05, 0.01}, {0.02, 0.96, 0.02}, {0.00, 0.03, 0.97}};
  // A gamut without a matrix here, such as "native" or an empty name, gets the identity.
  const Matrix* src = &kIdentity;
  if (gamut == "srgb") src = &kSrgb;
  if (gamut == "dcip3") src = &kDcip3;
  std::memcpy(m, *src, sizeof(Matrix));
}

// The gain scales a whole row, that is, one output channel: 0.92 with gain 0.98 is stored as
// 29544. Three rows of 11 words take 132 bytes; the rest of the payload stays zero.
orv::DispFeature* PccFeature(const Matrix m, double white_gain[3]) {
  Payload p(kPccPayloadSize);
  for (int row = 0; row < 3; ++row) {
    p.SignedWord(0);  // constant
    for (int col = 0; col < 3; ++col) {
      p.SignedWord(Q15(m[row][col] * white_gain[row]));
    }
    for (int k = 0; k < 7; ++k) p.SignedWord(0);  // higher-order terms
  }
  return p.Feature(kFeaturePcc);
}

// Entry (r, g, b) starts at byte 8 + 6 * ((r * 17 + g) * 17 + b), so (1, 0, 0) is at 1742. A size
// below kGamut3DLutContentSize would lose the last entries.
orv::DispFeature* Gamut3DLutFeature(const Matrix m, int size) {
  Payload p(static_cast<size_t>(size));
  p.Words({kLutPoints, kLutBits});
  const double top = (1 << kLutBits) - 1;
  for (int r = 0; r < kLutPoints; ++r) {
    for (int g = 0; g < kLutPoints; ++g) {
      for (int b = 0; b < kLutPoints; ++b) {
        // The divisor is kLutPoints - 1, so that the last grid point is exactly 1.0; change both
        // together.
        const double in[3] = {r / 16.0, g / 16.0, b / 16.0};
        for (int c = 0; c < 3; ++c) {
          double v = m[c][0] * in[0] + m[c][1] * in[1] + m[c][2] * in[2];
          // The varied diagonal can push a sum above 1: 1.004 would become code 4111, beyond the
          // 12-bit maximum of 4095.
          v = std::min(1.0, std::max(0.0, v));
          p.Half(static_cast<uint16_t>(std::lround(v * top)));
        }
      }
    }
  }
  return p.Feature(kFeatureGamut);
}

orv::DispFeature* PaFeature(std::mt19937* rng, int size) {
  Payload p(static_cast<size_t>(size));
  p.SignedWord(0);                                                   // hue
  p.Word(static_cast<uint32_t>(100 + std::lround(Jitter(rng, 6))));  // sat
  p.SignedWord(0);                                                   // value
  p.Word(100);                                                       // contrast
  // Memory colours: skin, sky, foliage, sunset, sea, snow.
  static const uint32_t kZones[6][4] = {
      {20, 30, 104, 100}, {210, 40, 110, 100}, {110, 40, 108, 100},
      {35, 20, 106, 102}, {190, 30, 106, 100}, {0, 360, 96, 104}};
  for (const auto& z : kZones) p.Words({z[0], z[1], z[2], z[3]});
  return p.Feature(kFeaturePa);
}

const uint32_t kBayer4x4[16] = {0, 8,  2, 10, 12, 4, 14, 6,
                                3, 11, 1, 9,  15, 7, 13, 5};

// Disabling sets only the flag of the feature; the enable word in the payload stays 1. The 22
// words fill the 88 bytes exactly, so there is no room for another.
orv::DispFeature* DitherFeature(bool disable) {
  Payload p(kDitherPayloadSize);
  p.Words({1, 8, 8, 8, 1});  // enable, bit depth r g b, temporal
  for (uint32_t t : kBayer4x4) p.Word(t);
  p.Word(4);  // strength
  return p.Feature(kFeatureDither, disable);
}

orv::DispFeature* PaDitherFeature() {
  Payload p(kPaDitherPayloadSize);
  p.Words({2, 0});  // strength, offset
  for (uint32_t t : kBayer4x4) p.Word(t);
  return p.Feature(kFeaturePaDither);
}

orv::DispFeature* DeFeature(std::mt19937* rng) {
  Payload p(kDePayloadSize);
  p.Word(static_cast<uint32_t>(64 + std::lround(Jitter(rng, 8))));  // level
  p.Words({255, 8, 16, 32, 64, 0, 32, 64, 48, 16});
  return p.Feature(kFeatureDe);
}

orv::DispFeature* HdrBlobFeature() {
  constexpr int kPoints = 64;
  Payload p(16 + kPoints * 4);
  p.Words({1, 1000, 50, kPoints});
  for (int i = 0; i < kPoints; ++i) {
    // A tone curve that rolls off towards the panel's peak.
    double x = 4.0 * i / (kPoints - 1);
    // The curve reaches exactly 1 at the last point: 4 * 1.25 / 5. Point 21, with x = 1.333, gives
    // 0.619 and is stored as 40569.
    double y = x * (1.0 + x / 16.0) / (1.0 + x);  // 1 at x = 4
    p.Word(static_cast<uint32_t>(std::lround(std::min(1.0, y) * 65535)));
  }
  return p.Feature(kFeatureHdrBlob);
}

orv::DispFeature* GameBlobFeature() {
  constexpr int kPoints = 32;
  Payload p(16 + kPoints * 4);
  p.Words({1, 1, 12, kPoints});  // version, low latency, shadow boost
  for (int i = 0; i < kPoints; ++i) {
    double x = static_cast<double>(i) / (kPoints - 1);
    // An exponent below 1 lifts the dark end: point 1 becomes 66 where a straight line would give
    // 33. The ends stay at 0 and 1023.
    p.Word(static_cast<uint32_t>(std::lround(std::pow(x, 0.8) * 1023)));
  }
  return p.Feature(kFeatureGameBlob);
}

orv::DispFeature* MeasurementFeature(std::mt19937* rng) {
  Payload p(kMergeOnlyPayloadSize);
  p.Word(static_cast<uint32_t>(3127 + std::lround(Jitter(rng, 15))));
  p.Word(static_cast<uint32_t>(3290 + std::lround(Jitter(rng, 15))));
  p.Word(static_cast<uint32_t>(480 + std::lround(Jitter(rng, 20))));
  p.Word(static_cast<uint32_t>(220 + std::lround(Jitter(rng, 4))));
  return p.Feature(kFeatureMergeOnly);
}

// Gains of a colour temperature, from warm to cool, relative to 6500 K.
void TemperatureGains(double kelvin, double gains[3]) {
  // t runs from 0 to 1 between 2700 and 6500 K, u between 6500 and 10000 K; outside these ranges
  // they are clamped. At 6500 K all gains are 1, at 2700 K they are 1, 0.82 and 0.55, at 10000 K
  // 0.75, 0.92 and 1.
  double t =
      std::min(1.0, std::max(0.0, (kelvin - 2700.0) / (6500.0 - 2700.0)));
  double u =
      std::min(1.0, std::max(0.0, (kelvin - 6500.0) / (10000.0 - 6500.0)));
  gains[0] = 1.0 - 0.25 * u;
  gains[1] = 0.82 + 0.18 * t - 0.08 * u;
  gains[2] = 0.55 + 0.45 * t;
}

void CopyText(char* dst, const std::string& src) {
  std::strncpy(dst, src.c_str(), orv::kModeStringLength - 1);
  // strncpy writes no terminator when the source fills the room, so a longer text is cut and ended
  // here.
  dst[orv::kModeStringLength - 1] = '\0';
}

void FillTemperaturePackets(orv::PccLut* lut) {
  static const int kKelvin[] = {2700, 3000, 3500, 4000, 4500, 5000,
                                5500, 6000, 6500, 7500, 9300, 10000};
  for (int i = 0; i < lut->num_packets; ++i) {
    double gains[3];
    // The 12 is the length of the table above. A LUT with more packets starts again at 2700 K.
    int kelvin = kKelvin[i % 12];
    TemperatureGains(kelvin, gains);
    orv::PccPacket& packet = lut->packets[i];
    packet.words[0] = static_cast<uint32_t>(kelvin);
    for (int c = 0; c < 3; ++c) {
      packet.words[c + 1] = static_cast<uint32_t>(std::lround(gains[c] * kQ16));
    }
  }
}

}  // namespace

std::vector<uint8_t> GammaTablePayload(int entries, int bits, double gamma,
                                       bool dither, uint32_t dither_strength,
                                       double skew) {
  Payload p(kGammaTablePayloadSize);
  // Bit 0 is the dither flag and bits 16 to 19 hold the strength: dither on with strength 5 gives
  // 0x50001. Higher strength bits are masked off.
  p.Word((dither ? 1u : 0u) | ((dither_strength & 0xf) << 16));
  p.Word(static_cast<uint32_t>(entries));
  p.Word(0);
  const double max_code = static_cast<double>((1u << bits) - 1);
  for (int channel = 0; channel < 3; ++channel) {
    // A measured panel differs slightly per channel.
    double g = gamma * (1.0 + skew * (channel - 1));
    // The loop covers all 1024 words whatever the entry count, so channel c always starts at word
    // 3 + 1024 * c. With 257 entries, 767 zeros follow; more than 1024 entries would not fit this
    // layout.
    for (int i = 0; i < 1024; ++i) {
      uint32_t code = 0;
      if (i < entries) {
        // A single entry would divide by zero, so it takes x = 0. Otherwise the last entry is x =
        // 1 and reaches the highest code.
        double x = entries > 1 ? static_cast<double>(i) / (entries - 1) : 0.0;
        code = static_cast<uint32_t>(std::lround(std::pow(x, g) * max_code));
      }
      p.Word(code);
    }
  }
  return p.bytes();
}

orv::PccLut* ColourTemperatureLut() {
  orv::PccLut* lut = orv::PccLut::Init(12);
  FillTemperaturePackets(lut);
  return lut;
}

std::unique_ptr<orv::DispModes> BuildModes(const std::vector<ModeSpec>& specs,
                                           orv::ModeType type, uint32_t seed) {
  int default_id = -1;
  for (const ModeSpec& s : specs) {
    // With several defaults the last one wins; with none the id stays -1.
    if (s.is_default) default_id = s.mode_id;
  }
  std::unique_ptr<orv::DispModes> modes(
      orv::DispModes::Init(type, default_id, static_cast<int>(specs.size())));
  std::mt19937 rng(seed);
  for (size_t i = 0; i < specs.size(); ++i) {
    const ModeSpec& s = specs[i];
    orv::DispMode& m = modes->modes[i];
    m.mode_info.mode_id = s.mode_id;
    CopyText(m.mode_info.name, s.name);
    CopyText(m.mode_info.dynamic_range, s.dynamic_range);
    CopyText(m.mode_info.color_gamut, s.color_gamut);
    CopyText(m.mode_info.picture_quality, s.picture_quality);
    m.mode_info.render_intent = s.render_intent;
    m.mode_info.is_default_mode = s.is_default;
    m.mode_info.is_merge = s.is_merge;
    m.mode_info.is_app_mode = type == orv::kModeTypeApp;

    // Inverse gamma decodes the input to linear light (exponent 2.2), gamma
    // encodes the result for the panel (1 / 2.2).
    const double skew = 0.002 * static_cast<double>(rng() % 10);
    Matrix matrix;
    GamutMatrix(s.color_gamut, matrix);
    for (int c = 0; c < 3; ++c) matrix[c][c] *= 1.0 + Jitter(&rng, 0.004);
    // Green lies within 0.995 to 1.005, blue is 1, 0.98 or 0.96. A braced list is evaluated left
    // to right, which fixes the order of the two draws.
    double white_gain[3] = {1.0, 1.0 - Jitter(&rng, 0.01) * 0.5,
                            1.0 - 0.02 * (rng() % 3)};
    if (s.hardware_features) {
      m.features[kFeaturePcc] = PccFeature(matrix, white_gain);
    }
    m.features[kFeatureGamut] = Gamut3DLutFeature(matrix, s.gamut_payload_size);
    // Takes four draws, so switching it changes the random values that follow, in this mode and
    // later ones.
    if (s.merge_feature)
      m.features[kFeatureMergeOnly] = MeasurementFeature(&rng);
    m.features[kFeatureIgc] = FeatureFrom(
        kFeatureIgc,
        GammaTablePayload(257, 12, 2.2, true, 3 + (rng() % 4), skew));
    m.features[kFeatureGc] = FeatureFrom(
        kFeatureGc, GammaTablePayload(1024, 10, 1.0 / 2.2, false, 0, skew));
    if (s.hardware_features) {
      m.features[kFeaturePa] = PaFeature(&rng, s.pa_payload_size);
      m.features[kFeatureDither] = DitherFeature(s.disable_dither);
      m.features[kFeaturePaDither] = PaDitherFeature();
      m.features[kFeatureDe] = DeFeature(&rng);
    }
    if (s.hdr_blob) m.features[kFeatureHdrBlob] = HdrBlobFeature();
    if (s.game_blob) m.features[kFeatureGameBlob] = GameBlobFeature();
    uint32_t count = 0;
    // Counted from the filled slots, so the number agrees with them whichever options were on:
    // eight for a mode with only the hardware features added.
    for (orv::DispFeature* f : m.features) count += f != nullptr ? 1 : 0;
    m.num_features = count;
    if (s.pcc_lut_packets > 0) {
      // Has to come before AddLut, which is called through m.luts.
      m.AllocateLuts();
      m.luts->AddLut(orv::kLutTypePcc, s.pcc_lut_packets);
      FillTemperaturePackets(m.luts->luts[orv::kLutTypePcc]->lut);
    }
  }
  return modes;
}

std::vector<ModeSpec> BenchmarkSpecs(int count, bool factory) {
  static const char* const kGamuts[] = {"srgb", "dcip3", "native"};
  std::vector<ModeSpec> specs;
  for (int i = 0; i < count; ++i) {
    ModeSpec s;
    // Up to 1000 modes, the ids stay within the ranges the mode combiner accepts: 0 to 999 and
    // 1000 to 1999.
    s.mode_id = (factory ? 1000 : 0) + i;
    s.name = (factory ? "Factory mode " : "Mode ") + std::to_string(i);
    s.color_gamut = kGamuts[i % 3];
    s.hdr_blob = i % 8 == 5;
    s.game_blob = i % 8 == 6;
    s.dynamic_range = s.hdr_blob ? "hdr" : "sdr";
    s.merge_feature = factory;
    s.picture_quality = i % 2 == 0 ? "vivid" : "cinema";
    s.render_intent = i;  // distinct keys: every mode is listed
    s.is_default = i == 0;
    specs.push_back(s);
  }
  return specs;
}

int WriteCalibration(orv::FileType type, const char* panel,
                     orv::DispModes* modes) {
  std::unique_ptr<orv::XmlDatabase> db(orv::XmlDatabase::Init(type, panel));
  if (!db) return -22;
  if (db->EditFile() != 0) return -22;
  // When adding fails, the file is closed without the save step. The modes are not freed here on
  // either path.
  if (db->AddModes(modes) != 0) {
    db->CloseFile();
    return -22;
  }
  return db->SaveAndCloseFile();
}

}  // namespace velk::examples
