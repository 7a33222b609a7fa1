// The service's shared constants. They are built when the library is loaded,
// before any service object exists.
#include "service/velk_kez_interface.h"

namespace velk {

// Defines the names, capability records and attribute words that the service and its callers
// compare by exact text. The included header declares them extern; without that, const objects at
// namespace scope would be local to this file. Initialisers of static objects in other source
// files must not rely on them, since the order between files is not fixed.
const std::string kPostBlendPcc = "PostBlendPCC";
const std::string kPostBlendGamut = "PostBlendGamut";
const std::string kPostBlendIgc = "PostBlendIGC";
const std::string kPostBlendGc = "PostBlendGC";
const std::string kPostBlendPa = "PostBlendPa";
const std::string kPostBlendDither = "PostBlendDither";
const std::string kPostBlendPaDither = "PostBlendPaDither";
const std::string kPostBlendDE = "PostBlendDE";
const std::string kPostBlendHdrBlob = "PostBlendHdrBlob";
const std::string kPostBlendGameBlob = "PostBlendGameBlob";
const std::string kPostBlendMixerGc = "PostBlendMixerGc";
const std::string kPostBlendCWBDither = "PostBlendCWBDither";

// Copied into the caps of each newly constructed GammaPostBlendConfig, so it must be built before
// the first such record.
const HwCapability kInvalidCaps{"InvalidCaps", false, {0, 0}};
const HwCapability kLegacyMode{"LegacyMode", true, {1024, 10}};
const HwCapability kHighPrecMode{"HighPrecMode", true, {1280, 10}};
const HwCapability kLegacyMode0{"LegacyMode0", true, {257, 16}};
const HwCapability kHighPrecMode0{"HighPrecMode0", true, {385, 16}};
const std::string kHwCapIgcDither = "HwCapIgcDither";

const std::string kDynamicRange = "DynamicRange";
const std::string kColorGamut = "ColorGamut";
const std::string kPictureQuality = "PictureQuality";
const std::string kGammaTransfer = "GammaTransfer";
const std::string kRenderIntent = "RenderIntent";

const std::string kHdr = "hdr";
const std::string kSdr = "sdr";
const std::string kNative = "native";
const std::string kDcip3 = "dcip3";
const std::string kSrgb = "srgb";
const std::string kDisplayP3 = "display_p3";
const std::string kBt2020 = "bt2020";
const std::string kHlg = "hlg";
const std::string kSt2084 = "st2084";
const std::string kGamma2_2 = "gamma2_2";
const std::string kVivid = "vivid";
const std::string kSharp = "sharp";
// Stands in for an empty picture-quality word; together with kNative as the gamut word it forces
// the intent to 0.
const std::string kStandard = "standard";
const std::string kAmazon = "amazon";
const std::string kNetflix = "netflix";
const std::string kEnhanced = "enhanced";

}  // namespace velk
