// The host storage: the storage over a calibration file shipped with the
// device (the generic or the factory file of a panel), with a mode cache.
//
// CacheModes reads every mode of the file into one DispModes; GetMode and
// GetDefaultModeId answer from that cache first and go to the file only when
// the cache cannot answer. The cache is a snapshot: SaveModes and SaveLuts
// rewrite the file but leave the cache as it was.
//
// Every operation loads the file (or opens it for editing) through the
// storage's own database and closes it again before it returns. After a read
// the document stays loaded in the database and later reads reuse it; an
// edit that fails before its save also stays loaded, with whatever it had
// changed, until the next edit replaces it.
//
// No locks: one thread uses a storage at a time.
#ifndef VELK_STORAGE_VELK_HOST_XML_STORAGE_H_
#define VELK_STORAGE_VELK_HOST_XML_STORAGE_H_

#include "records/disp_luts.h"
#include "records/disp_mode.h"
#include "records/export.h"
#include "records/mode_info_list.h"
#include "storage/disp_db_interface.h"

namespace orv {

class XmlDatabase;

class VELK_EXPORT VelkHostXmlStorage : public DispDBInterface {
 public:
  // No database, no cache. Storages are made with Init; one made by the
  // constructor has no database and may only be destroyed.
  VelkHostXmlStorage();
  // Destroys the database (with the document and the records it holds) and
  // the mode cache while the storage still owns it; a cache handed over by
  // GetCachedModes is left to its new owner.
  ~VelkHostXmlStorage() override;
  VelkHostXmlStorage(const VelkHostXmlStorage&) = delete;
  VelkHostXmlStorage& operator=(const VelkHostXmlStorage&) = delete;

  // A new storage over the factory calibration file of `panel_name` when
  // `factory` is set, over its generic calibration file otherwise (null or
  // empty `panel_name`: the panel-independent file names). Reads and writes
  // no file. Null when the storage or its database cannot be created. The
  // caller owns the result.
  static VelkHostXmlStorage* Init(const char* panel_name, bool factory);

  // Refusing slots: -22 (null for Reserved2), no message, no file access.
  int Reserved1() override;
  int SaveMode(DispMode* mode) override;
  void* Reserved2() override;
  int RemoveMode(int mode_id) override;
  int SetDefaultMode(int mode_id) override;

  // Replaces all modes of the file (and its top-level LUTs by the list's
  // colour-temperature LUT, if any) by `modes`: 0, or -22 with the file left
  // as it was. The caller keeps `modes`; the cache is not updated.
  int SaveModes(DispModes* modes) override;

  // The mode with `mode_id`, from the cache when it is there, else from the
  // file; null when neither has it. The caller never frees the result.
  // - A mode from the cache lives as long as the cache: until a later
  //   CacheModes replaces it or the storage is destroyed, or, once the cache
  //   has been handed over with GetCachedModes, until its new owner frees it.
  // - A mode from the file is held by the database: it stays valid until the
  //   next GetMode or GetDefaultMode of this storage that reads a mode from
  //   the file, or until the storage is destroyed.
  DispMode* GetMode(int mode_id) override;

  // Hands the mode cache over to the caller, who then owns it and destroys
  // it; null when there is none. The storage still holds the pointer
  // (GetMode and GetDefaultModeId keep answering from it) but never frees
  // that list; once its new owner has freed it, the storage may only be
  // destroyed.
  DispModes* GetCachedModes() override;

  // The default mode id of the cache when there is one and it is not -1;
  // otherwise the file's (-22 when the file names no default mode); -1 when
  // the file cannot be loaded.
  int GetDefaultModeId() override;

  // Summaries of all modes of the file, or null. The caller owns the list.
  ModeInfoList* EnumerateModes() override;

  // Reads all modes of the file into the cache. When the file cannot be
  // loaded the cache stays as it was; when its modes cannot be read the
  // cache becomes absent. A cache the storage still owns is freed when it is
  // replaced.
  void CacheModes() override;

  // The cached mode with `mode_id` (the first match), or null when there is
  // no cache or no such mode in it. Touches no file. Lifetime as GetMode's.
  DispMode* GetModeFromCache(int mode_id);

  // The cache's default mode id, or -1 when there is no cache.
  int GetDefaultModeIdFromCache();

  // The file's default mode, read from the file (the cache is not asked), or
  // null. Held by the database like a mode of GetMode read from the file.
  DispMode* GetDefaultMode();

  // The file's top-level LUT set (possibly with empty slots), or null. The
  // database keeps it: valid until the next GetLuts or the storage's
  // destruction; the caller never frees it.
  DispLuts* GetLuts();

  // Replaces the file's top-level LUT set by `luts`: 0, or -22 with the file
  // left as it was. The caller keeps `luts`.
  int SaveLuts(DispLuts* luts);

  // The state below is public so that tools and tests can inspect it;
  // callers must not change it.
  XmlDatabase* db_;        // owned database of the file
  DispModes* mode_cache_;  // the modes read by CacheModes, or null
  // Whether the storage still owns mode_cache_ (cleared by GetCachedModes).
  bool owns_mode_cache_;

 private:
  // Makes `modes` the cache, freeing the previous one if still owned.
  void ReplaceCache(DispModes* modes);
};

}  // namespace orv

#endif  // VELK_STORAGE_VELK_HOST_XML_STORAGE_H_
