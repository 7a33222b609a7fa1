// The few service calls the benchmarks make, through the public interface
// only, as the calling colour component makes them.
#ifndef VELK_BENCH_SERVICE_PROBE_H_
#define VELK_BENCH_SERVICE_PROBE_H_

#include <cstddef>
#include <vector>

#include "service/velk_kez_interface.h"

namespace velk::bench {

// A new, uninitialised service (GetVelkKezInterface(2, 0)); never null.
VelkKezInterface* NewService();

// The colour modes the service lists (kModesList); empty on a failure.
std::vector<ColorMode> ListModes(VelkKezInterface* service);
size_t ListedModes(VelkKezInterface* service);

// One kModesList request into `list`: the request's result.
int RequestModesList(VelkKezInterface* service, ColorModeList* list);

// One ProcessOps(`op`) request for `mode` into `out`: the request's result.
int RequestAssets(VelkKezInterface* service, VelkKezOps op,
                  const ModeRenderInputParams& mode, HwConfigOutputParams* out);

}  // namespace velk::bench

#endif  // VELK_BENCH_SERVICE_PROBE_H_
