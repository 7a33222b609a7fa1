// Builds calibration content for a panel and writes it.
#include "examples/generator/calibration_generator.h"

#include <cmath>
#include <cstring>
#include <random>

namespace velk::examples {

namespace {

void PutWord(std::vector<uint8_t>* out, size_t index, uint32_t word) {
  std::memcpy(out->data() + index * 4, &word, 4);
}

orv::DispFeature* RandomFeature(uint32_t type, int size, std::mt19937* rng,
                                bool disable = false) {
  orv::DispFeature* f = orv::DispFeature::Init(type, size, disable);
  for (int i = 0; i < size; ++i) {
    f->raw_data[i] = static_cast<uint8_t>((*rng)() & 0xff);
  }
  return f;
}

orv::DispFeature* FeatureFrom(uint32_t type, const std::vector<uint8_t>& bytes) {
  orv::DispFeature* f =
      orv::DispFeature::Init(type, static_cast<int>(bytes.size()), false);
  std::memcpy(f->raw_data, bytes.data(), bytes.size());
  return f;
}

void CopyText(char* dst, const std::string& src) {
  std::strncpy(dst, src.c_str(), orv::kModeStringLength - 1);
  dst[orv::kModeStringLength - 1] = '\0';
}

}  // namespace

std::vector<uint8_t> GammaTablePayload(int entries, int bits, double gamma,
                                       bool dither, uint32_t dither_strength,
                                       double skew) {
  std::vector<uint8_t> out(kGammaTablePayloadSize, 0);
  uint32_t flags = (dither ? 1u : 0u) | ((dither_strength & 0xf) << 16);
  PutWord(&out, 0, flags);
  PutWord(&out, 1, static_cast<uint32_t>(entries));
  const double max_code = static_cast<double>((1u << bits) - 1);
  for (int channel = 0; channel < 3; ++channel) {
    // A measured panel differs slightly per channel.
    double g = gamma * (1.0 + skew * (channel - 1));
    for (int i = 0; i < entries; ++i) {
      double x = entries > 1 ? static_cast<double>(i) / (entries - 1) : 0.0;
      uint32_t code = static_cast<uint32_t>(std::lround(std::pow(x, g) * max_code));
      PutWord(&out, 3 + static_cast<size_t>(channel) * 1024 + i, code);
    }
  }
  return out;
}

std::unique_ptr<orv::DispModes> BuildModes(const std::vector<ModeSpec>& specs,
                                           orv::ModeType type, uint32_t seed) {
  int default_id = -1;
  for (const ModeSpec& s : specs) {
    if (s.is_default) default_id = s.mode_id;
  }
  std::unique_ptr<orv::DispModes> modes(orv::DispModes::Init(
      type, default_id, static_cast<int>(specs.size())));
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

    const double skew = 0.002 * static_cast<double>(rng() % 10);
    if (s.hardware_features) {
      m.features[kFeaturePcc] = RandomFeature(kFeaturePcc, kPccPayloadSize, &rng);
    }
    m.features[kFeatureGamut] =
        RandomFeature(kFeatureGamut, kGamutPayloadSize, &rng);
    if (s.merge_feature) {
      m.features[kFeatureMergeOnly] =
          RandomFeature(kFeatureMergeOnly, kMergeOnlyPayloadSize, &rng);
    }
    m.features[kFeatureIgc] =
        FeatureFrom(kFeatureIgc, GammaTablePayload(257, 12, 1.0 / 2.2, true,
                                                   3 + (rng() % 4), skew));
    m.features[kFeatureGc] = FeatureFrom(
        kFeatureGc, GammaTablePayload(1024, 10, 2.2, false, 0, skew));
    if (s.hardware_features) {
      m.features[kFeaturePa] = RandomFeature(kFeaturePa, kPaPayloadSize, &rng);
      m.features[kFeatureDither] = RandomFeature(
          kFeatureDither, kDitherPayloadSize, &rng, s.disable_dither);
      m.features[kFeaturePaDither] =
          RandomFeature(kFeaturePaDither, kPaDitherPayloadSize, &rng);
      m.features[kFeatureDe] = RandomFeature(kFeatureDe, kDePayloadSize, &rng);
    }
    if (s.hdr_blob) {
      m.features[kFeatureHdrBlob] =
          RandomFeature(kFeatureHdrBlob, 512 + rng() % 512, &rng);
    }
    if (s.game_blob) {
      m.features[kFeatureGameBlob] =
          RandomFeature(kFeatureGameBlob, 256 + rng() % 256, &rng);
    }
    uint32_t count = 0;
    for (orv::DispFeature* f : m.features) count += f != nullptr ? 1 : 0;
    m.num_features = count;
  }
  return modes;
}

std::vector<ModeSpec> BenchmarkSpecs(int count, bool factory) {
  static const char* const kGamuts[] = {"srgb", "dcip3", "native"};
  std::vector<ModeSpec> specs;
  for (int i = 0; i < count; ++i) {
    ModeSpec s;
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
  if (db->AddModes(modes) != 0) {
    db->CloseFile();
    return -22;
  }
  return db->SaveAndCloseFile();
}

}  // namespace velk::examples
