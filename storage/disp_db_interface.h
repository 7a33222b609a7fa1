// The storage interface: how the rest of the system reads and changes the
// display modes kept in one calibration file.
//
// The slot order of the virtual table is part of the library's interface.
// Results: int operations return 0 or -22, pointer operations null on
// failure, GetDefaultModeId -1 when no id could be read.
#ifndef VELK_STORAGE_DISP_DB_INTERFACE_H_
#define VELK_STORAGE_DISP_DB_INTERFACE_H_

#include "records/disp_mode.h"
#include "records/export.h"
#include "records/mode_info_list.h"

namespace orv {

class VELK_EXPORT DispDBInterface {
 public:
  // Slots 0 and 1.
  virtual ~DispDBInterface() {}
  // Slot 2: reserved; both storages return -22.
  virtual int Reserved1() = 0;
  // Slot 3: stores one mode (user storage).
  virtual int SaveMode(DispMode* mode) = 0;
  // Slot 4: replaces all modes of the file (host storage).
  virtual int SaveModes(DispModes* modes) = 0;
  // Slot 5: reserved; both storages return null.
  virtual void* Reserved2() = 0;
  // Slot 6: the mode with that id, or null. Not owned by the caller; see the
  // implementation for how long it stays valid.
  virtual DispMode* GetMode(int mode_id) = 0;
  // Slot 7: hands the mode cache over to the caller, who then owns it; null
  // when there is none.
  virtual DispModes* GetCachedModes() = 0;
  // Slot 8: removes one mode (user storage).
  virtual int RemoveMode(int mode_id) = 0;
  // Slot 9: makes a mode the file's default (user storage).
  virtual int SetDefaultMode(int mode_id) = 0;
  // Slot 10: the file's default mode id; -1 when it cannot be read.
  virtual int GetDefaultModeId() = 0;
  // Slot 11: summaries of all modes; a new list owned by the caller, or null.
  virtual ModeInfoList* EnumerateModes() = 0;
  // Slot 12: reads all modes of the file into the storage's cache.
  virtual void CacheModes() = 0;
};

}  // namespace orv

#endif  // VELK_STORAGE_DISP_DB_INTERFACE_H_
