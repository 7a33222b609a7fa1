// One hardware-feature payload of a display mode.
#ifndef VELK_RECORDS_DISP_FEATURE_H_
#define VELK_RECORDS_DISP_FEATURE_H_

#include <cstdint>

#include "records/export.h"

namespace orv {

// A block of raw configuration bytes of one feature type (0 to 29). The
// feature owns `raw_data` only when `owns_data` is set (Init does that).
class VELK_EXPORT DispFeature {
 public:
  // All fields zero, false or null.
  DispFeature();
  // Stores the four values; the caller keeps `raw_data` (owns_data false).
  DispFeature(bool disable, uint32_t feature_type, uint32_t data_size,
              uint8_t* raw_data);
  // Frees `raw_data` when the feature owns it.
  ~DispFeature();

  // Owns a raw buffer: copies would free it twice.
  DispFeature(const DispFeature&) = delete;
  DispFeature& operator=(const DispFeature&) = delete;

  // A new feature with `data_size` zeroed, owned payload bytes (none and a
  // null `raw_data` for 0). A negative size throws the allocator's
  // exception; nothing leaks. The caller owns the result.
  static DispFeature* Init(uint32_t feature_type, int data_size, bool disable);

  // Copies `disable`, `feature_type` and `data_size` of `src` (always), then
  // its payload. Returns 0, or -22 when a payload is due and either buffer is
  // null. This feature's buffer must hold the source's `data_size` bytes.
  int CopyFeature(DispFeature* src);

  bool disable;
  uint32_t feature_type;
  uint32_t data_size;
  uint8_t* raw_data;
  bool owns_data;
};

}  // namespace orv

#endif  // VELK_RECORDS_DISP_FEATURE_H_
