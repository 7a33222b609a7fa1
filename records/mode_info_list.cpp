// Lists of mode summaries.
#include "records/mode_info_list.h"

#include <memory>

#include "records/array_count.h"

namespace orv {

ModeInfoList::ModeInfoList(ModeType type)
    : ModeInfoList(type, false, 0, 0, nullptr) {}

ModeInfoList::ModeInfoList(ModeType type, bool filled, int num_modes,
                           int default_mode_id, ModeInfo* modes)
    : type(type),
      filled(filled),
      num_modes(num_modes),
      default_mode_id(default_mode_id),
      modes(modes),
      owns_modes(false) {}

ModeInfoList::~ModeInfoList() {
  // An empty list holds null here, which delete[] accepts.
  delete[] modes;
  modes = nullptr;
}

ModeInfoList* ModeInfoList::Init(ModeType type, int num_modes, bool filled,
                                 int default_mode_id) {
  // The constructor takes the flag before the count. Swapping them would still compile, because
  // bool and int convert to each other.
  std::unique_ptr<ModeInfoList> list(
      new ModeInfoList(type, filled, num_modes, default_mode_id, nullptr));
  // Each summary starts with mode_id 0, render_intent -1 and empty text fields.
  list->modes = new ModeInfo[ArrayCount(num_modes)];
  list->owns_modes = true;
  return list.release();
}

ModeInfoListAll::ModeInfoListAll()
    : count(0), default_mode_id(-1), first_list(nullptr), second_list(nullptr) {}

// Each list frees its own summaries, so the two pointers must not name the same list.
ModeInfoListAll::~ModeInfoListAll() {
  delete first_list;
  first_list = nullptr;
  delete second_list;
  second_list = nullptr;
}

}  // namespace orv
