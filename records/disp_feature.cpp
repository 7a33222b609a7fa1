// One hardware-feature payload of a display mode.
#include "records/disp_feature.h"

#include <cstring>
#include <memory>

#include "records/array_count.h"
#include "records/unfilled_feature.h"

namespace orv {

namespace {

DispFeature* NewFeature(uint32_t feature_type, int data_size, bool disable,
                        bool zeroed) {
  std::unique_ptr<DispFeature> feature(new DispFeature(
      disable, feature_type, static_cast<uint32_t>(data_size), nullptr));
  if (data_size == 0) return feature.release();
  const size_t count = ArrayCount(data_size);
  feature->raw_data = zeroed ? new uint8_t[count]() : new uint8_t[count];
  feature->owns_data = true;
  return feature.release();
}

}  // namespace

DispFeature::DispFeature() : DispFeature(false, 0, 0, nullptr) {}

DispFeature::DispFeature(bool disable, uint32_t feature_type,
                         uint32_t data_size, uint8_t* raw_data)
    : disable(disable),
      feature_type(feature_type),
      data_size(data_size),
      raw_data(raw_data),
      owns_data(false) {}

DispFeature::~DispFeature() {
  if (owns_data && raw_data != nullptr) {
    delete[] raw_data;
    raw_data = nullptr;
  }
}

DispFeature* DispFeature::Init(uint32_t feature_type, int data_size,
                               bool disable) {
  return NewFeature(feature_type, data_size, disable, true);
}

DispFeature* NewUnfilledFeature(uint32_t feature_type, int data_size,
                                bool disable) {
  return NewFeature(feature_type, data_size, disable, false);
}

int DispFeature::CopyFeature(DispFeature* src) {
  disable = src->disable;
  feature_type = src->feature_type;
  data_size = src->data_size;
  // This test comes before the null checks because features made by Init with size 0 have no
  // buffer; copying one of them must succeed, not return -22.
  if (data_size == 0) return 0;
  if (raw_data == nullptr || src->raw_data == nullptr) return -22;
  std::memcpy(raw_data, src->raw_data, data_size);
  return 0;
}

}  // namespace orv
