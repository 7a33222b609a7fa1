// Requests built as a caller builds them: a payload record of 24 bytes with
// the length of the typed record behind it.
#include "bench/service_probe.h"

#include <cstdlib>

namespace velk::bench {

VelkKezInterface* NewService() {
  VelkKezInterface* service = GetVelkKezInterface(2, 0);
  if (service == nullptr) std::abort();
  return service;
}

int RequestModesList(VelkKezInterface* service, ColorModeList* list) {
  VelkKezPayload payload;
  payload.len = sizeof(ColorModeList);
  payload.prop = kModesList;
  payload.payload = list;
  return service->GetProperty(&payload);
}

std::vector<ColorMode> ListModes(VelkKezInterface* service) {
  ColorModeList list;
  if (RequestModesList(service, &list) != 0) return {};
  return list.modes;
}

size_t ListedModes(VelkKezInterface* service) {
  return ListModes(service).size();
}

int RequestAssets(VelkKezInterface* service, VelkKezOps op,
                  const ModeRenderInputParams& mode,
                  HwConfigOutputParams* out) {
  VelkKezPayload input;
  input.len = sizeof(ModeRenderInputParams);
  input.payload = const_cast<ModeRenderInputParams*>(&mode);
  VelkKezPayload output;
  output.len = sizeof(HwConfigOutputParams);
  output.payload = out;
  return service->ProcessOps(op, input, &output);
}

}  // namespace velk::bench
