// Lists of mode summaries, as the enumeration of a calibration file returns.
#ifndef VELK_RECORDS_MODE_INFO_LIST_H_
#define VELK_RECORDS_MODE_INFO_LIST_H_

#include <cstdint>

#include "records/disp_mode.h"
#include "records/export.h"

namespace orv {

// The summaries of a file's modes. The destructor frees `modes` whatever
// `owns_modes` says, so an array given to the constructor must come from
// new[] and passes to the list.
class VELK_EXPORT ModeInfoList {
 public:
  // No summaries; default_mode_id 0 (not -1).
  explicit ModeInfoList(ModeType type);
  ModeInfoList(ModeType type, bool filled, int num_modes, int default_mode_id,
               ModeInfo* modes);
  ~ModeInfoList();
  ModeInfoList(const ModeInfoList&) = delete;
  ModeInfoList& operator=(const ModeInfoList&) = delete;

  // A new list of `num_modes` default summaries (count before flag, unlike
  // the constructor). A negative count throws the allocator's exception;
  // nothing leaks. The caller owns the result.
  static ModeInfoList* Init(ModeType type, int num_modes, bool filled,
                            int default_mode_id);

  ModeType type;
  bool filled;
  int32_t num_modes;
  int32_t default_mode_id;
  ModeInfo* modes;
  bool owns_modes;
};

// Two owned summary lists; constructed empty, nothing fills it here.
class VELK_EXPORT ModeInfoListAll {
 public:
  ModeInfoListAll();
  // Releases first_list, then second_list, each when set.
  ~ModeInfoListAll();
  ModeInfoListAll(const ModeInfoListAll&) = delete;
  ModeInfoListAll& operator=(const ModeInfoListAll&) = delete;

  int32_t count;
  int32_t default_mode_id;
  ModeInfoList* first_list;
  ModeInfoList* second_list;
};

}  // namespace orv

#endif  // VELK_RECORDS_MODE_INFO_LIST_H_
