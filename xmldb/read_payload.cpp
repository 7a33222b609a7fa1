// Counting the payload bytes a read allocates, from the declared sizes.
#include "xmldb/read_payload.h"

#include <tinyxml2.h>

#include "records/disp_luts.h"
#include "records/disp_mode.h"
#include "xmldb/db_log.h"
#include "xmldb/xml_database.h"
#include "xmldb/xml_schema.h"

namespace orv {

// A total equal to the bound still passes. Nothing is remembered between calls, so the caller has
// to pass the whole sum each time.
bool ReadPayloadFits(const char* op, unsigned long long total) {
  if (total <= kMaxReadPayloadBytes) return true;
  DB_LOGE_AS(op,
             "Refused: the payloads and records declared add up to %llu "
             "bytes, above the %llu payload bytes one read allocates",
             total, kMaxReadPayloadBytes);
  return false;
}

unsigned long long ModeRecordBytes(int32_t num_modes) {
  // Tested before the cast below, which would turn -1 into a huge unsigned count.
  if (num_modes <= 0) return 0;
  // Widened before multiplying: 2,147,483,647 records of 1,384 bytes, about 3 * 10^12, would wrap
  // in 32 bits.
  return static_cast<unsigned long long>(num_modes) * sizeof(DispMode);
}

unsigned long long FeatureSizePayload(uint32_t size) {
  return size <= kMaxPayloadSize ? size : 0;
}

unsigned long long FeaturePayload(const tinyxml2::XMLElement* mode) {
  unsigned long long total = 0;
  for (const tinyxml2::XMLElement* f =
           mode->FirstChildElement(schema::kFeature);
       f != nullptr; f = f->NextSiblingElement(schema::kFeature)) {
    // Features that repeat a type each count, although a mode keeps only the last: two of 100
    // bytes add 200.
    total += FeatureSizePayload(schema::UintAttribute(f, schema::kDataSize, 0));
  }
  return total;
}

unsigned long long LutPayload(const tinyxml2::XMLElement* luts) {
  unsigned long long total = 0;
  for (const tinyxml2::XMLElement* e = luts->FirstChildElement(schema::kLut);
       e != nullptr; e = e->NextSiblingElement(schema::kLut)) {
    const tinyxml2::XMLAttribute* type = e->FindAttribute(schema::kType);
    const tinyxml2::XMLAttribute* packets =
        e->FindAttribute(schema::kNumPackets);
    // The null test on the type comes first because its value is read right after it.
    if (type == nullptr || schema::TextToInt(type->Value()) != kLutTypePcc ||
        packets == nullptr) {
      continue;
    }
    const uint32_t count = schema::TextToUint(packets->Value());
    // The limit applies to the packet count, not to the bytes: 10 packets pass as 10 and add 160.
    if (count <= kMaxPayloadSize)
      total += static_cast<unsigned long long>(count) * kPccPacketSize;
  }
  return total;
}

unsigned long long DocumentPayload(const tinyxml2::XMLDocument& doc) {
  const tinyxml2::XMLElement* root = doc.FirstChildElement();
  if (root == nullptr) return 0;
  unsigned long long total = 0;
  if (const tinyxml2::XMLElement* luts =
          root->FirstChildElement(schema::kLutSet))
    total += LutPayload(luts);
  const tinyxml2::XMLElement* list = root->FirstChildElement(schema::kModeList);
  // Without a mode list, the root's LUT set still counts.
  if (list == nullptr) return total;
  // Records follow the declared number, features the elements present: "NumModes" 2 with three
  // "Mode" elements adds two records and the features of all three.
  total += ModeRecordBytes(schema::IntAttribute(list, schema::kNumModes, 0));
  for (const tinyxml2::XMLElement* m = list->FirstChildElement(schema::kMode);
       m != nullptr; m = m->NextSiblingElement(schema::kMode)) {
    total += FeaturePayload(m);
    if (const tinyxml2::XMLElement* luts =
            m->FirstChildElement(schema::kLutSet))
      total += LutPayload(luts);
  }
  return total;
}

}  // namespace orv
