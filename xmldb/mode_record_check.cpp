// The readers' bounds applied to a mode record before it is written.
#include "xmldb/mode_record_check.h"

#include "xmldb/xml_schema.h"

namespace orv {

bool ModeRecordReadable(const DispMode& mode, ModeRecordFault* fault) {
  if (mode.num_features > schema::kMaxFeatureType) {
    *fault = {"num_features", mode.num_features, schema::kMaxFeatureType};
    return false;
  }
  for (const DispFeature* feature : mode.features) {
    if (feature != nullptr && feature->feature_type > schema::kMaxFeatureType) {
      *fault = {"feature_type", feature->feature_type, schema::kMaxFeatureType};
      return false;
    }
  }
  return true;
}

}  // namespace orv
