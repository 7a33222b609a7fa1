// Fuzz target: the whole service path.
//
// The fuzzed bytes are split at the first kFactoryMarker into the generic
// and the factory calibration file of the panel-independent names (no
// marker: no factory file). With mode merging on, the service is
// initialised, lists its modes, runs both operations on every listed mode
// and fetches the dither asset after each. Every request must succeed, and
// every asset it hands out must be whole. Then the post-blend gamma tables
// are resized and Init runs again over the same files. Each round, from
// Init to the last request, stays within its allocation budget for the
// input (fuzz/allocation_budget.h): it holds the two files' reads at once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "fuzz/allocation_budget.h"
#include "fuzz/fuzz_support.h"
#include "platform/properties.h"
#include "service/velk_kez_interface.h"

namespace {

using velk::fuzz::Check;

const std::set<std::string>& AssetNames() {
  static const std::set<std::string> names = {
      velk::kPostBlendPcc,      velk::kPostBlendGamut, velk::kPostBlendIgc,
      velk::kPostBlendGc,       velk::kPostBlendPa,    velk::kPostBlendDither,
      velk::kPostBlendPaDither, velk::kPostBlendDE,    velk::kPostBlendHdrBlob,
      velk::kPostBlendGameBlob};
  return names;
}

// An asset names a known record, which begins with its own size, equal to
// the asset's size; every byte of the record is readable.
void CheckAsset(const velk::HwConfigPayload& asset) {
  Check(AssetNames().count(asset.name) == 1, "unknown asset " + asset.name);
  Check(asset.config != nullptr, asset.name + " without a record");
  uint32_t size = 0;
  std::memcpy(&size, asset.config.get(), sizeof(size));
  Check(size == asset.size,
        asset.name + ": record size differs from asset size");
  const volatile uint8_t* bytes =
      static_cast<const uint8_t*>(asset.config.get());
  unsigned sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum += bytes[i];
  (void)sum;
}

void SetTableSize(velk::VelkKezInterface* service, velk::VelkKezProperty prop,
                  uint32_t entries) {
  velk::PostBlendHwCaps caps;
  caps.num_of_entries = entries;
  caps.bit_depth = 10;
  velk::VelkKezPayload payload;
  payload.len = sizeof(caps);
  payload.prop = prop;
  payload.payload = &caps;
  Check(service->SetProperty(payload) == 0, "post-blend set-property refused");
}

void Exercise(velk::VelkKezInterface* service, size_t input_size) {
  velk::fuzz::AllocationBudget budget("Init and the requests", input_size,
                                      2 * velk::fuzz::kReadConstantBytes);
  Check(service->Init("") == 0, "Init failed");
  velk::ColorModeList list;
  Check(velk::fuzz::GetPropertyInto(service, velk::kModesList, &list) == 0,
        "GetModesList failed");
  for (const velk::ColorMode& mode : list.modes) {
    velk::HwConfigOutputParams hw;
    velk::HwConfigOutputParams sw;
    Check(velk::fuzz::ModeOps(service, velk::kModeRenderIntent, mode, &hw) == 0,
          "a listed mode is not found by kModeRenderIntent");
    Check(velk::fuzz::ModeOps(service, velk::kModeSwAssets, mode, &sw) == 0,
          "a listed mode is not found by kModeSwAssets");
    for (const auto& a : hw.hw_assets) CheckAsset(a);
    for (const auto& a : sw.hw_assets) CheckAsset(a);
    velk::HwConfigOutputParams dither;
    Check(velk::fuzz::GetPropertyInto(service, velk::kPbDitherHwConfig,
                                      &dither) == 0,
          "dither property failed");
    for (const auto& a : dither.hw_assets) CheckAsset(a);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::fuzz::SetUpOnce();
  static bool combine =
      property_set("vendor.display.velk.mode_combine", "1") == 0;
  Check(combine, "cannot turn merging on");

  velk::fuzz::WritePanelFiles(data, size);

  std::unique_ptr<velk::VelkKezInterface> service(GetVelkKezInterface(2, 0));
  Check(service != nullptr, "no service");
  Exercise(service.get(), size);
  const uint32_t entries = 1 + static_cast<uint32_t>(size % 1024);
  SetTableSize(service.get(), velk::kPostBlendGammaConfig, entries);
  SetTableSize(service.get(), velk::kPostBlendInvGammaConfig, 1025 - entries);
  Exercise(service.get(), size);
  Check(service->DeInit() == 0, "DeInit failed");
  return 0;
}
