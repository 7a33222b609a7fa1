// A caller of the colour-mode service, built against its public header
// only: lists the colour modes of a panel and fetches the assets of each.
//
//   list_modes <panel name>
//
// Prints one line per mode and one per asset; prints FAILED and exits with
// 1 when a request is refused.
#include <cstdio>
#include <memory>
#include <string>

#include "service/velk_kez_interface.h"

namespace {

int Fail(const char* what, int ret) {
  std::printf("FAILED: %s returned %d\n", what, ret);
  return 1;
}

// Appends the assets of `mode` that operation `op` returns to `assets`.
int FetchAssets(velk::VelkKezInterface* service, velk::VelkKezOps op,
                const velk::ColorMode& mode,
                velk::HwConfigOutputParams* assets) {
  velk::ModeRenderInputParams input;
  input.mode = mode;
  velk::VelkKezPayload in;
  in.len = sizeof(input);
  in.payload = &input;
  velk::VelkKezPayload out;
  out.len = sizeof(*assets);
  out.payload = assets;
  return service->ProcessOps(op, in, &out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string panel = argc > 1 ? argv[1] : "";
  std::unique_ptr<velk::VelkKezInterface> service(GetVelkKezInterface(2, 0));
  if (service == nullptr) return Fail("GetVelkKezInterface", 0);
  int ret = service->Init(panel);
  if (ret != 0) return Fail("Init", ret);

  velk::ColorModeList list;
  velk::VelkKezPayload payload;
  payload.len = sizeof(list);
  payload.prop = velk::kModesList;
  payload.payload = &list;
  ret = service->GetProperty(&payload);
  if (ret != 0) return Fail("GetProperty(kModesList)", ret);

  std::printf("panel %s: %zu modes\n", panel.c_str(), list.modes.size());
  for (const velk::ColorMode& mode : list.modes) {
    std::printf("mode gamut %d gamma %d intent %d (%s)%s\n", mode.gamut,
                mode.gamma, mode.intent, mode.intent_name.c_str(),
                mode.asset_names.empty() ? "" : " hdr");
    velk::HwConfigOutputParams assets;
    ret = FetchAssets(service.get(), velk::kModeRenderIntent, mode, &assets);
    if (ret != 0) return Fail("ProcessOps(kModeRenderIntent)", ret);
    ret = FetchAssets(service.get(), velk::kModeSwAssets, mode, &assets);
    if (ret != 0) return Fail("ProcessOps(kModeSwAssets)", ret);
    for (const velk::HwConfigPayload& asset : assets.hw_assets) {
      // Every configuration record begins with its own size.
      const uint32_t record_size =
          *static_cast<const uint32_t*>(asset.config.get());
      std::printf("  asset %s size %u record %u\n", asset.name.c_str(),
                  asset.size, record_size);
    }
  }
  return 0;
}
