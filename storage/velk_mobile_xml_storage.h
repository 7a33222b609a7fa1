// The user storage: the storage over the user file, where the app modes
// (modes the user creates on the device, ids from kAppModeIdStart = 2000)
// live.
//
// It saves, removes and renames app modes, sets the file's default mode and
// reads single modes, the default mode and the list of modes. Ids below 2000
// count as factory modes here: they are never saved over, removed or
// renamed. It keeps no cache; every operation asks the file.
//
// Every change follows one pattern: open the user file for editing (the
// database creates it, holding only its root element, when it is missing),
// make one change, save and close. Only the save writes modes, so a change
// that fails or is refused leaves the modes on disk as they were; but its
// edited document stays loaded in the database, with whatever it had
// changed, and the reads use it until the next change opens the file afresh.
//
// No locks: one thread uses a storage at a time.
#ifndef VELK_STORAGE_VELK_MOBILE_XML_STORAGE_H_
#define VELK_STORAGE_VELK_MOBILE_XML_STORAGE_H_

#include "records/disp_mode.h"
#include "records/export.h"
#include "records/mode_info_list.h"
#include "storage/disp_db_interface.h"

namespace orv {

class XmlDatabase;

class VELK_EXPORT VelkMobileXmlStorage : public DispDBInterface {
 public:
  // No database. Storages are made with Init; one made by the constructor
  // has no database and may only be destroyed.
  VelkMobileXmlStorage();
  // Destroys the database with the document and the records it holds.
  ~VelkMobileXmlStorage() override;
  VelkMobileXmlStorage(const VelkMobileXmlStorage&) = delete;
  VelkMobileXmlStorage& operator=(const VelkMobileXmlStorage&) = delete;

  // A new storage over the user file of `panel_name` (null or empty: the
  // panel-independent file name). Reads and writes no file. Null when the
  // storage or its database cannot be created. The caller owns the result.
  static VelkMobileXmlStorage* Init(const char* panel_name);

  // Refusing slots: -22 (null for Reserved2, nothing for CacheModes and
  // GetCachedModes), no message, no file access.
  int Reserved1() override;
  int SaveModes(DispModes* modes) override;
  void* Reserved2() override;
  DispModes* GetCachedModes() override;
  void CacheModes() override;

  // Stores `mode` in the user file: 0 or -22. A mode with a negative id is
  // new: its name must differ from every name in the file, and it gets the
  // next free app-mode id (GetNextAppModeId). A mode with an id of 2000 or
  // more replaces the app mode with that id, which must be in the file. Ids
  // 0 to 1999 are refused without touching the file. The id used is written
  // into the caller's `mode_info.mode_id`, also when the save then fails.
  // The caller keeps `mode`.
  int SaveMode(DispMode* mode) override;

  // The mode with `mode_id` read from the file, or null. The database holds
  // it: valid until the next GetMode or GetDefaultMode of this storage, or
  // the storage's destruction; the caller never frees it.
  DispMode* GetMode(int mode_id) override;

  // Removes the app mode `mode_id` (2000 or more) from the file: 0 or -22.
  // The file's default-mode entry is left as it is, also when it names the
  // removed mode.
  int RemoveMode(int mode_id) override;

  // Records `mode_id` (any id, in the file or not) as the file's default
  // mode: 0 or -22.
  int SetDefaultMode(int mode_id) override;

  // The file's default mode id (-22 when the file names none), or -1 when it
  // cannot be read.
  int GetDefaultModeId() override;

  // Summaries of all modes of the file, or null. The caller owns the list.
  ModeInfoList* EnumerateModes() override;

  // Gives the app mode `mode_id` (2000 or more) the name `name`, which must
  // not be null: 0 or -22. Whether another mode has that name is not tested.
  int RenameMode(int mode_id, char* name);

  // The file's default mode, or null. Held by the database as GetMode's.
  DispMode* GetDefaultMode();

  // Whether an entry of `list` has `name` (compared over at most 256
  // characters); false when either is null.
  bool ModeNameExists(char* name, ModeInfoList* list);

  // Whether an entry of `list` has `mode_id`; false when `list` is null.
  bool ModeIdExists(int mode_id, ModeInfoList* list);

  // A free app-mode id for `list`: the candidate starts at 2000, and every
  // id of the list, in ascending order, that is not above the running
  // candidate pushes it up by one (ids below 2000 and repeats included). The
  // result is never an id of the list and never below 2000: {2000, 2001,
  // 2003} give 2002, {2001} gives 2000, {5, 2000} give 2002. 2000 for an
  // empty list; -22 for a null one.
  int GetNextAppModeId(ModeInfoList* list);

  // Public so that tools and tests can inspect it; callers must not change
  // it.
  XmlDatabase* db_;  // owned database of the user file
};

}  // namespace orv

#endif  // VELK_STORAGE_VELK_MOBILE_XML_STORAGE_H_
