// The limits of the calibration format that the readers enforce, and the
// mode id ranges of the three kinds of file.
#ifndef VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_FORMAT_LIMITS_H_
#define VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_FORMAT_LIMITS_H_

#include <cstddef>
#include <cstdint>

#include "records/disp_luts.h"
#include "xmldb/xml_database.h"

namespace velkcal {

constexpr int32_t kMaxNumModes = 999;
constexpr uint32_t kMaxFeatureType = 29;
constexpr uint32_t kMaxNumFeatures = 29;
// The library's own bounds where its public headers give them; the
// messages spell the largest payload out, so it is pinned here as well.
constexpr uint32_t kMaxPayload = orv::kMaxPayloadSize;
static_assert(kMaxPayload == 122023, "the findings name 122023");
constexpr int32_t kMinNumLuts = 1;
constexpr int32_t kMaxNumLuts = 999;
constexpr uint32_t kMaxPackets = orv::kMaxPayloadSize;
constexpr size_t kPacketHexDigits = 2 * orv::kPccPacketSize;
constexpr size_t kKeptTextLength = 255;

// The library's bounds on a numeric character reference (significant
// digits, and the last code point) and on the payload bytes one read of a
// file allocates (half the largest file it reads).
constexpr int kMaxCharRefDecimalDigits = 7;
constexpr int kMaxCharRefHexDigits = 6;
constexpr unsigned long kMaxCharRefValue = 0x10FFFF;
constexpr unsigned long long kMaxReadPayloadBytes = 48ull << 20;

constexpr int32_t kMaxGenericId = 999;
constexpr int32_t kMinFactoryId = 1000;
constexpr int32_t kMaxFactoryId = 1999;
constexpr int32_t kMinAppId = 2000;

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_FORMATS_CALIBRATION_FORMAT_LIMITS_H_
