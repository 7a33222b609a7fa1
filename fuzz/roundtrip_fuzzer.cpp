// Fuzz target: the writer round trip.
//
// The modes that ReadModes gets from a fuzzed generic file, with the file's
// colour-temperature LUT (GetLuts, slot 0), are written with AddModes into
// a new factory file, saved, and read back. The two lists must be equal
// field by field, after the rules by which the writer leaves values out or
// the reader changes them; any other difference aborts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/allocation_budget.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/records_check.h"
#include "xmldb/xml_database.h"

namespace {

using velk::fuzz::Check;

bool Is(const char* text, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (std::strcmp(text, w) == 0) return true;
  }
  return false;
}

// What a text attribute reads as after a write: the parser turns every
// carriage return, alone or before a line feed, into a line feed, and the
// writer leaves carriage returns as they are.
std::string AfterWrite(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '\r') {
      out += *p;
    } else {
      out += '\n';
      if (p[1] == '\n') ++p;
    }
  }
  return out;
}

void CheckText(const char* want, const char* got, const std::string& what) {
  Check(AfterWrite(want) == got, what + " differs");
}

void CheckSameMode(const orv::DispMode& a, const orv::DispMode& b, int i) {
  const std::string at = "mode " + std::to_string(i) + ": ";
  const orv::ModeInfo& x = a.mode_info;
  const orv::ModeInfo& y = b.mode_info;
  Check(x.mode_id == y.mode_id, at + "mode_id differs");
  Check(x.display_id == y.display_id, at + "display_id differs");
  Check(x.is_default_mode == y.is_default_mode, at + "is_default_mode differs");
  Check(!y.is_app_mode, at + "a calibration file mode reads as app mode");
  CheckText(x.name, y.name, at + "name");
  CheckText(Is(x.dynamic_range, {"hdr", "sdr"}) ? x.dynamic_range : "",
            y.dynamic_range, at + "dynamic_range");
  CheckText(Is(x.color_gamut, {"native", "srgb", "dcip3", "display_p3"})
                ? x.color_gamut
                : "",
            y.color_gamut, at + "color_gamut");
  CheckText(x.picture_quality, y.picture_quality, at + "picture_quality");
  int intent = x.picture_quality[0] != '\0' && x.render_intent >= 0
                   ? x.render_intent
                   : -1;
  Check(intent == y.render_intent, at + "render_intent differs");
  Check(x.is_merge == y.is_merge, at + "is_merge differs");
  Check(a.num_features == b.num_features, at + "num_features differs");
  Check(std::memcmp(&a.user_feature, &b.user_feature,
                    sizeof(orv::UserFeature)) == 0,
        at + "user_feature differs");
  for (int t = 0; t < orv::kNumFeatureSlots; ++t) {
    const orv::DispFeature* f = a.features[t];
    const orv::DispFeature* g = b.features[t];
    const std::string ft = at + "feature " + std::to_string(t) + ": ";
    Check((f == nullptr) == (g == nullptr), ft + "present on one side only");
    if (f == nullptr) continue;
    Check(f->disable == g->disable, ft + "disable differs");
    Check(f->feature_type == g->feature_type, ft + "type differs");
    Check(f->data_size == g->data_size, ft + "data_size differs");
    Check(f->data_size == 0 ||
              std::memcmp(f->raw_data, g->raw_data, f->data_size) == 0,
          ft + "payload differs");
  }
}

// Slot 0 of a LUT set, or null.
const orv::PccLut* PccOf(const orv::DispLuts* luts) {
  if (luts == nullptr || luts->luts[orv::kLutTypePcc] == nullptr)
    return nullptr;
  return luts->luts[orv::kLutTypePcc]->lut;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velk::fuzz::SetUpOnce();
  velk::fuzz::WriteDeviceFile(velk::fuzz::kGenericPath, data, size);

  std::unique_ptr<orv::XmlDatabase> in(
      orv::XmlDatabase::Init(orv::kFileTypeGeneric, nullptr));
  using velk::fuzz::WithinBudget;
  if (WithinBudget("LoadFile", size, [&] { return in->LoadFile(); }) != 0)
    return 0;
  std::unique_ptr<orv::DispModes> modes(
      WithinBudget("ReadModes", size, [&] { return in->ReadModes(); }));
  if (!modes) return 0;
  velk::fuzz::CheckModes(*modes);
  // A mode the file declares but does not hold keeps the default count of
  // 30 features, which is written as it is and refused when read back.
  for (int i = 0; i < modes->num_modes; ++i) {
    if (modes->modes[i].num_features >= orv::kNumFeatureSlots) return 0;
  }
  if (const orv::PccLut* lut = PccOf(in->GetLuts())) {
    modes->color_temp_lut = orv::PccLut::Init(lut->num_packets);
    modes->color_temp_lut->CopyData(const_cast<orv::PccLut*>(lut));
  }

  velk::fuzz::RemoveDeviceFile(velk::fuzz::kFactoryPath);
  std::unique_ptr<orv::XmlDatabase> out(
      orv::XmlDatabase::Init(orv::kFileTypeFactory, nullptr));
  Check(std::strcmp(out->file_paths_[0], velk::fuzz::kFactoryPath) == 0,
        "factory file at an unexpected path");
  Check(out->EditFile() == 0, "EditFile of a new file failed");
  Check(out->AddModes(modes.get()) == 0, "AddModes failed");
  Check(out->SaveAndCloseFile() == 0, "SaveAndCloseFile failed");

  std::unique_ptr<orv::XmlDatabase> back(
      orv::XmlDatabase::Init(orv::kFileTypeFactory, nullptr));
  Check(back->LoadFile() == 0, "the written file does not load");
  std::unique_ptr<orv::DispModes> again(back->ReadModes());
  Check(again != nullptr, "the written modes do not read back");
  velk::fuzz::CheckModes(*again);

  Check(again->num_modes == modes->num_modes, "num_modes differs");
  Check(again->type == modes->type, "list type differs");
  int default_id = modes->default_mode_id;
  for (int i = 0; i < modes->num_modes; ++i) {
    if (modes->modes[i].mode_info.is_default_mode) {
      default_id = modes->modes[i].mode_info.mode_id;
    }
  }
  Check(again->default_mode_id == default_id, "default_mode_id differs");
  for (int i = 0; i < modes->num_modes; ++i) {
    CheckSameMode(modes->modes[i], again->modes[i], i);
  }

  const orv::PccLut* want = modes->color_temp_lut;
  const orv::PccLut* got = PccOf(back->GetLuts());
  Check((want == nullptr) == (got == nullptr),
        "colour-temperature LUT present on one side only");
  if (want != nullptr) {
    Check(want->num_packets == got->num_packets, "LUT packet count differs");
    Check(std::memcmp(want->packets, got->packets,
                      static_cast<size_t>(want->num_packets) *
                          orv::kPccPacketSize) == 0,
          "LUT packets differ");
  }
  return 0;
}
