// How two lists of display modes (two versions of a calibration file)
// differ: modes matched by id, a changed name shown as a rename, every
// attribute that differs, feature by feature (added, removed, size,
// checksum; for inverse gamma and gamma the largest difference per
// channel), the LUT sets likewise.
#ifndef VELK_TOOLS_VELKCAL_DIFF_MODE_DIFF_H_
#define VELK_TOOLS_VELKCAL_DIFF_MODE_DIFF_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/disp_luts.h"
#include "records/disp_mode.h"
#include "tools/velkcal/diff/table_diff.h"

namespace velkcal {

// One value that differs, named as the file names it ("RenderIntent").
struct Change {
  std::string what;
  std::string before;
  std::string after;
};

enum class DeltaKind { kSame, kChanged, kAdded, kRemoved };
const char* DeltaKindName(DeltaKind kind);  // "same", "changed", ...

struct FeatureDelta {
  uint32_t type = 0;
  DeltaKind kind = DeltaKind::kChanged;
  std::vector<Change> changes;  // "Disable", "DataSize", "crc32", ...
  bool table = false;           // an inverse-gamma or gamma table
  TableDelta channels;          // with `table`
  // Any other payload: how many bytes of the common length differ, and
  // the first of them.
  size_t bytes_differing = 0;
  size_t first_byte = 0;
};

struct ModeDelta {
  DeltaKind kind = DeltaKind::kSame;
  int mode_id = 0;
  std::string before_name;  // "" when added
  std::string after_name;   // "" when removed
  std::vector<Change> attributes;
  std::vector<FeatureDelta> features;
  std::vector<Change> luts;
  bool renamed() const {
    return kind == DeltaKind::kChanged && before_name != after_name;
  }
  // Changed in more than its name: an attribute, a feature or a LUT set.
  bool changed_beyond_name() const;
};

struct ModeListDelta {
  std::vector<ModeDelta> modes;  // the before list's order, then the added
  int same = 0;
  // A mode renamed and otherwise changed counts in both, so that neither
  // kind of change hides the other; the counts then add up to more than
  // the modes.
  int changed = 0;
  int renamed = 0;
  int removed = 0;
  int added = 0;
  bool Same() const { return changed + renamed + removed + added == 0; }
};

ModeListDelta CompareModeLists(const std::vector<const orv::DispMode*>& before,
                               const std::vector<const orv::DispMode*>& after);

// Two modes compared as two versions of one: every attribute, feature and
// LUT set that differs, whatever their ids (the id is not compared).
ModeDelta CompareModes(const orv::DispMode& before, const orv::DispMode& after);

// The attributes of two modes that differ, named as the file names them.
std::vector<Change> CompareModeAttributes(const orv::DispMode& before,
                                          const orv::DispMode& after);

// The differences of two LUT sets (either may be null: no set).
std::vector<Change> CompareLutSets(const orv::DispLuts* before,
                                   const orv::DispLuts* after);

// "feature 7 inverse gamma".
std::string FeatureTitle(uint32_t type);

}  // namespace velkcal

#endif  // VELK_TOOLS_VELKCAL_DIFF_MODE_DIFF_H_
