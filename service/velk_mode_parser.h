// The colour-mode service: the implementation of velk::VelkKezInterface.
//
// Init turns the calibration files of a panel into a list of colour modes,
// each with its hardware assets; the requests then answer from that list.
// The member functions besides the five interface slots are exported with
// the class and may be called directly, without the lock that the interface
// operations take (a direct caller serialises its own calls).
#ifndef VELK_SERVICE_VELK_MODE_PARSER_H_
#define VELK_SERVICE_VELK_MODE_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "combine/combine_mode_interface.h"
#include "records/disp_feature.h"
#include "records/disp_mode.h"
#include "records/export.h"
#include "service/velk_kez_interface.h"

namespace velk {

// The feature types that have a converter (the slot of a feature in a
// display mode's features).
enum feature_function_mapping : uint32_t {
  kFeaturePcc = 2,
  kFeatureGamut3DLut = 3,
  kFeatureIgc = 7,
  kFeatureGc = 8,
  kFeaturePa = 14,
  kFeatureDither = 20,
  kFeaturePaDither = 22,
  kFeatureDE = 23,
  kFeatureHdrBlob = 28,
  kFeatureGameBlob = 29,
};

// Most bytes of asset records that the conversions of one Init keep. A
// record takes about the bytes of the payload it comes from (the gamut
// record 117,936 for a 3D LUT of 117,912), and each file's read allocates at
// most 48 MiB of payload (kMaxReadPayloadBytes of xmldb/load_bounds.h), so
// the records of every valid panel, the largest generic file (256 modes of
// every feature, about 40 MB of records) with its factory file, stay below
// the payload bound of two reads; the 16 MiB above it cover the records
// that are larger than their payloads and the entries' own bytes. Without
// it the records did not depend on the payloads at all: a mode of an empty
// 3D LUT, a few dozen bytes of text, kept a 118 KB record, and a 1 MB file
// took 985 MB.
constexpr size_t kMaxInitAssetRecordBytes = (size_t{2} * 48 + 16) << 20;

// What the conversions of one Init keep in asset records, counted against
// kMaxInitAssetRecordBytes.
struct AssetRecordBudget {
  size_t kept = 0;        // bytes of the records of the modes listed so far
  bool exceeded = false;  // a mode was refused for the bound (logged once)
};

// Most modes of each list that CombineVelkMode merges. Every generic mode is
// offered the factory modes in turn and most refusals write a message, so
// the work and the log grow with the product of the two lists: 2 x 8,000
// modes took 53 s, and a read admits about 36,000. Each kind's id range
// holds 1,000 ids (generic modes at most 999, factory modes 1000 to 1999),
// so a list of more modes repeats ids or holds ids of another kind and is
// not a panel's file; at the bound the merge tries a million pairs (0.8 s).
constexpr int32_t kMaxMergedModes = 1000;

class VELK_EXPORT VelkModeParser : public VelkKezInterface {
 public:
  using SetPropHandler = int (VelkModeParser::*)(const VelkKezPayload&);
  using GetPropHandler = int (VelkModeParser::*)(VelkKezPayload*);
  using OpsHandler = int (VelkModeParser::*)(const VelkKezPayload&,
                                             VelkKezPayload*);
  using FeatureConverter = int (VelkModeParser::*)(orv::DispFeature*,
                                                   HwConfigPayload*);

  // Uninitialised, no combiner, no modes, the current mode unset and the
  // post-blend blocks at their defaults (inverse gamma 144/257/12, gamma
  // 144/1024/10, gamut 117936/17/10).
  VelkModeParser();
  // Neither locks nor de-initialises: the caller must not destroy the object
  // while another thread uses it.
  ~VelkModeParser() override;
  VelkModeParser(const VelkModeParser&) = delete;
  VelkModeParser& operator=(const VelkModeParser&) = delete;

  // The interface slots; see velk::VelkKezInterface.
  int Init(const std::string& panel_name) override;
  int DeInit() override;
  int SetProperty(const VelkKezPayload& payload) override;
  int GetProperty(VelkKezPayload* payload) override;
  int ProcessOps(VelkKezOps op, const VelkKezPayload& input,
                 VelkKezPayload* output) override;

  // 0 when `p` is not null and carries the version of a default-constructed
  // T (ColorModeList 104, ModeRenderInputParams 2920, HwConfigOutputParams
  // 32); -22 otherwise.
  template <typename T>
  int VersionCheck(T* p);

  // Offers each generic mode the factory modes in order and merges it with
  // the first one the combiner accepts. Changes only the generic modes.
  // 0, or -22 when either list is null or holds more than kMaxMergedModes
  // modes (then nothing is merged).
  int CombineVelkMode(orv::DispModes* generic_modes,
                      orv::DispModes* factory_modes);

  // Converts one display mode into a colour mode with its hardware assets
  // and appends it to the list unless a listed mode blocks it. 0 when
  // converted (appended or blocked); a converter's failure otherwise, with
  // nothing appended. Only reads `mode`.
  int CreateColorModeFromVelkMode(orv::DispMode& mode);
  // The same, counting the records it keeps in `budget`: a mode that a
  // listed one does not block and whose records would take the budget past
  // kMaxInitAssetRecordBytes is not converted, and the call returns -22
  // (the first such mode writes an error naming the bound). Init passes one
  // budget for all its conversions; the form above takes a fresh one.
  int CreateColorModeFromVelkMode(orv::DispMode& mode,
                                  AssetRecordBudget* budget);

  // The colour-mode list, each mode with its assets, in the order the
  // conversion appended them; for tools that explain the list. Not locked:
  // read it from the thread that converts or initialises.
  const std::vector<std::pair<ColorMode, std::vector<HwConfigPayload>>>&
  color_modes() const {
    return color_modes_;
  }

  // Mode queries. GetModesList appends every listed colour mode to the
  // ColorModeList behind the payload. The two operations append to the
  // HwConfigOutputParams of `output` the hardware (respectively software)
  // assets of the listed mode with the key of the requested one;
  // ProcessModeRenderIntent also makes that mode current. Appended assets
  // share their configuration records with the list.
  int GetModesList(VelkKezPayload* payload);
  int ProcessModeRenderIntent(const VelkKezPayload& input,
                              VelkKezPayload* output);
  int ProcessModeSwAssets(const VelkKezPayload& input, VelkKezPayload* output);

  // Post-blend properties. The setters copy num_of_entries, bit_depth and
  // caps of the PostBlendHwCaps behind the payload (never its size); the
  // table lengths apply to modes converted from the next Init on.
  // GetPbDitheHwConfig replaces the output's assets with the dither asset of
  // the current mode, when there is one.
  int SetPostBlendGamutConfig(const VelkKezPayload& payload);
  int SetPostBlendGammaConfig(const VelkKezPayload& payload);
  int SetPostBlendInvGammaConfig(const VelkKezPayload& payload);
  int GetPbDitheHwConfig(VelkKezPayload* payload);

  // Converters: each fills `hw_asset` (name, size, a new configuration
  // record) from `feature`, which it only reads. 0, or -22 with a message.
  // A payload longer than the record's room is cut to it; nothing is read
  // past `data_size` bytes of the payload.
  int SetGlobalPccAsset(orv::DispFeature* feature, HwConfigPayload* hw_asset);
  int SetGlobal3DLutAsset(orv::DispFeature* feature, HwConfigPayload* hw_asset);
  int SetGlobalIgcAsset(orv::DispFeature* feature, HwConfigPayload* hw_asset);
  int SetGlobalGcAsset(orv::DispFeature* feature, HwConfigPayload* hw_asset);
  int SetGlobalPaAsset(orv::DispFeature* feature, HwConfigPayload* hw_asset);
  int SetGlobalDitherAsset(orv::DispFeature* feature,
                           HwConfigPayload* hw_asset);
  int SetGlobalPaDitherAsset(orv::DispFeature* feature,
                             HwConfigPayload* hw_asset);
  int SetGlobalDEAsset(orv::DispFeature* feature, HwConfigPayload* hw_asset);
  int SetHDRBlobAsset(orv::DispFeature* feature, HwConfigPayload* hw_asset);
  int SetGameBlobAsset(orv::DispFeature* feature, HwConfigPayload* hw_asset);

 private:
  using ColorModeEntry = std::pair<ColorMode, std::vector<HwConfigPayload>>;

  // The first listed entry with the key of `mode`, or null.
  const ColorModeEntry* FindColorMode(const ColorMode& mode) const;
  // The shared part of the two mode operations `op`: the checks, the
  // look-up, and the copy into the output of the entry's assets that are
  // software assets (`software`) or hardware assets. On success stores the
  // entry in `*entry`.
  int ProcessModeAssets(const char* op, const VelkKezPayload& input,
                        VelkKezPayload* output, bool software,
                        const ColorModeEntry** entry);
  // The bytes the converter of feature type `type` keeps for `feature`:
  // its configuration record with what the record holds outside itself
  // (the gamma tables, the blobs), and the asset that refers to it. 0 for
  // a type without a converter.
  size_t AssetRecordBytes(uint32_t type, const orv::DispFeature& feature) const;
  // The shared part of the two gamma converters.
  int SetGammaTableAsset(const char* op, orv::DispFeature* feature,
                         HwConfigPayload* hw_asset, const std::string& name,
                         uint32_t num_entries, bool inverse);
  // The shared part of the two gamma setters.
  int SetPostBlendTableConfig(const char* op, const VelkKezPayload& payload,
                              PostBlendHwCaps* caps);

  std::map<VelkKezProperty, SetPropHandler> set_prop_handlers_;
  std::map<VelkKezProperty, GetPropHandler> get_prop_handlers_;
  std::map<VelkKezOps, OpsHandler> ops_handlers_;
  std::mutex lock_;
  bool init_done_ = false;
  std::unique_ptr<orv::CombineModeInterface> combined_mode_interface_;
  std::vector<ColorModeEntry> color_modes_;
  bool combine_enabled_ = false;
  std::map<feature_function_mapping, FeatureConverter> feature_converters_;
  std::unordered_set<std::string> sw_asset_names_;
  ColorMode curr_mode_;
  PostBlendHwCaps pb_inv_gamma_caps_;
  PostBlendHwCaps pb_gamma_caps_;
  PostBlendHwCaps pb_gamut_caps_;
};

}  // namespace velk

#endif  // VELK_SERVICE_VELK_MODE_PARSER_H_
