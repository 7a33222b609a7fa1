// Writing modes and LUTs into the loaded calibration document.
#include <tinyxml2.h>

#include <cstring>
#include <memory>
#include <new>

#include "xmldb/db_log.h"
#include "xmldb/document_check.h"
#include "xmldb/hex_codec.h"
#include "xmldb/xml_database.h"
#include "xmldb/xml_schema.h"

namespace orv {

namespace {

using tinyxml2::XMLAttribute;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// Colour-attribute words a mode writer emits; other texts are left out.
constexpr const char* kDynamicRangeWords[] = {"hdr", "sdr"};
constexpr const char* kColorGamutWords[] = {"native", "srgb", "dcip3",
                                            "display_p3"};

// "NumModes" is counted up only while its text is a plain count well inside
// the range of int.
constexpr size_t kMaxCountedNumModesLength = 9;
// The highest count that can still be raised by one within an int: 2147483646 + 1 = 2147483647.
// The length limit alone already holds a plain decimal to 999999999, so this bound matters only
// when a short text converts to something larger.
constexpr uint32_t kMaxCountedNumModes = 2147483646u;

// Names of the template operations for their messages: __func__ of a
// specialisation differs between compilers ("AddLut" or "AddLut<PccLut>").
constexpr char kAddLut[] = "AddLut";
constexpr char kAddLutInNode[] = "AddLutInNode";

// N is deduced from the array, so a word list can grow without a separate count. The match is
// exact and case-sensitive, and `text` must not be null because strcmp reads it.
template <size_t N>
bool IsOneOf(const char* text, const char* const (&words)[N]) {
  for (const char* word : words) {
    if (std::strcmp(text, word) == 0) return true;
  }
  return false;
}

// Writes the slots of `luts` into the "Luts" element `node`: slot 0 as a
// "Lut", slots 1 to 4 only named. `top_level` picks the failure message of
// AddLuts over that of AddLutsInMode.
int AddLutSlots(XmlDatabase* db, const char* op, XMLElement* node,
                DispLuts* luts, bool top_level) {
  // The first slot that fails ends the walk, and what was written before it stays in `node`.
  for (int t = 0; t < kLutTypeMax; ++t) {
    DispLut<PccLut>* slot = luts->luts[t];
    if (slot == nullptr) continue;
    // Support is decided by the slot's index, while AddLutInNode writes the record's own `type`,
    // so the two have to agree for slot 0.
    if (t != kLutTypePcc) {
      DB_LOGI_AS(op, "Lut (%d) exisitng, but not supported.", t);
      continue;
    }
    if (db->AddLutInNode<PccLut>(node, slot) != 0) {
      if (top_level) {
        DB_LOGE_AS(op, "Failed to add LUT (%d), idx (%d)",
                   static_cast<int>(slot->type), 0);
      } else {
        DB_LOGE_AS(op, "Failed to add LUT (%d)", static_cast<int>(slot->type));
      }
      return -22;
    }
  }
  return 0;
}

}  // namespace

// Appends the mode without looking for an existing one with the same id, so a caller that wants to
// replace a mode has to call RemoveMode first. A failure in a feature or LUT rolls nothing back:
// the count and the elements written so far remain in the document.
int XmlDatabase::AddMode(DispMode* mode) {
  if (!HasDocument(*this, __func__)) return -22;
  const ModeInfo& info = mode->mode_info;
  XMLElement* list = schema::ModeList(root_node_);
  if (list == nullptr) {
    list = root_node_->InsertNewChildElement(schema::kModeList);
    // A new list starts at 1 because the mode appended below is already counted. AddModes instead
    // creates its list with 0 and relies on the other branch to count.
    list->SetAttribute(schema::kNumModes, 1);
    list->SetAttribute(schema::kDefaultMode,
                       info.is_default_mode ? info.mode_id : -1);
  } else {
    const XMLAttribute* num = list->FindAttribute(schema::kNumModes);
    // This refusal comes before the first change, so the document is still as it was.
    if (num == nullptr) {
      DB_LOGE("Invalid NumModes");
      return -22;
    }
    const char* text = num->Value();
    const uint32_t count = schema::TextToUint(text);
    // A text of "7" becomes 8. A ten-character text such as "1234567890" is left as it stands, and
    // the mode is appended all the same.
    if (std::strlen(text) <= kMaxCountedNumModesLength &&
        count <= kMaxCountedNumModes) {
      list->SetAttribute(schema::kNumModes, static_cast<int>(count + 1));
    }
    // A mode that is not the default leaves the current DefaultMode alone, so with several flagged
    // modes the last one added wins.
    if (info.is_default_mode) {
      list->SetAttribute(schema::kDefaultMode, info.mode_id);
    }
  }

  XMLElement* element = list->InsertNewChildElement(schema::kMode);
  element->SetAttribute(schema::kModeId, info.mode_id);
  element->SetAttribute(schema::kDisplayId, info.display_id);
  element->SetAttribute(schema::kIsDefaultMode, info.is_default_mode ? 1 : 0);
  // This flag comes from the kind of file the database holds, not from anything in `mode`.
  element->SetAttribute(schema::kIsAppMode,
                        file_type_ == kFileTypeUser ? 1 : 0);
  element->SetAttribute(schema::kName, info.name);
  element->SetAttribute(schema::kNumOfFeatures, mode->num_features);
  element->SetAttribute(schema::kWhitePoint, mode->user_feature.white_point);
  element->SetAttribute(schema::kEValue, mode->user_feature.e_value);
  element->SetAttribute(schema::kBValue, mode->user_feature.b_value);
  element->SetAttribute(schema::kRValue, mode->user_feature.r_value);
  if (IsOneOf(info.dynamic_range, kDynamicRangeWords)) {
    element->SetAttribute(schema::kDynamicRange, info.dynamic_range);
  }
  if (IsOneOf(info.color_gamut, kColorGamutWords)) {
    element->SetAttribute(schema::kColorGamut, info.color_gamut);
  }
  // RenderIntent depends on PictureQuality: an intent of 3 with an empty quality writes neither
  // attribute, and a negative intent is left out even when the quality is present.
  if (info.picture_quality[0] != '\0') {
    element->SetAttribute(schema::kPictureQuality, info.picture_quality);
    if (info.render_intent >= 0) {
      element->SetAttribute(schema::kRenderIntent, info.render_intent);
    }
  }
  element->SetAttribute(schema::kIsMerge, info.is_merge ? 1 : 0);
  DB_LOGI(
      "Adding Mode: mode_id:%d, disp_id:%d, default_mode_id:%d, "
      "file_type_:%d, name:%s, num_features:%d, DynamicRange:%s, "
      "ColorGamut:%s, PictureQuality:%s, RenderIntent:%d",
      info.mode_id, info.display_id, info.is_default_mode ? 1 : 0,
      static_cast<int>(file_type_), info.name,
      static_cast<int>(mode->num_features), info.dynamic_range,
      info.color_gamut, info.picture_quality, info.render_intent);

  // The slot index serves only for the log; the type written is the one in the feature record.
  // Null slots do not alter the NumOfFeatures value written above, which is taken from the mode as
  // given.
  for (int t = 0; t < kNumFeatureSlots; ++t) {
    const DispFeature* feature = mode->features[t];
    if (feature == nullptr) {
      DB_LOGI("feature type (%d) not part of the mode", t);
      continue;
    }
    XMLElement* node = element->InsertNewChildElement(schema::kFeature);
    node->SetAttribute(schema::kFeatureType, feature->feature_type);
    node->SetAttribute(schema::kDisable, feature->disable);
    node->SetAttribute(schema::kDataSize, feature->data_size);
    DB_LOGI(
        "Adding Feature: feature_type:%d, disable:%d, data_size:%d, "
        "raw_data_ptr:%p",
        static_cast<int>(feature->feature_type), feature->disable ? 1 : 0,
        static_cast<int>(feature->data_size),
        static_cast<void*>(feature->raw_data));
    // The element and its attributes are already in the tree, so a feature without payload is
    // still recorded, only with no text child.
    if (feature->data_size == 0 || feature->raw_data == nullptr) {
      DB_LOGI("No valid data in the feature.");
      continue;
    }
    // Checked before the conversion, which allocates twice the payload size plus one byte.
    if (feature->data_size > kMaxPayloadSize) {
      DB_LOGE("Size of feature payload is unexpectedly big: %d",
              static_cast<int>(feature->data_size));
      return -22;
    }
    tinyxml2::XMLText* text =
        ConvertUINT8ArrayToCharArray(feature->raw_data, feature->data_size);
    if (text == nullptr) {
      DB_LOGE(
          "Failed to convert uint8 payload to char payload to write in "
          "XML.");
      return -22;
    }
    // The text node was made by `doc_`, the document that also owns `node`; tinyxml2 only links
    // nodes of the same document.
    node->InsertEndChild(text);
  }

  if (AddLutsInMode(element, mode->luts) != 0) {
    DB_LOGE("Failed to add LUTs in mode (%d)", info.mode_id);
    return -22;
  }
  DB_LOGI("Mode (%d) added succesfully.", info.mode_id);
  return 0;
}

// Replaces the whole content under the root, top-level LUTs included, not just the modes. The old
// content is gone before the first mode is written, so a failure leaves a partly filled document.
int XmlDatabase::AddModes(DispModes* modes) {
  if (!HasDocument(*this, __func__)) return -22;
  root_node_->DeleteChildren();
  XMLElement* list = root_node_->InsertNewChildElement(schema::kModeList);
  // AddMode refuses a list without NumModes and raises it once per call, so it must exist here and
  // start at 0: three modes take it from 0 to 3.
  list->SetAttribute(schema::kNumModes, 0);
  // Written before the loop, so a mode flagged as default replaces this value with its own id when
  // AddMode reaches it.
  list->SetAttribute(schema::kDefaultMode, modes->default_mode_id);
  DB_LOGI("Saving modes to XML file: num_modes:%d, default_mode:%d",
          modes->num_modes, modes->default_mode_id);
  for (int i = 0; i < modes->num_modes; ++i) {
    DispMode* mode = &modes->modes[i];
    if (AddMode(mode) != 0) {
      DB_LOGE("Failed to add modes: mode_id: %d", mode->mode_info.mode_id);
      return -22;
    }
  }
  // The root was emptied above, so AddLut creates a fresh LUT set for this one and its count goes
  // from 0 to 1.
  if (modes->color_temp_lut != nullptr) {
    // A slot record that only borrows the list's LUT.
    DispLut<PccLut> slot;
    slot.type = kLutTypePcc;
    slot.lut = modes->color_temp_lut;
    slot.owns_lut = false;
    if (AddLut<PccLut>(&slot) != 0) {
      DB_LOGE("Failed to add color temperature LUT into the XML file.");
      return -22;
    }
  }
  DB_LOGI("Successfully added modes: size:%d", modes->num_modes);
  return 0;
}

// A mode without LUTs is valid: null writes no set and succeeds.
int XmlDatabase::AddLutsInMode(XMLElement* node, DispLuts* luts) {
  if (luts == nullptr) {
    DB_LOGI("No LUTs inside mode");
    return 0;
  }
  XMLElement* set = node->InsertNewChildElement(schema::kLutSet);
  // The count is taken from the caller's structure up front. AddLutInNode never raises it, and
  // lowers it only when it replaces a LUT of the same type.
  set->SetAttribute(schema::kNumLuts, luts->num_luts);
  DB_LOGI("Adding LUTs: %d", luts->num_luts);
  return AddLutSlots(this, __func__, set, luts, /*top_level=*/false);
}

int XmlDatabase::AddLuts(DispLuts* luts) {
  if (!HasDocument(*this, __func__)) return -22;
  // Only direct children of the root are searched, so the LUT sets inside the modes are not
  // touched.
  if (XMLElement* old = root_node_->FirstChildElement(schema::kLutSet)) {
    root_node_->DeleteChild(old);
  }
  XMLElement* set = root_node_->InsertNewChildElement(schema::kLutSet);
  set->SetAttribute(schema::kNumLuts, luts->num_luts);
  return AddLutSlots(this, __func__, set, luts, /*top_level=*/true);
}

// Raises the count first and leaves it to AddLutInNode to lower it again when a LUT of that type
// is replaced. With two LUTs, a new type gives 2 to 3, while a replacement gives 2 to 3 and back
// to 2.
template <>
int XmlDatabase::AddLut<PccLut>(DispLut<PccLut>* lut) {
  if (!HasDocument(*this, kAddLut)) return -22;
  XMLElement* set = root_node_->FirstChildElement(schema::kLutSet);
  if (set == nullptr) {
    set = root_node_->InsertNewChildElement(schema::kLutSet);
    set->SetAttribute(schema::kNumLuts, 0);
  }
  set->SetAttribute(
      schema::kNumLuts,
      schema::WrapAdd(schema::IntAttribute(set, schema::kNumLuts, 0), 1));
  // A null slot record is refused below; -1 then stands for its type.
  const int type = lut != nullptr ? static_cast<int>(lut->type) : -1;
  if (AddLutInNode<PccLut>(set, lut) != 0) {
    DB_LOGE_AS(kAddLut, "Failed to add LUT (%d).", type);
    return -22;
  }
  DB_LOGI_AS(kAddLut, "LUT (%d) is added into the file", type);
  return 0;
}

// Drops the first child with the same type before appending the new LUT, so a replaced LUT moves
// to the end of the set. The caller must have counted the new LUT in NumLuts already, since only
// the removal is accounted for here.
template <>
int XmlDatabase::AddLutInNode<PccLut>(XMLElement* node, DispLut<PccLut>* lut) {
  if (node == nullptr || lut == nullptr) {
    DB_LOGE_AS(kAddLutInNode, "Invalid input.");
    return -22;
  }
  for (XMLElement* e = node->FirstChildElement(); e != nullptr;
       e = e->NextSiblingElement()) {
    const XMLAttribute* type = e->FindAttribute(schema::kType);
    if (type == nullptr || schema::TextToInt(type->Value()) != lut->type)
      continue;
    node->DeleteChild(e);  // e is gone: stop walking
    node->SetAttribute(
        schema::kNumLuts,
        schema::WrapAdd(schema::IntAttribute(node, schema::kNumLuts, 0), -1));
    break;
  }
  XMLElement* element = node->InsertNewChildElement(schema::kLut);
  element->SetAttribute(schema::kType, static_cast<int>(lut->type));
  // Other types, or a PCC slot without a table, get an element holding just the type, and the call
  // still succeeds.
  if (lut->type == kLutTypePcc && lut->lut != nullptr) {
    const PccLut& pcc = *lut->lut;
    const uint32_t num_packets = static_cast<uint32_t>(pcc.num_packets);
    const uint32_t lut_size =
        num_packets * static_cast<uint32_t>(kPccPacketSize);
    element->SetAttribute(schema::kNumPackets, num_packets);
    DB_LOGI_AS(kAddLutInNode,
               "Adding Generic PCC Lut. num_packets:%d, lut_size:%d",
               pcc.num_packets, static_cast<int>(lut_size));
    if (pcc.packets != nullptr) {
      // The packets are written as the bytes they occupy in memory, so the packet structure's
      // layout and byte order become part of the file format.
      tinyxml2::XMLText* text = ConvertUINT8ArrayToCharArray(
          reinterpret_cast<unsigned char*>(pcc.packets), lut_size);
      if (text == nullptr) {
        DB_LOGE_AS(
            kAddLutInNode,
            "Failed to convert uint8 payload to char payload to write in "
            "XML.");
        return -22;
      }
      element->InsertEndChild(text);
      DB_LOGI_AS(kAddLutInNode, "Added to LUT packets in the file.");
      return 0;
    }
  }
  DB_LOGI_AS(kAddLutInNode, "No data packet in the LUT (%d).",
             static_cast<int>(lut->type));
  return 0;
}

// The id is not checked against the modes in the list, so it can be set before the mode itself is
// added.
int XmlDatabase::SetDefaultMode(int mode_id) {
  if (!HasDocument(*this, __func__)) return -22;
  XMLElement* list = schema::ModeList(root_node_);
  if (list == nullptr) {
    list = root_node_->InsertNewChildElement(schema::kModeList);
    // AddMode refuses a list without this attribute, so an empty list needs its 0 for later
    // additions to work.
    list->SetAttribute(schema::kNumModes, 0);
  }
  list->SetAttribute(schema::kDefaultMode, mode_id);
  return 0;
}

// Removes the first child with this id and stops, so duplicates take one call each. DefaultMode
// keeps its value even when it names the removed mode.
int XmlDatabase::RemoveMode(int mode_id) {
  if (!HasDocument(*this, __func__)) return -22;
  XMLElement* list = schema::ModeList(root_node_);
  if (list == nullptr) {
    DB_LOGE("Failed to remove mode. No modes exists in the file.");
    return -22;
  }
  for (XMLElement* e = list->FirstChildElement(); e != nullptr;
       e = e->NextSiblingElement()) {
    const XMLAttribute* id = e->FindAttribute(schema::kModeId);
    if (id == nullptr || schema::TextToInt(id->Value()) != mode_id) continue;
    list->DeleteChild(e);  // nothing of e is read after this
    // Without "NumModes" there is nothing to count down; the mode is
    // removed all the same and the removal succeeds.
    if (const XMLAttribute* num = list->FindAttribute(schema::kNumModes)) {
      const int32_t count = schema::TextToInt(num->Value());
      // The count never drops below zero: 3 becomes 2, while 0 or a negative value stays as it is.
      if (count > 0) list->SetAttribute(schema::kNumModes, count - 1);
    }
    DB_LOGI("Mode(%d) is successfully removed", mode_id);
    return 0;
  }
  DB_LOGE("Failed to remove mode. Mode(%d) doesn't exist.", mode_id);
  return -22;
}

int XmlDatabase::RenameMode(int mode_id, char* name) {
  if (!HasDocument(*this, __func__)) return -22;
  XMLElement* list = schema::ModeList(root_node_);
  if (list == nullptr) {
    DB_LOGE("Failed to rename mode. No modes exists in the file.");
    return -22;
  }
  for (XMLElement* e = list->FirstChildElement(schema::kMode); e != nullptr;
       e = e->NextSiblingElement(schema::kMode)) {
    const XMLAttribute* id = e->FindAttribute(schema::kModeId);
    if (id != nullptr && schema::TextToInt(id->Value()) != mode_id) continue;
    // tinyxml2 copies the string into the document, so the caller keeps ownership of `name`. The
    // attribute is overwritten if present and created otherwise.
    e->SetAttribute(schema::kName, name);
    DB_LOGI("Mode(%d) is successfully renamed to %s", mode_id, name);
    return 0;
  }
  DB_LOGE("Failed to rename mode. Mode(%d) doesn't exist.", mode_id);
  return -22;
}

// Deletes the list element with its counts and default, so the next AddMode builds a new list
// starting at 1. Top-level LUTs stay. A file without a list returns -22, although it is logged
// only as information.
int XmlDatabase::ClearModes() {
  if (!HasDocument(*this, __func__)) return -22;
  XMLElement* list = schema::ModeList(root_node_);
  if (list == nullptr) {
    DB_LOGI("No modes exist in the file.");
    return -22;
  }
  root_node_->DeleteChild(list);
  DB_LOGI("All modes from the file are cleared.");
  return 0;
}

// Turns each byte into two hex digits: 3 bytes give 6 characters plus the terminator, 7 in all.
// The returned node is not yet in the tree, and the caller has to insert it.
tinyxml2::XMLText* XmlDatabase::ConvertUINT8ArrayToCharArray(
    unsigned char* data, unsigned int size) {
  // Widened before doubling: in 32 bits a size of 0x80000000 would double to 0.
  const size_t length = 2 * static_cast<size_t>(size);
  // The non-throwing form turns a failed allocation into a null return, which the callers report
  // as -22.
  std::unique_ptr<char[]> text(new (std::nothrow) char[length + 1]);
  if (text == nullptr) {
    DB_LOGE("Failed to allocate memory for writing to XML.");
    return nullptr;
  }
  HexEncode(data, size, text.get());
  // NewText takes no length and reads up to the terminator.
  text[length] = '\0';
  return doc_->NewText(text.get());  // the document keeps its own copy
}

}  // namespace orv
