// Selection of the mode combiner by system property.
#include "combine/combine_mode_interface.h"

#include <cstdint>
#include <cstdlib>

#include "combine/combine_mode_imp.h"
#include "combine/dummy_combine_mode_imp.h"
#include "platform/properties.h"

namespace {

constexpr char kModeCombineProperty[] = "vendor.display.velk.mode_combine";

// A positive decimal number (leading blanks allowed, as strtol skips them)
// switches merging on; absent, empty, zero, negative or non-numeric values
// leave it off. The value is taken as a signed 32-bit number.
bool MergingEnabled() {
  char value[PROPERTY_VALUE_MAX] = {};
  if (property_get(kModeCombineProperty, value, nullptr) <= 0) return false;
  return static_cast<int32_t>(std::strtol(value, nullptr, 10)) > 0;
}

}  // namespace

extern "C" orv::CombineModeInterface* GetCombineModeInterface(bool* enabled) {
  // Read at every call, so that a changed property takes effect at the next
  // initialisation of the service.
  *enabled = MergingEnabled();
  if (*enabled) return new orv::CombineModeImp();
  return new orv::DummyCombineModeImp();
}
