// The service object: construction, the exported factory, the request
// dispatch through the three handler tables, the version check and DeInit.
#include "service/velk_mode_parser.h"

#include <sys/types.h>

#include "service/service_log.h"

namespace velk {

namespace {

// A request payload carries its own size as its version.
constexpr uint32_t kPayloadVersion = 24;

// Shared by the constructor alone; Init writes the same three markers again, so the current mode
// is unset after every successful Init, even when an earlier session had chosen one.
void SetUnsetMarker(ColorMode* mode) {
  mode->gamut = kUnsetGamut;
  mode->gamma = kUnsetGamma;
  mode->intent = kUnsetIntent;
}

// Sets only the three scalar fields; the caps member keeps what default construction gives it
// until a setter copies a value in.
PostBlendHwCaps DefaultCaps(uint32_t size, uint32_t num_of_entries,
                            uint32_t bit_depth) {
  PostBlendHwCaps caps;
  caps.size = size;
  caps.num_of_entries = num_of_entries;
  caps.bit_depth = bit_depth;
  return caps;
}

}  // namespace

VelkModeParser::VelkModeParser()
    : pb_inv_gamma_caps_(DefaultCaps(144, 257, 12)),
      pb_gamma_caps_(DefaultCaps(144, 1024, 10)),
      pb_gamut_caps_(DefaultCaps(117936, 17, 10)) {
  // These tables are the whole list of what the dispatchers accept: a property or operation
  // without an entry here is answered with -22. A new handler therefore needs its line here as
  // well as its declaration.
  set_prop_handlers_[kPostBlendInvGammaConfig] =
      &VelkModeParser::SetPostBlendInvGammaConfig;
  set_prop_handlers_[kPostBlendGammaConfig] =
      &VelkModeParser::SetPostBlendGammaConfig;
  set_prop_handlers_[kPostBlendGamutConfig] =
      &VelkModeParser::SetPostBlendGamutConfig;
  get_prop_handlers_[kModesList] = &VelkModeParser::GetModesList;
  get_prop_handlers_[kPbDitherHwConfig] = &VelkModeParser::GetPbDitheHwConfig;
  ops_handlers_[kModeRenderIntent] = &VelkModeParser::ProcessModeRenderIntent;
  ops_handlers_[kModeSwAssets] = &VelkModeParser::ProcessModeSwAssets;

  feature_converters_[kFeaturePcc] = &VelkModeParser::SetGlobalPccAsset;
  feature_converters_[kFeatureGamut3DLut] =
      &VelkModeParser::SetGlobal3DLutAsset;
  feature_converters_[kFeatureIgc] = &VelkModeParser::SetGlobalIgcAsset;
  feature_converters_[kFeatureGc] = &VelkModeParser::SetGlobalGcAsset;
  feature_converters_[kFeaturePa] = &VelkModeParser::SetGlobalPaAsset;
  feature_converters_[kFeaturePaDither] =
      &VelkModeParser::SetGlobalPaDitherAsset;
  feature_converters_[kFeatureDither] = &VelkModeParser::SetGlobalDitherAsset;
  feature_converters_[kFeatureDE] = &VelkModeParser::SetGlobalDEAsset;
  feature_converters_[kFeatureHdrBlob] = &VelkModeParser::SetHDRBlobAsset;
  feature_converters_[kFeatureGameBlob] = &VelkModeParser::SetGameBlobAsset;

  // The names that count as software assets. DE is among them, next to the two blobs, although it
  // has an ordinary converter above.
  sw_asset_names_.insert(kPostBlendHdrBlob);
  sw_asset_names_.insert(kPostBlendGameBlob);
  sw_asset_names_.insert(kPostBlendDE);

  SetUnsetMarker(&curr_mode_);
}

// Members go in reverse order of declaration; the combiner through its
// virtual destructor.
VelkModeParser::~VelkModeParser() = default;

// Only the flag is cleared: the mode list, the combiner and the current mode stay in place.
// Requests are refused until Init sets the flag again. Calling this on an object that was never
// initialised also returns 0.
int VelkModeParser::DeInit() {
  std::lock_guard<std::mutex> guard(lock_);
  init_done_ = false;
  return 0;
}

int VelkModeParser::SetProperty(const VelkKezPayload& payload) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!init_done_ || payload.version != kPayloadVersion) {
    SVC_LOGE(
        "Invalid params : init_done_ %d, actual version %zd exp version %d",
        init_done_ ? 1 : 0, static_cast<ssize_t>(payload.version),
        static_cast<int>(kPayloadVersion));
    return -22;
  }
  // find is used rather than the index operator, which would insert a null handler for each
  // unknown property and let the table grow with bad requests.
  auto it = set_prop_handlers_.find(payload.prop);
  if (it == set_prop_handlers_.end() || it->second == nullptr) {
    SVC_LOGE("Invalid prop %d, function %pK", static_cast<int>(payload.prop),
             static_cast<void*>(nullptr));
    return -22;
  }
  // The handler runs with lock_ held, and std::mutex is not recursive. A handler must not call
  // Init, DeInit, SetProperty, GetProperty or ProcessOps on this object, or the thread would block
  // on itself.
  return (this->*(it->second))(payload);
}

int VelkModeParser::GetProperty(VelkKezPayload* payload) {
  std::lock_guard<std::mutex> guard(lock_);
  // Tested on its own before the version check, because that check and its message both read
  // through the pointer.
  if (payload == nullptr) {
    SVC_LOGE("Invalid params : payload %pK", static_cast<void*>(payload));
    return -22;
  }
  if (!init_done_ || payload->version != kPayloadVersion) {
    SVC_LOGE(
        "Invalid params : init_done_ %d, actual version %zd exp version %d",
        init_done_ ? 1 : 0, static_cast<ssize_t>(payload->version),
        static_cast<int>(kPayloadVersion));
    return -22;
  }
  auto it = get_prop_handlers_.find(payload->prop);
  if (it == get_prop_handlers_.end() || it->second == nullptr) {
    SVC_LOGE("Invalid prop %d, function %pK", static_cast<int>(payload->prop),
             static_cast<void*>(nullptr));
    return -22;
  }
  return (this->*(it->second))(payload);
}

// Takes the lock and dispatches like the property calls, but compares no payload version here; it
// requires only an initialised object and an output.
int VelkModeParser::ProcessOps(VelkKezOps op, const VelkKezPayload& input,
                               VelkKezPayload* output) {
  std::lock_guard<std::mutex> guard(lock_);
  // Logged before the checks, so a refused operation leaves its number in the log too.
  SVC_LOGI(2, "Process Ops called, op = %d", static_cast<int>(op));
  if (!init_done_ || output == nullptr) {
    SVC_LOGE("Invalid params init_done_ %d output %pK", init_done_ ? 1 : 0,
             static_cast<void*>(output));
    return -22;
  }
  auto it = ops_handlers_.find(op);
  if (it == ops_handlers_.end() || it->second == nullptr) {
    SVC_LOGE("Invalid ops %d", static_cast<int>(op));
    return -22;
  }
  return (this->*(it->second))(input, output);
}

template <typename T>
int VelkModeParser::VersionCheck(T* p) {
  if (p == nullptr) {
    SVC_LOGE("Invalid params : p %pK", static_cast<void*>(p));
    return -22;
  }
  // The expected version comes from a default-constructed T, so it follows the record's own
  // definition and no table of versions is needed. For example, a ModeRenderInputParams carrying
  // 104 is compared with 2920 and refused.
  const uint32_t expected = T().version;
  if (p->version != expected) {
    SVC_LOGE("Invalid version : exp version %d, actual version %zd",
             static_cast<int>(expected), static_cast<ssize_t>(p->version));
    return -22;
  }
  return 0;
}

// The template's body is in this source file, so other sources can link only against the
// instantiations listed here. A check on a further record type needs its own line.
template int VelkModeParser::VersionCheck<ColorModeList>(ColorModeList* p);
template int VelkModeParser::VersionCheck<ModeRenderInputParams>(
    ModeRenderInputParams* p);
template int VelkModeParser::VersionCheck<HwConfigOutputParams>(
    HwConfigOutputParams* p);

}  // namespace velk

// C linkage keeps the exported name unmangled, so it can be looked up by its plain name. Only
// version 2.0 is served: 2.1 or 3.0 gets null.
extern "C" velk::VelkKezInterface* GetVelkKezInterface(int major_version,
                                                       int minor_version) {
  if (major_version != 2 || minor_version != 0) {
    SVC_LOGI(2, "Invalid major_version %d minor_version %d", major_version,
             minor_version);
    return nullptr;
  }
  SVC_LOGI(1, "VelkModeParser created");
  // The caller owns the object and must call Init before any request, since it starts with
  // init_done_ false. Plain new throws when memory runs out, so null means a version mismatch.
  return new velk::VelkModeParser();
}
