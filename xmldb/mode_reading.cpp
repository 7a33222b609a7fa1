// What every reader of "Mode" and "Feature" elements shares.
#include "xmldb/mode_reading.h"

#include <glib.h>

#include <cstring>
#include <memory>
#include <new>

#include "xmldb/db_log.h"
#include "xmldb/hex_codec.h"
#include "xmldb/xml_schema.h"

namespace orv {

namespace {

// The "Mode" attributes and which reader takes each.
enum ModeField {
  kFieldModeId,
  kFieldDisplayId,
  kFieldIsDefaultMode,
  kFieldIsAppMode,
  kFieldName,
  kFieldNumOfFeatures,
  kFieldWhitePoint,
  kFieldEValue,
  kFieldBValue,
  kFieldRValue,
  kFieldDynamicRange,
  kFieldColorGamut,
  kFieldPictureQuality,
  kFieldRenderIntent,
  kFieldIsMerge,
};

// `readers` is an OR of Reader bits, and a reader takes the attribute only if its own bit is set.
// An attribute without a row here is ignored by every reader.
struct FieldSpec {
  const char* name;
  ModeField field;
  unsigned readers;
};

// GetMode sets the id itself; EnumerateModes takes "IsAppMode" from the file
// type; only GetMode reads the user adjustment values.
constexpr FieldSpec kModeFields[] = {
    {schema::kModeId, kFieldModeId, kEnumerate | kReadAll},
    {schema::kDisplayId, kFieldDisplayId, kEnumerate | kReadAll | kGetOne},
    {schema::kIsDefaultMode, kFieldIsDefaultMode,
     kEnumerate | kReadAll | kGetOne},
    {schema::kIsAppMode, kFieldIsAppMode, kReadAll | kGetOne},
    {schema::kName, kFieldName, kEnumerate | kReadAll | kGetOne},
    {schema::kNumOfFeatures, kFieldNumOfFeatures, kReadAll | kGetOne},
    {schema::kWhitePoint, kFieldWhitePoint, kGetOne},
    {schema::kEValue, kFieldEValue, kGetOne},
    {schema::kBValue, kFieldBValue, kGetOne},
    {schema::kRValue, kFieldRValue, kGetOne},
    {schema::kDynamicRange, kFieldDynamicRange,
     kEnumerate | kReadAll | kGetOne},
    {schema::kColorGamut, kFieldColorGamut, kEnumerate | kReadAll | kGetOne},
    {schema::kPictureQuality, kFieldPictureQuality,
     kEnumerate | kReadAll | kGetOne},
    {schema::kRenderIntent, kFieldRenderIntent,
     kEnumerate | kReadAll | kGetOne},
    {schema::kIsMerge, kFieldIsMerge, kEnumerate | kReadAll | kGetOne},
};

// Scans the table in order and returns a pointer into it, or null for an unknown name. The match
// is exact, case included, and `name` must not be null.
const FieldSpec* FindField(const char* name) {
  for (const FieldSpec& entry : kModeFields) {
    // Comparing the first characters spares the strcmp call for rows that cannot match.
    if (entry.name[0] == name[0] && std::strcmp(entry.name, name) == 0)
      return &entry;
  }
  return nullptr;
}

// The reference to an array lets the compiler reject a field of any other length. g_strlcpy ends
// the copy with a '\0' and silently cuts text longer than kModeStringLength - 1 bytes, possibly
// inside a multi-byte character.
void CopyText(char (&field)[kModeStringLength], const char* text) {
  g_strlcpy(field, text, kModeStringLength);
}

}  // namespace

bool TakesModeAttribute(const char* name, Reader reader) {
  const FieldSpec* known = FindField(name);
  return known != nullptr && (known->readers & reader) != 0;
}

void ReadModeAttribute(const char* name, const char* value, Reader reader,
                       const ModeTarget& target) {
  ModeInfo& info = *target.info;
  const FieldSpec* known = FindField(name);
  // This test must come before the switch, since it also guards the pointers in `target`. The
  // summary reader passes null for `num_features` and `user_feature`, and the rows stored through
  // them lack kEnumerate. Adding that bit to such a row would make the switch write through null.
  if (known == nullptr || (known->readers & reader) == 0) return;
  const char* v = value;
  // A new attribute needs an enumerator, a table row and a case here. There is no default, so a
  // field without a case would be dropped without a message.
  switch (known->field) {
    case kFieldModeId:
      info.mode_id = schema::TextToInt(v);
      break;
    case kFieldDisplayId:
      info.display_id = schema::TextToInt(v);
      break;
    case kFieldIsDefaultMode:
      // Flags are read as numbers, so any value other than 0 counts as true, 2 or -1 included.
      info.is_default_mode = schema::TextToInt(v) != 0;
      break;
    case kFieldIsAppMode:
      info.is_app_mode = schema::TextToInt(v) != 0;
      break;
    case kFieldName:
      CopyText(info.name, v);
      break;
    case kFieldNumOfFeatures:
      *target.num_features = schema::TextToUint(v);
      break;
    case kFieldWhitePoint:
      target.user_feature->white_point = schema::TextToInt(v);
      break;
    case kFieldEValue:
      target.user_feature->e_value = schema::TextToUint(v);
      break;
    case kFieldBValue:
      target.user_feature->b_value = schema::TextToUint(v);
      break;
    case kFieldRValue:
      target.user_feature->r_value = schema::TextToUint(v);
      break;
    case kFieldDynamicRange:
      CopyText(info.dynamic_range, v);
      break;
    case kFieldColorGamut:
      CopyText(info.color_gamut, v);
      break;
    case kFieldPictureQuality:
      CopyText(info.picture_quality, v);
      break;
    case kFieldRenderIntent:
      info.render_intent = schema::TextToInt(v);
      break;
    case kFieldIsMerge:
      info.is_merge = schema::TextToInt(v) != 0;
      break;
  }
}

// Every file type other than kFileTypeUser gives factory modes.
ModeType ModeTypeOf(FileType file_type) {
  return file_type == kFileTypeUser ? kModeTypeApp : kModeTypeFactory;
}

bool ModeCountValid(const char* op, int32_t num_modes, int32_t default_mode,
                    int mode_elements) {
  DB_LOGI_AS(op, "num_modes(%d), default_mode(%d) is successfully read",
             num_modes, default_mode);
  // With 3 "Mode" elements, a count of kMaxNumModes + 3 passes and one more is refused; 0 passes
  // too. Testing for a negative count first keeps the subtraction from overflowing. `default_mode`
  // is only logged, not checked.
  if (num_modes >= 0 && num_modes - schema::kMaxNumModes <= mode_elements)
    return true;
  DB_LOGE_AS(op, "Invalid number of modes: %d", num_modes);
  return false;
}

DispModes* NewModeList(const char* op, FileType file_type, int32_t default_mode,
                       int32_t num_modes) {
  DispModes* modes = nullptr;
  try {
    // Running out of memory becomes a null result, so callers have one failure to test for whether
    // Init throws or returns null.
    modes = DispModes::Init(ModeTypeOf(file_type), default_mode, num_modes);
  } catch (const std::bad_alloc&) {
    modes = nullptr;
  }
  if (modes == nullptr) DB_LOGE_AS(op, "modes_list allocation failed");
  return modes;
}

void LogModeRead(const char* op, int index, const DispMode& mode) {
  DB_LOGI_AS(op,
             "num_modes[%d] = (%d), mode_name[%d] = (%s) is successfully read",
             index, mode.mode_info.mode_id, index, mode.mode_info.name);
}

bool FeatureCountInBounds(const char* op, const DispMode& mode) {
  if (mode.num_features <= schema::kMaxFeatureType) return true;
  DB_LOGE_AS(op, "Invalid num of features: %d in mode:%d",
             static_cast<int>(mode.num_features), mode.mode_info.mode_id);
  return false;
}

// DispFeature::Init with the payload left uninitialised until it is
// decoded: Init zero-fills it, and the decoder then writes every byte again.
DispFeature* NewFeature(uint32_t type, uint32_t size, bool disable,
                        const char* text, bool decode) {
  // Built with no payload, and held by a unique_ptr so that the early return below frees it if the
  // buffer cannot be allocated.
  std::unique_ptr<DispFeature> feature(
      new (std::nothrow) DispFeature(disable, type, 0, nullptr));
  // A size of 0 is valid and gives a feature without a buffer, whatever `text` holds. If the
  // allocation failed, release() returns null here.
  if (feature == nullptr || size == 0) return feature.release();
  feature->raw_data = new (std::nothrow) uint8_t[size];
  if (feature->raw_data == nullptr) return nullptr;
  feature->owns_data = true;
  feature->data_size = size;
  // The size is already set but the bytes are indeterminate, so the caller must write all `size`
  // of them before anything reads the payload.
  if (!decode) return feature.release();
  if (text != nullptr) {
    HexDecode(text, size, feature->raw_data);
  } else {
    std::memset(feature->raw_data, 0, size);
  }
  return feature.release();
}

bool FeatureInBounds(const char* op, uint32_t type, uint32_t size, bool log) {
  // Both values are unsigned, so upper limits are enough. The size limit caps what NewFeature
  // allocates, and the type limit matters to PlaceFeature, which uses the type as an index without
  // checking it.
  if (size <= kMaxPayloadSize && type <= schema::kMaxFeatureType) return true;
  if (log) {
    DB_LOGE_AS(op, "Invalid size or type. size:%d, type:%d",
               static_cast<int>(size), static_cast<int>(type));
  }
  return false;
}

void LogFeatureNotAllocated(const char* op, uint32_t type, uint32_t size,
                            bool disable) {
  DB_LOGE_AS(op,
             "Failed to allocate feature object. type:%d, size:%d, "
             "disable:%d",
             static_cast<int>(type), static_cast<int>(size), disable ? 1 : 0);
}

void LogFeatureRead(const char* op, const DispMode& mode, uint32_t type) {
  DB_LOGI_AS(op, "Mode(%d): feature(%d) is successfully read",
             mode.mode_info.mode_id, static_cast<int>(type));
}

// The mode takes over `feature`, which must not be null and must have a type that passed
// FeatureInBounds.
void PlaceFeature(const char* op, DispMode* mode, DispFeature* feature,
                  bool log_each) {
  const uint32_t type = feature->feature_type;
  // Deleting an empty slot's null does nothing, so first and repeated features take the same path.
  // `feature` must not be the object already in the slot, or the slot would keep a freed pointer.
  delete mode->features[type];
  mode->features[type] = feature;
  if (log_each) LogFeatureRead(op, *mode, type);
}

}  // namespace orv
