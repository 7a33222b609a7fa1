// A caller built apart from the library, against its installed headers only,
// that loads it with dlopen as the display stack does. It checks the record
// layouts the caller compiles against, then calls every virtual slot of the
// service, combiner and storage interfaces through the raw virtual tables,
// so that a reordered slot shows even when the headers agree with the
// library.
//
//   outside_caller LIBRARY [PANEL]
//
// With VELK_SYSROOT naming a device tree that holds PANEL's calibration, it
// also lists the modes and fetches the assets of each.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "combine/combine_mode_interface.h"
#include "records/disp_mode.h"
#include "service/velk_kez_interface.h"
#include "storage/disp_db_interface.h"

namespace {

// Failed checks add to one process-wide count instead of stopping the run, and main turns a
// non-zero count into its exit status. Record layouts are compared first, since the later calls
// hand these structs across the library boundary. The service, combiner and storage are then each
// obtained from a factory found by dlsym, called through table entries at fixed numbers, and
// destroyed the same way. All of that must end before dlclose, because the tables and the code
// they point to lie in the library.
int failures = 0;

// Reports and counts a failure but returns to the caller either way, so a caller that goes on to
// use a checked pointer needs its own null test.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "FAIL: %s\n", what);
    ++failures;
  }
}

#define CHECK_EQ(a, b) Check((a) == (b), #a " == " #b)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The expected numbers depend on the pointer width and standard library as well as on field order.
// In ColorMode, intent_name takes 72 - 40 = 32 bytes, the size of a std::string in 64-bit
// libstdc++; a string type of another size would fail here. The offsetof warning is silenced
// because records with such members need not be standard-layout.
void CheckLayouts() {
  using namespace velk;
  CHECK_EQ(sizeof(VelkKezPayload), 24u);
  CHECK_EQ(offsetof(VelkKezPayload, len), 4u);
  CHECK_EQ(offsetof(VelkKezPayload, prop), 8u);
  CHECK_EQ(offsetof(VelkKezPayload, payload), 16u);
  CHECK_EQ(sizeof(ColorMode), 72u);
  CHECK_EQ(offsetof(ColorMode, asset_names), 16u);
  CHECK_EQ(offsetof(ColorMode, intent_name), 40u);
  CHECK_EQ(sizeof(ColorModeList), 32u);
  CHECK_EQ(offsetof(ColorModeList, modes), 8u);
  CHECK_EQ(sizeof(HwConfigPayload), 64u);
  CHECK_EQ(offsetof(HwConfigPayload, name), 8u);
  CHECK_EQ(offsetof(HwConfigPayload, config), 40u);
  CHECK_EQ(offsetof(HwConfigPayload, size), 56u);
  CHECK_EQ(sizeof(ModeRenderInputParams), 2920u);
  CHECK_EQ(offsetof(ModeRenderInputParams, names), 8u);
  CHECK_EQ(offsetof(ModeRenderInputParams, mode), 32u);
  CHECK_EQ(offsetof(ModeRenderInputParams, reserved), 104u);
  CHECK_EQ(sizeof(HwConfigOutputParams), 32u);
  CHECK_EQ(offsetof(HwConfigOutputParams, hw_assets), 8u);
  CHECK_EQ(sizeof(HwCapability), 56u);
  CHECK_EQ(sizeof(PostBlendHwCaps), 40u);
  CHECK_EQ(offsetof(PostBlendHwCaps, caps), 16u);
  CHECK_EQ(sizeof(PccConfig), 280u);
  CHECK_EQ(sizeof(GamutConfig), 117936u);
  CHECK_EQ(sizeof(PaConfig), 15752u);
  CHECK_EQ(sizeof(DitherConfig), 96u);
  CHECK_EQ(sizeof(PaDitherConfig), 88u);
  CHECK_EQ(sizeof(GammaPostBlendConfig), 144u);
  CHECK_EQ(offsetof(GammaPostBlendConfig, c1), 32u);
  CHECK_EQ(offsetof(GammaPostBlendConfig, dither_enable), 80u);
  CHECK_EQ(offsetof(GammaPostBlendConfig, dither_strength), 84u);
  CHECK_EQ(offsetof(GammaPostBlendConfig, caps), 88u);
  CHECK_EQ(sizeof(DETuningConfig), 60u);
  CHECK_EQ(offsetof(DETuningConfig, params), 12u);
  CHECK_EQ(offsetof(DETuningConfig, reserved), 56u);
  CHECK_EQ(sizeof(HdrConfig), 40u);
  CHECK_EQ(offsetof(HdrConfig, blob), 8u);
  CHECK_EQ(sizeof(GameConfig), 40u);
  CHECK_EQ(offsetof(GameConfig, blob), 8u);
}
#pragma GCC diagnostic pop

// Entry `slot` of the object's virtual table (slot 0 is the first entry).
template <typename Fn>
Fn Slot(void* object, int slot) {
  // In the Itanium C++ ABI the first word of a polymorphic object points at its first virtual
  // function entry, and a virtual destructor declared first fills entries 0 and 1, so ordinary
  // methods begin at 2. Such a method takes the object as a hidden first argument, which is why
  // the function types used here start with void*. The cast checks nothing: Fn must match the real
  // signature.
  void** vtable = *static_cast<void***>(object);
  return reinterpret_cast<Fn>(vtable[slot]);
}

// Sends the same get and set requests before and after Init, so a change from -22 to 0 shows the
// effect of the object's state. Leaves the object de-initialised but alive; the caller deletes it.
void CheckServiceSlots(velk::VelkKezInterface* service, const char* panel) {
  using namespace velk;
  void* self = service;
  using InitFn = int (*)(void*, const std::string&);
  using DeInitFn = int (*)(void*);
  using SetFn = int (*)(void*, const VelkKezPayload&);
  using GetFn = int (*)(void*, VelkKezPayload*);
  using OpsFn = int (*)(void*, VelkKezOps, const VelkKezPayload&,
                        VelkKezPayload*);

  // Slots 4 to 6 refuse while the object is not initialised.
  VelkKezPayload get;
  ColorModeList list;
  get.prop = kModesList;
  get.len = sizeof(list);
  get.payload = &list;
  CHECK_EQ(Slot<GetFn>(self, 5)(self, &get), -22);
  VelkKezPayload set;
  PostBlendHwCaps caps;
  caps.num_of_entries = 1024;
  caps.bit_depth = 10;
  set.prop = kPostBlendGammaConfig;
  set.len = sizeof(caps);
  set.payload = &caps;
  CHECK_EQ(Slot<SetFn>(self, 4)(self, set), -22);
  HwConfigOutputParams out_params;
  VelkKezPayload in, out;
  out.len = sizeof(out_params);
  out.payload = &out_params;
  CHECK_EQ(Slot<OpsFn>(self, 6)(self, kModeRenderIntent, in, &out), -22);

  // Slot 2 initialises, slot 3 de-initialises.
  Check(Slot<InitFn>(self, 2)(self, panel) == 0, "Init through slot 2");
  CHECK_EQ(Slot<GetFn>(self, 5)(self, &get), 0);
  std::printf("panel %s: %zu colour modes\n", panel, list.modes.size());
  for (const ColorMode& mode : list.modes) {
    ModeRenderInputParams input;
    input.mode = mode;
    in.len = sizeof(input);
    in.payload = &input;
    HwConfigOutputParams hw, sw;
    out.payload = &hw;
    CHECK_EQ(Slot<OpsFn>(self, 6)(self, kModeRenderIntent, in, &out), 0);
    out.payload = &sw;
    CHECK_EQ(Slot<OpsFn>(self, 6)(self, kModeSwAssets, in, &out), 0);
    std::printf("  gamut %d gamma %d intent %d %s: %zu hardware, %zu software assets\n",
                mode.gamut, mode.gamma, mode.intent, mode.intent_name.c_str(),
                hw.hw_assets.size(), sw.hw_assets.size());
    for (const HwConfigPayload& asset : hw.hw_assets) {
      // Each record carries its own size in its first word.
      uint32_t first_word;
      // Copied bytewise, so the asset's bytes need no particular alignment or type; the asset must
      // hold at least four bytes.
      std::memcpy(&first_word, asset.config.get(), sizeof(first_word));
      Check(first_word == asset.size, asset.name.c_str());
    }
  }
  CHECK_EQ(Slot<SetFn>(self, 4)(self, set), 0);
  CHECK_EQ(Slot<DeInitFn>(self, 3)(self), 0);
  // The request that succeeded after Init is refused again, so DeInit has to undo the initialised
  // state and not merely return 0.
  CHECK_EQ(Slot<GetFn>(self, 5)(self, &get), -22);
}

void CheckCombinerSlots(void* lib) {
  using Factory = orv::CombineModeInterface* (*)(bool*);
  auto factory = reinterpret_cast<Factory>(dlsym(lib, "GetCombineModeInterface"));
  Check(factory != nullptr, "GetCombineModeInterface exported");
  if (factory == nullptr) return;
  bool enabled = true;
  orv::CombineModeInterface* combiner = factory(&enabled);
  using CombineFn = int (*)(void*, orv::DispMode*, const orv::DispMode&);
  // The factory mode is never read when the generic mode is null.
  alignas(orv::DispMode) unsigned char unread[sizeof(orv::DispMode)] = {};
  // The reference needs an address to bind to, and aligned zero bytes give one without
  // constructing a DispMode.
  const auto& factory_mode = *reinterpret_cast<const orv::DispMode*>(unread);
  // The expected code follows what the factory wrote to enabled, so the check works with mode
  // combining on or off.
  CHECK_EQ(Slot<CombineFn>(combiner, 2)(combiner, nullptr, factory_mode),
           enabled ? orv::kCombineInvalidParams : orv::kCombineNotMerged);
  using DeleteFn = void (*)(void*);
  Slot<DeleteFn>(combiner, 1)(combiner);  // deleting destructor
}

void CheckStorageSlots(void* lib) {
  // orv::VelkHostXmlStorage::Init(const char*, bool)
  using HostInit = orv::DispDBInterface* (*)(const char*, bool);
  // The mangled name encodes the scope, the name and the parameters (PKc for const char*, b for
  // bool) but not the return type, so a changed return type would still resolve and only the cast
  // states it.
  auto init = reinterpret_cast<HostInit>(
      dlsym(lib, "_ZN3orv18VelkHostXmlStorage4InitEPKcb"));
  Check(init != nullptr, "VelkHostXmlStorage::Init exported");
  if (init == nullptr) return;
  orv::DispDBInterface* storage = init("no-such-panel", false);
  Check(storage != nullptr, "host storage created");
  if (storage == nullptr) return;
  void* self = storage;
  CHECK_EQ(Slot<int (*)(void*)>(self, 2)(self), -22);                    // Reserved1
  CHECK_EQ(Slot<int (*)(void*, orv::DispMode*)>(self, 3)(self, nullptr), -22);  // SaveMode
  CHECK_EQ(Slot<void* (*)(void*)>(self, 5)(self), nullptr);              // Reserved2
  CHECK_EQ(Slot<orv::DispModes* (*)(void*)>(self, 7)(self), nullptr);    // GetCachedModes
  CHECK_EQ(Slot<int (*)(void*, int)>(self, 8)(self, 2000), -22);         // RemoveMode
  CHECK_EQ(Slot<int (*)(void*, int)>(self, 9)(self, 2000), -22);         // SetDefaultMode
  CHECK_EQ(Slot<int (*)(void*)>(self, 10)(self), -1);                    // GetDefaultModeId
  CHECK_EQ(Slot<void* (*)(void*)>(self, 11)(self), nullptr);             // EnumerateModes
  Slot<void (*)(void*)>(self, 12)(self);                                 // CacheModes
  // Asked after CacheModes, so mode 0 must be absent even once caching has run.
  CHECK_EQ(Slot<orv::DispMode* (*)(void*, int)>(self, 6)(self, 0), nullptr);  // GetMode
  Slot<void (*)(void*)>(self, 1)(self);  // deleting destructor
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: outside_caller LIBRARY [PANEL]\n");
    return 2;
  }
  CheckLayouts();
  // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a slot call; RTLD_LOCAL
  // keeps the library's symbols out of the global scope, so they are looked up through lib.
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  using Factory = velk::VelkKezInterface* (*)(int, int);
  auto get = reinterpret_cast<Factory>(dlsym(lib, "GetVelkKezInterface"));
  Check(get != nullptr, "GetVelkKezInterface exported");
  if (get != nullptr) {
    Check(get(2, 1) == nullptr, "version 2.1 refused");
    velk::VelkKezInterface* service = get(2, 0);
    Check(service != nullptr, "version 2.0 accepted");
    if (service != nullptr) {
      CheckServiceSlots(service, argc > 2 ? argv[2] : "");
      using DeleteFn = void (*)(void*);
      Slot<DeleteFn>(service, 1)(service);  // deleting destructor
    }
  }
  CheckCombinerSlots(lib);
  CheckStorageSlots(lib);
  dlclose(lib);
  if (failures != 0) {
    std::fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  std::printf("all layout and slot checks passed\n");
  return 0;
}
