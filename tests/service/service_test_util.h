// Display modes, payloads and request records for the service tests.
#ifndef VELK_TESTS_SERVICE_SERVICE_TEST_UTIL_H_
#define VELK_TESTS_SERVICE_SERVICE_TEST_UTIL_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "records/disp_feature.h"
#include "records/disp_mode.h"
#include "service/velk_kez_interface.h"

namespace velk::test {

using Bytes = std::vector<uint8_t>;

// `size` bytes 1, 2, 3, ... (wrapping), so that cuts and offsets show.
inline Bytes Pattern(size_t size, uint8_t first = 1) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// A gamma-table payload of `words` words (the full 3075 by default): flags
// in word 0, `n` in word 1, and entry i of channel c equal to
// base + 10000 * c + i.
inline Bytes GammaPayload(uint32_t flags, uint32_t n, uint32_t base = 100,
                          size_t words = 3075) {
  std::vector<uint32_t> w(words, 0);
  if (words > 0) w[0] = flags;
  if (words > 1) w[1] = n;
  const size_t starts[3] = {3, 1027, 2051};
  for (uint32_t c = 0; c < 3; ++c) {
    for (uint32_t i = 0; i < 1024 && starts[c] + i < words; ++i) {
      w[starts[c] + i] = base + 10000 * c + i;
    }
  }
  Bytes bytes(words * 4);
  if (!bytes.empty()) std::memcpy(bytes.data(), w.data(), bytes.size());
  return bytes;
}

// A feature of `type` owning a copy of `payload` (none when empty).
inline std::unique_ptr<orv::DispFeature> MakeFeature(uint32_t type,
                                                     const Bytes& payload,
                                                     bool disable = false) {
  std::unique_ptr<orv::DispFeature> feature(
      orv::DispFeature::Init(type, static_cast<int>(payload.size()), disable));
  if (!payload.empty()) {
    std::memcpy(feature->raw_data, payload.data(), payload.size());
  }
  return feature;
}

// A display mode with the given words ("" leaves a word empty).
inline std::unique_ptr<orv::DispMode> MakeMode(const char* gamut,
                                               const char* range,
                                               const char* quality,
                                               int render_intent = -1) {
  auto mode = std::make_unique<orv::DispMode>();
  std::strncpy(mode->mode_info.color_gamut, gamut, orv::kModeStringLength - 1);
  std::strncpy(mode->mode_info.dynamic_range, range,
               orv::kModeStringLength - 1);
  std::strncpy(mode->mode_info.picture_quality, quality,
               orv::kModeStringLength - 1);
  mode->mode_info.render_intent = render_intent;
  return mode;
}

// Puts a feature of `type` with `payload` into the mode's slot.
inline void AddFeature(orv::DispMode* mode, uint32_t type, const Bytes& payload,
                       bool disable = false) {
  delete mode->features[type];
  mode->features[type] = MakeFeature(type, payload, disable).release();
}

inline ColorMode Mode(int gamut, int gamma, int intent, size_t names = 0) {
  ColorMode mode;
  mode.gamut = gamut;
  mode.gamma = gamma;
  mode.intent = intent;
  mode.asset_names.assign(names, "PostBlendHdrBlob");
  return mode;
}

// A request payload pointing at `record`, with the record's size as len.
template <typename T>
VelkKezPayload PayloadOf(T* record, uint32_t prop = 0) {
  VelkKezPayload payload;
  payload.len = sizeof(T);
  payload.prop = static_cast<VelkKezProperty>(prop);
  payload.payload = record;
  return payload;
}

// The configuration record of an asset, typed.
template <typename T>
const T& ConfigOf(const HwConfigPayload& asset) {
  return *static_cast<const T*>(asset.config.get());
}

inline std::vector<std::string> NamesOf(
    const std::vector<HwConfigPayload>& assets) {
  std::vector<std::string> names;
  for (const HwConfigPayload& asset : assets) names.push_back(asset.name);
  return names;
}

}  // namespace velk::test

#endif  // VELK_TESTS_SERVICE_SERVICE_TEST_UTIL_H_
