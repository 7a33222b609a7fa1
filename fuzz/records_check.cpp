// Whole-record checks for what the readers return.
#include "fuzz/records_check.h"

#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "xmldb/xml_database.h"

namespace velk::fuzz {

namespace {

// Reads every byte, so that the sanitizers see the whole buffer.
unsigned Touch(const void* data, size_t size) {
  // The volatile reads must all happen even though callers drop the sum, so the compiler cannot
  // remove the loop. A size of 0 reads nothing.
  const volatile unsigned char* p = static_cast<const unsigned char*>(data);
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += p[i];
  return sum;
}

void CheckText(const char* text, const char* field) {
  // strnlen gives up after kModeStringLength bytes, so an unterminated text yields exactly that
  // length and fails without a read beyond it.
  Check(::strnlen(text, orv::kModeStringLength) < orv::kModeStringLength,
        std::string(field) + " is not terminated within its field");
}

}  // namespace

// Tests the text fields alone; ids and flags are left to the callers.
void CheckModeInfo(const orv::ModeInfo& info) {
  CheckText(info.name, "name");
  CheckText(info.dynamic_range, "dynamic_range");
  CheckText(info.color_gamut, "color_gamut");
  CheckText(info.picture_quality, "picture_quality");
}

// Empty slots pass, so a set with no LUT at all is valid; a filled slot must be the PCC one and
// own its LUT.
void CheckLuts(const orv::DispLuts& luts) {
  for (int t = 0; t < orv::kLutTypeMax; ++t) {
    const orv::DispLut<orv::PccLut>* slot = luts.luts[t];
    if (slot == nullptr) continue;
    Check(t == orv::kLutTypePcc, "a LUT slot other than PCC is filled");
    Check(slot->type == orv::kLutTypePcc, "PCC slot of another type");
    Check(slot->lut != nullptr && slot->owns_lut, "PCC slot without its LUT");
    const orv::PccLut& lut = *slot->lut;
    // The sign is tested before the casts here and below, which would turn a negative count into a
    // huge one. A count of 0 passes, but the packet pointer must still be set.
    Check(lut.num_packets >= 0 &&
              static_cast<uint32_t>(lut.num_packets) <= orv::kMaxPayloadSize,
          "PCC LUT packet count beyond the limit");
    Check(lut.packets != nullptr, "PCC LUT without packets");
    Touch(lut.packets,
          static_cast<size_t>(lut.num_packets) * orv::kPccPacketSize);
  }
}

void CheckMode(const orv::DispMode& mode, bool from_get_mode) {
  CheckModeInfo(mode.mode_info);
  // ReadModes fills the modes a file declares but does not hold with
  // default modes, whose count of 30 features no reader accepts.
  bool placeholder =
      !from_get_mode && mode.num_features == orv::kNumFeatureSlots;
  // With 30 slots, a count of 29 passes from either reader, 30 passes only from ReadModes, and 31
  // fails for both.
  Check(placeholder || mode.num_features < orv::kNumFeatureSlots,
        "a mode with more than 29 features was accepted");
  for (int t = 0; t < orv::kNumFeatureSlots; ++t) {
    const orv::DispFeature* f = mode.features[t];
    if (f == nullptr) continue;
    Check(!placeholder, "a mode of 30 features holds a feature");
    // The slot index doubles as the type: slot 4 may hold only a feature whose feature_type is 4.
    Check(f->feature_type == static_cast<uint32_t>(t),
          "feature filed in the slot of another type");
    Check(f->data_size <= orv::kMaxPayloadSize,
          "feature payload beyond the limit");
    // Size and pointer must agree both ways: 16 bytes with a null buffer fails, and so does a
    // buffer with size 0.
    Check((f->data_size == 0) == (f->raw_data == nullptr),
          "feature payload buffer does not match its size");
    if (f->data_size > 0) Touch(f->raw_data, f->data_size);
  }
  if (from_get_mode) {
    // The set must exist even when all its slots are empty, and the mode must own it.
    Check(mode.luts != nullptr && mode.owns_luts, "GetMode without LUT set");
    CheckLuts(*mode.luts);
  } else {
    Check(mode.luts == nullptr, "ReadModes gave a mode a LUT set");
  }
}

void CheckModes(const orv::DispModes& modes) {
  Check(modes.num_modes >= 0, "negative mode count");
  // A null array is accepted only with a count of 0, as the loop below indexes it for anything
  // larger.
  Check(modes.num_modes == 0 || modes.modes != nullptr, "modes missing");
  for (int i = 0; i < modes.num_modes; ++i) CheckMode(modes.modes[i], false);
}

void CheckModeInfoList(const orv::ModeInfoList& list) {
  Check(list.num_modes >= 0 && list.num_modes <= 999,
        "summary list size beyond the limit");
  Check(list.num_modes == 0 || list.modes != nullptr, "summaries missing");
  for (int i = 0; i < list.num_modes; ++i) CheckModeInfo(list.modes[i]);
}

}  // namespace velk::fuzz
