// Element and attribute names of the calibration file, and the reading of
// attribute text shared by the database's readers and writers.
#ifndef VELK_XMLDB_XML_SCHEMA_H_
#define VELK_XMLDB_XML_SCHEMA_H_

#include <tinyxml2.h>

#include <cstdint>

namespace orv::schema {

inline constexpr char kRoot[] = "Calib_Data";
inline constexpr char kModeList[] = "Disp_Modes";
inline constexpr char kMode[] = "Mode";
inline constexpr char kFeature[] = "Feature";
inline constexpr char kLutSet[] = "Luts";
inline constexpr char kLut[] = "Lut";

inline constexpr char kNumModes[] = "NumModes";
inline constexpr char kDefaultMode[] = "DefaultMode";

inline constexpr char kModeId[] = "ModeID";
inline constexpr char kDisplayId[] = "DisplayID";
inline constexpr char kIsDefaultMode[] = "IsDefaultMode";
inline constexpr char kIsAppMode[] = "IsAppMode";
inline constexpr char kName[] = "Name";
inline constexpr char kNumOfFeatures[] = "NumOfFeatures";
inline constexpr char kWhitePoint[] = "WhitePoint";
inline constexpr char kEValue[] = "EValue";
inline constexpr char kBValue[] = "BValue";
inline constexpr char kRValue[] = "RValue";
inline constexpr char kDynamicRange[] = "DynamicRange";
inline constexpr char kColorGamut[] = "ColorGamut";
inline constexpr char kPictureQuality[] = "PictureQuality";
inline constexpr char kRenderIntent[] = "RenderIntent";
inline constexpr char kIsMerge[] = "IsMerge";

inline constexpr char kFeatureType[] = "FeatureType";
inline constexpr char kDisable[] = "Disable";
inline constexpr char kDataSize[] = "DataSize";

inline constexpr char kNumLuts[] = "NumLuts";
inline constexpr char kType[] = "Type";
inline constexpr char kNumPackets[] = "NumPackets";

// Largest "NumOfFeatures" and "FeatureType" a reader accepts.
constexpr uint32_t kMaxFeatureType = 29;
// Largest "NumModes" of the summary reader, and range of "NumLuts".
constexpr int32_t kMaxNumModes = 999;
constexpr int32_t kMaxNumLuts = 999;

// The value of a decimal attribute text: the leading number (blanks and a
// sign allowed, stopping at the first non-digit, 0 when there is none),
// truncated to its low 32 bits.
int32_t TextToInt(const char* text);
inline uint32_t TextToUint(const char* text) {
  return static_cast<uint32_t>(TextToInt(text));
}

// The attribute `name` of `element` as a signed value, or `absent`.
int32_t IntAttribute(const tinyxml2::XMLElement* element, const char* name,
                     int32_t absent);
inline uint32_t UintAttribute(const tinyxml2::XMLElement* element,
                              const char* name, uint32_t absent) {
  return static_cast<uint32_t>(
      IntAttribute(element, name, static_cast<int32_t>(absent)));
}

// The mode list element: the first "Disp_Modes" child of the root.
inline tinyxml2::XMLElement* ModeList(tinyxml2::XMLElement* root) {
  return root->FirstChildElement(kModeList);
}

// a + b with 32-bit wrap-around (the counters of the file are plain ints).
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) +
                              static_cast<uint32_t>(b));
}

}  // namespace orv::schema

#endif  // VELK_XMLDB_XML_SCHEMA_H_
