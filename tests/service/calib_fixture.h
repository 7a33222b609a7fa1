// Calibration files written by the service tests: small XML documents of
// the calibration file format, and the files of one panel in a temporary
// root.
#ifndef VELK_TESTS_SERVICE_CALIB_FIXTURE_H_
#define VELK_TESTS_SERVICE_CALIB_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_root.h"

namespace velk::test {

// The panel name is also spelled out inside both paths below. Change all three together, or the
// files land under a name other than the one the tests pass to Init.
constexpr char kPanel[] = "panelA";
constexpr char kGenericPath[] =
    "/data/vendor/display/velk_calib_data_panelA.xml";
constexpr char kFactoryPath[] = "/persist/display/velk_calib_data_panelA.xml";
constexpr char kCombineProperty[] = "vendor.display.velk.mode_combine";

struct FeatureSpec {
  uint32_t type;
  std::vector<uint8_t> payload;
  bool disable = false;
};

// Tests fill this struct by position, as in {0, "S", "srgb", "sdr", "standard", 0, true, ...}.
// Name, gamut, range and quality are adjacent strings, so reordering them still compiles but puts
// values under the wrong attributes.
struct ModeSpec {
  int id;
  std::string name;
  std::string gamut;       // "" writes no "ColorGamut"
  std::string range;       // "" writes no "DynamicRange"
  std::string quality;     // "" writes no "PictureQuality"
  int render_intent = -1;  // below 0 writes no "RenderIntent"
  bool is_merge = true;
  std::vector<FeatureSpec> features;
};

// Two uppercase digits per byte, high half first: 0x1f becomes "1F". An empty payload gives an
// empty string.
inline std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xf];
  }
  return text;
}

// A calibration document holding `modes` in one mode list.
inline std::string CalibXml(const std::vector<ModeSpec>& modes) {
  std::string xml = "<?xml version=\"1.0\" ?>\n<Calib_Data>\n<Disp_Modes";
  xml += " NumModes=\"" + std::to_string(modes.size()) +
         "\" DefaultMode=\"-1\">\n";
  for (const ModeSpec& m : modes) {
    // Strings go in without XML escaping, so a name or attribute value holding a quote, an
    // ampersand or "<" would break the document.
    xml += "<Mode ModeID=\"" + std::to_string(m.id) + "\" Name=\"" + m.name +
           "\" NumOfFeatures=\"" + std::to_string(m.features.size()) + "\"";
    if (!m.range.empty()) xml += " DynamicRange=\"" + m.range + "\"";
    if (!m.gamut.empty()) xml += " ColorGamut=\"" + m.gamut + "\"";
    if (!m.quality.empty()) xml += " PictureQuality=\"" + m.quality + "\"";
    if (m.render_intent >= 0) {
      xml += " RenderIntent=\"" + std::to_string(m.render_intent) + "\"";
    }
    xml += std::string(" IsMerge=\"") + (m.is_merge ? "1" : "0") + "\">\n";
    for (const FeatureSpec& f : m.features) {
      // DataSize counts payload bytes, not hex digits: {0x01, 0xAB} is written as DataSize="2"
      // with the text "01AB".
      xml += "<Feature FeatureType=\"" + std::to_string(f.type) +
             "\" Disable=\"" + (f.disable ? "true" : "false") +
             "\" DataSize=\"" + std::to_string(f.payload.size()) + "\">" +
             Hex(f.payload) + "</Feature>\n";
    }
    xml += "</Mode>\n";
  }
  xml += "</Disp_Modes>\n</Calib_Data>\n";
  return xml;
}

inline void WriteGeneric(const TempRoot& root,
                         const std::vector<ModeSpec>& modes) {
  root.WriteFile(kGenericPath, CalibXml(modes));
}

// The document has the same form as in WriteGeneric and differs in its path alone, so a test can
// give the two locations different modes.
inline void WriteFactory(const TempRoot& root,
                         const std::vector<ModeSpec>& modes) {
  root.WriteFile(kFactoryPath, CalibXml(modes));
}

}  // namespace velk::test

#endif  // VELK_TESTS_SERVICE_CALIB_FIXTURE_H_
