// Reading modes and LUTs from the loaded calibration document.
#include <tinyxml2.h>

#include <cstring>
#include <memory>
#include <new>

#include "xmldb/db_log.h"
#include "xmldb/document_check.h"
#include "xmldb/hex_codec.h"
#include "xmldb/mode_list_query.h"
#include "xmldb/mode_reading.h"
#include "xmldb/read_payload.h"
#include "xmldb/xml_database.h"
#include "xmldb/xml_schema.h"

namespace orv {

namespace {

using tinyxml2::XMLAttribute;
using tinyxml2::XMLElement;

// Reads the attributes of a "Mode" element that `reader` takes, in one walk
// over them (the parser refuses duplicate attributes, so the walk sees each
// name at most once).
void ReadModeAttributes(const XMLElement* element, Reader reader,
                        const ModeTarget& target) {
  // Each attribute goes through ReadModeAttribute together with `reader`, so the same walk serves
  // listing, full reading and single lookup; the order of attributes in the file decides the order
  // of the writes to `target`.
  for (const XMLAttribute* a = element->FirstAttribute(); a != nullptr;
       a = a->Next()) {
    ReadModeAttribute(a->Name(), a->Value(), reader, target);
  }
}

// Reads the "Feature" children of `element` into the slots of `mode`; on a
// failure (its error already written for operation `op`) returns false and
// the features read so far stay with the mode. A second feature of one type
// replaces the first, which is freed.
bool ReadFeatures(const char* op, const XMLElement* element, DispMode* mode,
                  bool log_each) {
  // Siblings are read in document order, which is why a later feature of the same type wins.
  for (const XMLElement* f = element->FirstChildElement(schema::kFeature);
       f != nullptr; f = f->NextSiblingElement(schema::kFeature)) {
    // A missing type or size reads as 0 and still goes through the bounds check below.
    const uint32_t type = schema::UintAttribute(f, schema::kFeatureType, 0);
    const uint32_t size = schema::UintAttribute(f, schema::kDataSize, 0);
    // Must start as false: QueryBoolAttribute leaves the variable untouched when the attribute is
    // missing or is not a boolean.
    bool disable = false;
    f->QueryBoolAttribute(schema::kDisable, &disable);
    // Has to come before NewFeature, which gets the size straight from the file.
    if (!FeatureInBounds(op, type, size)) return false;
    DispFeature* feature = NewFeature(type, size, disable, f->GetText());
    if (feature == nullptr) {
      LogFeatureNotAllocated(op, type, size, disable);
      return false;
    }
    // From here the mode holds the feature. `feature` is a raw pointer until then, so an early
    // return added between its creation and this call would leak it.
    PlaceFeature(op, mode, feature, log_each);
  }
  return true;
}

}  // namespace

// Counts the elements really present, whatever "NumModes" claims; ReadModes checks the claim
// against this number.
int CountModeElements(const XMLElement* list) {
  int count = 0;
  for (const XMLElement* e = list->FirstChildElement(schema::kMode);
       e != nullptr; e = e->NextSiblingElement(schema::kMode)) {
    ++count;
  }
  return count;
}

// A missing document, a missing root, a missing mode list and an empty list all give 0, so the
// result can't tell them apart.
int ModeElementCount(const XmlDatabase& db) {
  if (db.doc_ == nullptr || db.root_node_ == nullptr) return 0;
  const XMLElement* list = schema::ModeList(db.root_node_);
  return list != nullptr ? CountModeElements(list) : 0;
}

// "NumModes" sizes the list and the elements then fill it. With "NumModes" 3 and two "Mode"
// elements, the third entry stays as Init made it; with "NumModes" 2 and three elements, the call
// fails.
ModeInfoList* XmlDatabase::EnumerateModes() {
  if (!HasDocument(*this, __func__)) return nullptr;
  XMLElement* list = schema::ModeList(root_node_);
  if (list == nullptr) {
    DB_LOGI("Failed to enumerate modes. No modes exist in the file.");
    return nullptr;
  }
  const int32_t num_modes = schema::IntAttribute(list, schema::kNumModes, 0);
  const int32_t default_mode =
      schema::IntAttribute(list, schema::kDefaultMode, 0);
  // Only the upper bound is reported here. A negative count passes this test, skips the allocation
  // below and ends in the error for a list that could not be created.
  if (num_modes > schema::kMaxNumModes) {
    DB_LOGE("Unexpedetly high number of modes:%d", num_modes);
    return nullptr;
  }
  std::unique_ptr<ModeInfoList> infos;
  if (num_modes >= 0) {
    // A thrown bad_alloc is turned into a null list, so both kinds of allocation failure take the
    // same error path and no exception leaves the method.
    try {
      infos.reset(ModeInfoList::Init(ModeTypeOf(file_type_), num_modes, true,
                                     default_mode));
    } catch (const std::bad_alloc&) {
      infos.reset();
    }
  }
  if (infos == nullptr) {
    DB_LOGE("Could not intantiate mode info list.");
    return nullptr;
  }
  const bool is_app = file_type_ == kFileTypeUser;
  int i = 0;
  for (const XMLElement* e = list->FirstChildElement(schema::kMode);
       e != nullptr; e = e->NextSiblingElement(schema::kMode), ++i) {
    // Tested before modes[i] is touched: with a count of 2, the third element arrives with i at 2,
    // one past the last entry. The unique_ptr frees the partly filled list.
    if (i == num_modes) {
      DB_LOGE("Failed to enumerate modes - More modes than the expected (%d)",
              num_modes);
      return nullptr;
    }
    ModeInfo& info = infos->modes[i];
    // The two null targets are the feature count and user feature, which a ModeInfo entry has no
    // room for.
    ReadModeAttributes(e, kEnumerate, ModeTarget{&info, nullptr, nullptr});
    info.is_app_mode = is_app;
  }
  return infos.release();
}

// Unlike EnumerateModes, this ignores "Mode" elements beyond "NumModes" instead of failing. A bad
// feature in one mode discards the whole list, since the unique_ptr still owns it on every early
// return.
DispModes* XmlDatabase::ReadModes() {
  if (!HasDocument(*this, __func__)) return nullptr;
  XMLElement* list = schema::ModeList(root_node_);
  if (list == nullptr) return nullptr;
  const int32_t num_modes = schema::IntAttribute(list, schema::kNumModes, 0);
  const int32_t default_mode =
      schema::IntAttribute(list, schema::kDefaultMode, 0);
  // The "Mode" elements are bounded by the loader, so the list stays near
  // the size of the file. (999 as a fixed bound refused the 1000 modes of
  // ids 0 to 999 that a save writes.)
  if (!ModeCountValid(__func__, num_modes, default_mode,
                      CountModeElements(list)))
    return nullptr;
  // Every payload the modes declare is allocated, and a record for every
  // mode the list declares, so their sum is bounded before anything is.
  unsigned long long payload = ModeRecordBytes(num_modes);
  // This loop must visit the same elements as the reading loop below, stopping at `num_modes`;
  // otherwise the checked sum would not match what gets allocated.
  int counted = 0;
  for (const XMLElement* e = list->FirstChildElement(schema::kMode);
       e != nullptr && counted < num_modes;
       e = e->NextSiblingElement(schema::kMode), ++counted) {
    payload += FeaturePayload(e);
  }
  if (!ReadPayloadFits(__func__, payload)) return nullptr;
  std::unique_ptr<DispModes> modes(
      NewModeList(__func__, file_type_, default_mode, num_modes));
  if (modes == nullptr) return nullptr;
  int i = 0;
  for (const XMLElement* e = list->FirstChildElement(schema::kMode);
       e != nullptr && i < num_modes;
       e = e->NextSiblingElement(schema::kMode), ++i) {
    DispMode& mode = modes->modes[i];
    ReadModeAttributes(
        e, kReadAll,
        ModeTarget{&mode.mode_info, &mode.num_features, &mode.user_feature});
    LogModeRead(__func__, i, mode);
    // The count was just filled in from the element's attributes, so it is checked before any
    // feature of this mode is read.
    if (!FeatureCountInBounds(__func__, mode)) return nullptr;
    if (!ReadFeatures(__func__, e, &mode, /*log_each=*/true)) return nullptr;
  }
  return modes.release();
}

// The new record is built completely before the kept one is replaced. A failure while reading a
// found element returns null and leaves the earlier `mode_` in place, while an id or mode list
// that is not found deletes it and stores null.
DispMode* XmlDatabase::GetMode(int mode_id) {
  if (!HasDocument(*this, __func__)) return nullptr;
  DispMode* result = nullptr;
  XMLElement* list = schema::ModeList(root_node_);
  XMLElement* element = nullptr;
  if (list != nullptr) {
    for (element = list->FirstChildElement(schema::kMode); element != nullptr;
         element = element->NextSiblingElement(schema::kMode)) {
      const XMLAttribute* id = element->FindAttribute(schema::kModeId);
      if (id == nullptr || schema::TextToInt(id->Value()) == mode_id) break;
    }
  }
  if (list == nullptr) {
    DB_LOGI("No mode exists.");
  } else if (element == nullptr) {
    DB_LOGI("Mode (%d) doesn't exist in the file.", mode_id);
  } else {
    XMLElement* luts = element->FirstChildElement(schema::kLutSet);
    // Features and LUTs of the mode share one limit, so they are summed before anything is
    // allocated.
    if (!ReadPayloadFits(
            __func__,
            FeaturePayload(element) + (luts != nullptr ? LutPayload(luts) : 0)))
      return nullptr;
    std::unique_ptr<DispMode> mode;
    try {
      mode.reset(DispMode::Init(UserFeature(), ModeInfo()));
    } catch (const std::bad_alloc&) {
      mode.reset();
    }
    if (mode == nullptr) {
      DB_LOGE("Failed to create disp mode object.");
      return nullptr;
    }
    // Set before the attribute walk, so the record carries the requested id even when the search
    // stopped at an element without a "ModeID".
    mode->mode_info.mode_id = mode_id;
    ReadModeAttributes(
        element, kGetOne,
        ModeTarget{&mode->mode_info, &mode->num_features, &mode->user_feature});
    if (!FeatureCountInBounds(__func__, *mode)) return nullptr;
    if (!ReadFeatures(__func__, element, mode.get(), /*log_each=*/false))
      return nullptr;
    // The mode's own LUT set, where the mode writer puts it.
    if (luts != nullptr && mode->luts != nullptr) {
      GetLutsFromNode(luts, mode->luts);  // a LUT failure keeps what was read
    }
    DB_LOGI("Mode (%d) is retrieved from the file.", mode_id);
    result = mode.release();
  }
  // Frees the record handed out by the previous successful call; pointers a caller kept from it
  // are dangling after this line.
  delete mode_;
  mode_ = result;
  return result;
}

// On the -22 return `*mode_id` is not written. A list without a default gives -22 here, whereas
// EnumerateModes and ReadModes use 0 for it.
int XmlDatabase::GetDefaultModeId(int* mode_id) {
  if (!HasDocument(*this, __func__)) return -22;
  XMLElement* list = schema::ModeList(root_node_);
  *mode_id = list != nullptr
                 ? schema::IntAttribute(list, schema::kDefaultMode, -22)
                 : -22;
  return 0;
}

// Reads the set directly under the root, not one inside a "Mode". Without such an element the
// result is a set with nothing read into it, not null, and the previous set is replaced all the
// same.
DispLuts* XmlDatabase::GetLuts() {
  if (!HasDocument(*this, __func__)) return nullptr;
  XMLElement* node = root_node_->FirstChildElement(schema::kLutSet);
  DispLuts* luts = nullptr;
  try {
    luts = DispLuts::Init();
  } catch (const std::bad_alloc&) {
    luts = nullptr;
  }
  if (node != nullptr && luts != nullptr) {
    GetLutsFromNode(node, luts);  // a failure keeps what was read
  }
  delete top_luts_;
  top_luts_ = luts;
  return luts;
}

int XmlDatabase::GetLutsFromNode(XMLElement* luts_node, DispLuts* luts) {
  const int32_t num_luts = schema::IntAttribute(luts_node, schema::kNumLuts, 0);
  // A missing "NumLuts" reads as 0 and is refused too, even if "Lut" elements are present.
  if (num_luts < 1 || num_luts > schema::kMaxNumLuts) {
    DB_LOGE("Invalid num of luts: %d", num_luts);
    return -22;
  }
  if (!ReadPayloadFits(__func__, LutPayload(luts_node))) return -22;
  int i = 0;
  for (const XMLElement* e = luts_node->FirstChildElement(schema::kLut);
       e != nullptr; e = e->NextSiblingElement(schema::kLut), ++i) {
    // `i` also advances for elements skipped below. With "NumLuts" 1, a PCC "Lut" followed by one
    // of another type returns -22, yet the PCC record is already stored.
    if (i == num_luts) {
      DB_LOGE("More LUTs than expected num: %d", num_luts);
      return -22;
    }
    const XMLAttribute* type = e->FindAttribute(schema::kType);
    const XMLAttribute* packets = e->FindAttribute(schema::kNumPackets);
    // An element of another type, or without a packet count, is skipped without an error.
    if (type == nullptr || schema::TextToInt(type->Value()) != kLutTypePcc ||
        packets == nullptr) {
      continue;
    }
    const uint32_t num_packets = schema::TextToUint(packets->Value());
    // Checked as unsigned before the casts to int, so a huge count cannot turn negative on its way
    // to PccLut::Init.
    if (num_packets > kMaxPayloadSize) {
      DB_LOGE("Unexpectedly high number of PCC LUT packets: %d",
              static_cast<int>(num_packets));
      return -22;
    }
    std::unique_ptr<DispLut<PccLut>> slot(new (std::nothrow) DispLut<PccLut>());
    if (slot != nullptr) {
      slot->type = kLutTypePcc;
      slot->owns_lut = true;
      try {
        slot->lut = PccLut::Init(static_cast<int>(num_packets));
      } catch (const std::bad_alloc&) {
        slot->lut = nullptr;
      }
    }
    if (slot == nullptr || slot->lut == nullptr) {
      DB_LOGE("Failed to create PccLut object. type:%d, num_packets:%d", 0,
              static_cast<int>(num_packets));
      return -22;
    }
    // GetText gives null for an element without text; the packets then stay as PccLut::Init left
    // them.
    if (const char* text = e->GetText()) {
      ConvertCharArrayToUINT8Array(
          text, num_packets * static_cast<uint32_t>(kPccPacketSize),
          reinterpret_cast<unsigned char*>(slot->lut->packets));
    }
    // Done only once the new record is complete, so a second "Lut" that fails leaves the first in
    // its slot. Storing without this call would lose the pointer to the old record.
    luts->RemoveLut(kLutTypePcc);  // a second PCC "Lut" replaces the first
    luts->luts[kLutTypePcc] = slot.release();
  }
  return 0;
}

// Uses no state of the database, so it needs no loaded document. For example, "A1F" with size 3
// gives the bytes A1, F0 and 00.
void XmlDatabase::ConvertCharArrayToUINT8Array(const char* text,
                                               unsigned int size,
                                               unsigned char* out) {
  HexDecode(text, size, out);
}

}  // namespace orv
